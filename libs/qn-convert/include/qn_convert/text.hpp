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

} // namespace qn_convert::text
