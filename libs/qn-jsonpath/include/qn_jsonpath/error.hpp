#pragma once
// The one error of the JSONPath engine: a readable English text, with the place in the query
// when the query itself is at fault.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qn_jsonpath {

struct JsonPathError {
  // The whole text shown to the user, such as "expected ']' at position 7".
  std::string message;
  // Characters (code points) from the start of the query, counted from 0; empty for failures
  // of an evaluation.
  std::optional<std::size_t> position;
  // The evaluation stopped because its cancel flag was set; nothing is wrong with the query.
  bool cancelled = false;
};

// "{reason} at position {position}", with the position counted in characters of the text
// up to the byte offset.
JsonPathError error_at(std::string_view text, std::size_t byte_offset, std::string_view reason);

} // namespace qn_jsonpath
