#pragma once
// XML to JSON: the element tree read with the pull reader, mapped back under the convention of
// the writer (attributes by the prefix, "#text", item elements as arrays).

#include "qn_convert/convert.hpp"
#include "qn_json/value.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_convert::xml {

using qn_json::JsonValue;

// One element of the tree that xml_to_json builds.
struct XmlElement {
  std::string name; // as written in the start tag, namespace prefix included
  std::vector<std::pair<std::string, std::string>> attributes; // values unescaped
  std::vector<XmlElement> children;
  // Character data (unescaped, trimmed) and CDATA contents (as they are), joined.
  std::string text;
};

std::expected<std::string, ConvertError>
xml_to_json(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel = {});

JsonValue element_value(const XmlElement& element, std::string_view attribute_prefix,
                        std::string_view item_name);

// An object whose only member is the item name holding an array stands for that array.
JsonValue collapse_array_wrappers(JsonValue value, std::string_view item_name);

} // namespace qn_convert::xml
