#pragma once
// JSON to XML: members named by the attribute prefix become attributes, "#text" the character
// data, and the elements of an array child elements named by the item name.

#include "qn_convert/convert.hpp"
#include "qn_json/value.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qn_convert::xml {

using qn_json::JsonValue;

std::expected<std::string, ConvertError>
json_to_xml(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel = {});

// Every array becomes an object whose one member, named by the item name, holds the array.
JsonValue wrap_arrays(const JsonValue& value, std::string_view item_name);

// One element (of a value already wrapped), without leading indentation or final line break.
std::string write_element(std::string_view name, const JsonValue& value, std::size_t depth,
                          std::string_view attribute_prefix);

// "" for null, "true"/"false", numbers by the ECMAScript rule, strings as they are,
// containers as compact JSON.
std::string scalar_text(const JsonValue& value);

} // namespace qn_convert::xml
