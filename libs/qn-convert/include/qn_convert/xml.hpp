#pragma once
// JSON to XML and back under one mapping convention: a member named by the attribute prefix
// and a name is an attribute, "#text" holds character data beside attributes or children, and
// the elements of an array are child elements named by the item name.

#include "qn_convert/convert.hpp"
#include "qn_json/value.hpp"

#include <cstddef>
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

std::expected<std::string, ConvertError> json_to_xml(std::string_view input,
                                                     const ConvertOptions& options,
                                                     const CancelCheck& cancel = {});
std::expected<std::string, ConvertError> xml_to_json(std::string_view input,
                                                     const ConvertOptions& options,
                                                     const CancelCheck& cancel = {});

// An ASCII letter or "_", then ASCII letters, digits, "-", "." or "_"; otherwise InvalidOption
// for `key`.
std::expected<void, ConvertError> check_name(std::string_view name, std::string_view key);

// Every array becomes an object whose one member, named by the item name, holds the array.
JsonValue wrap_arrays(const JsonValue& value, std::string_view item_name);

// One element (of a value already wrapped), without leading indentation or final line break.
std::string write_element(std::string_view name, const JsonValue& value, std::size_t depth,
                          std::string_view attribute_prefix);

// "" for null, "true"/"false", numbers by the ECMAScript rule, strings as they are,
// containers as compact JSON.
std::string scalar_text(const JsonValue& value);

std::string escape(std::string_view text);
// Replaces &amp; &lt; &gt; &quot; &apos;; every other "&" stays as written.
std::string unescape(std::string_view text);

JsonValue element_value(const XmlElement& element, std::string_view attribute_prefix,
                        std::string_view item_name);

// An object whose only member is the item name holding an array stands for that array.
JsonValue collapse_array_wrappers(JsonValue value, std::string_view item_name);

} // namespace qn_convert::xml
