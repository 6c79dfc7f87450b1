/*
 * Turns a byte offset in the read text into a line and column for a reader error, and prints the
 * error with that place.
 */
#include "qn_json/reader.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace qn_json {

std::string ReadError::to_string() const {
  // A line of 0 carries no place, so only the reason is given.
  if (line == 0) {
    return reason;
  }
  return reason + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

ReadError make_read_error(std::string_view text, std::string reason, std::size_t position) {
  position = std::min(position, text.size());
  std::string_view before = text.substr(0, position);
  std::uint64_t line =
      1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t last_lf = before.rfind('\n');
  // Columns count bytes from 0 after the last newline: for "a\nbc" at position 3, line is 2 and
  // column is 3 - 1 - 1 = 1.
  std::uint64_t column = last_lf == std::string_view::npos ? position : position - last_lf - 1;
  return ReadError{std::move(reason), line, column, position};
}

} // namespace qn_json
