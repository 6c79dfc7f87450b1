/*
 * Builds a JsonPathError whose position counts characters, not bytes: each byte before the offset
 * that is not a UTF-8 continuation byte starts one, so offset 2 in "é!" gives position 1.
 */
#include "qn_jsonpath/error.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>

namespace qn_jsonpath {

JsonPathError error_at(std::string_view text, std::size_t byte_offset, std::string_view reason) {
  std::size_t position = 0;
  // An offset past the end counts the whole text.
  for (std::size_t i = 0, end = std::min(byte_offset, text.size()); i < end; ++i) {
    if (!qn_json::is_continuation_byte(static_cast<unsigned char>(text[i]))) {
      ++position;
    }
  }
  JsonPathError error;
  error.message = std::string(reason) + " at position " + std::to_string(position);
  error.position = position;
  return error;
}

} // namespace qn_jsonpath
