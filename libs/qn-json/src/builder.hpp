#pragma once
// Builds values straight into arena blocks for the readers.

#include <string>
#include <string_view>

#include "block.hpp"
#include "qn_json/value.hpp"

namespace qn_json::detail {

struct ValueBuilder {
  static JsonValue text(JsonKind kind, std::string_view s, Arena* arena);
  static JsonText key(std::string_view s, Arena* arena);
  // Moves n items into a new array; the sources are left null.
  static JsonValue array(JsonValue* items, std::size_t n, Arena* arena);
  // Moves n members into a new object; a repeated key keeps its first place and takes the
  // last value. With reject_duplicates, a repeated key fails and is named in `duplicate`.
  static bool object(JsonText* keys, JsonValue* values, std::size_t n, Arena* arena,
                     bool reject_duplicates, JsonValue& out, std::string& duplicate);
};

} // namespace qn_json::detail
