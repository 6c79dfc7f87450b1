#pragma once
// Small text helpers shared by the converters.

#include <string_view>

namespace qn_convert::text {

// The text without leading and trailing Unicode white space.
std::string_view trim(std::string_view text) noexcept;

// Whether the text is empty or only Unicode white space.
inline bool is_blank(std::string_view text) noexcept {
  return trim(text).empty();
}

// A decimal literal, the whole text: digits with an optional point (at least one digit on
// either side), then an optional exponent with at least one digit; with `signed_ok`, one
// leading '+' or '-' first.
bool is_decimal_literal(std::string_view s, bool signed_ok) noexcept;

} // namespace qn_convert::text
