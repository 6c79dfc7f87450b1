#pragma once
// String literals of queries: single- or double-quoted, with JSON's escapes.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qn_jsonpath::detail {

struct LiteralError {
  std::string reason;
  std::size_t offset;
};

// The quoted literal that starts at text[pos], decoded; pos moves past its closing quote.
std::expected<std::string, LiteralError> read_string_literal(std::string_view text,
                                                             std::size_t& pos);

} // namespace qn_jsonpath::detail
