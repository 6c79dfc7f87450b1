#pragma once
// Everything the conversion engine offers.

#include "qn_convert/convert.hpp"
#include "qn_convert/csv.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_convert/url_query.hpp"
#include "qn_convert/xml_parser.hpp"
#include "qn_convert/xml_reader.hpp"
#include "qn_convert/xml_text.hpp"
#include "qn_convert/xml_writer.hpp"
#include "qn_convert/yaml.hpp"
#include "qn_convert/yaml_core_schema.hpp"
#include "qn_convert/yaml_document_reader.hpp"
#include "qn_convert/yaml_line_scan.hpp"
#include "qn_convert/yaml_reader.hpp"
