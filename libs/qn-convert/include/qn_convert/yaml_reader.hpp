#pragma once
// YAML to JSON: every document of the stream read by the document reader and written as pretty
// JSON text (several documents as an array), with the stream's comments before it on request.

#include "qn_convert/convert.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace qn_convert::yaml::reader {

// YAML stream to pretty JSON text (a stream of several documents gives an array), optionally
// preceded by the stream's comments.
std::expected<std::string, ConvertError>
yaml_to_json(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel = {});

} // namespace qn_convert::yaml::reader
