#pragma once
// JSON object to a URL query string or form body: nested objects become dotted keys, arrays
// repeated keys; keys and values are percent-encoded like encodeURIComponent.

#include "qn_convert/convert.hpp"
#include "qn_json/value.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_convert {

// Containers are expanded only at depths 0 to QUERY_MAX_DEPTH - 1.
inline constexpr std::size_t QUERY_MAX_DEPTH = 8;

// A key and the value it takes (null for an empty container, which gives an empty value).
using QueryPair = std::pair<std::string, const qn_json::JsonValue*>;

// Options: `mode` ("query" or "form", default "query"), `encode` (default true).
std::expected<std::string, ConvertError> json_to_url_query(std::string_view input,
                                                           const ConvertOptions& options,
                                                           const CancelCheck& cancel = {});

// Appends the pairs of one value under the prefix.
void flatten_query(std::vector<QueryPair>& pairs, const std::string& prefix,
                   const qn_json::JsonValue& value, std::size_t depth);

// The text of a pair's value: "" for null, numbers by the ECMAScript rule, strings as they
// are, containers as compact JSON.
std::string query_value_text(const qn_json::JsonValue& value);

// With `encode`: every character but A-Z a-z 0-9 ! ' ( ) * - . _ ~ as %XX of its UTF-8 bytes,
// and in "form" mode "%20" then as "+". Without: the text unchanged.
std::string encode_query_component(std::string_view text, std::string_view mode, bool encode);

} // namespace qn_convert
