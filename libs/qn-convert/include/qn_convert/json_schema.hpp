#pragma once
// A JSON Schema (draft-07 or 2020-12) describing a sample JSON document.

#include "qn_convert/convert.hpp"
#include "qn_convert/shape.hpp"
#include "qn_json/value.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace qn_convert {

// The meta-schema URIs named by "$schema".
inline constexpr std::string_view SCHEMA_DRAFT_07_URI = "http://json-schema.org/draft-07/schema#";
inline constexpr std::string_view SCHEMA_2020_12_URI =
    "https://json-schema.org/draft/2020-12/schema";

// "type" (one name, or the names in the order seen), then "properties" and "required" for
// objects, then "items" for arrays. Without `require_all`, "required" lists only the fields
// present in every sample, and is left out when none is.
qn_json::JsonValue schema_node(const Shape& shape, bool require_all);

// Options: `draft` ("draft-07" or "2020-12", default "draft-07"), `requireAll` (default true).
// The schema is written pretty with two spaces.
std::expected<std::string, ConvertError> json_to_json_schema(std::string_view input,
                                                             const ConvertOptions& options);

} // namespace qn_convert
