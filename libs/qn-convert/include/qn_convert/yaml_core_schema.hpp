#pragma once
// Plain YAML scalars read by the YAML 1.2 core schema.

#include "qn_json/value.hpp"

#include <string_view>

namespace qn_convert::yaml::reader {

using qn_json::JsonValue;

// The value of a plain scalar under the YAML 1.2 core schema (non-finite floats as null).
JsonValue resolve_plain(std::string_view text);

} // namespace qn_convert::yaml::reader
