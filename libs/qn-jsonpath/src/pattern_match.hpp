#pragma once
// Running a compiled pattern for match() and search(). RE2 matches in time linear in the
// text, but with a factor that grows with the pattern: one search of a 1 MB text can take
// seconds. A pattern whose matches span a bounded number of bytes is therefore searched in
// windows that overlap by that bound, with a look at the caller's cancel flag before each.

#include "ast.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace qn_jsonpath::detail {

// How a long text is searched piece by piece: the first window's size, and whether each
// window's time sets the next one's size, so that the looks at the flag come about a second
// apart at most whatever the pattern costs. Small windows cost more than their share: RE2
// decides within each search when building matching states costs more than stepping through
// the text, and a small window ends before it has, so a window that passes quickly is
// followed by one twice as large.
struct SearchWindows {
  std::size_t first_bytes = 64 * 1024;
  bool adapt = true;
};
// The time between two looks that the windows aim at.
inline constexpr std::chrono::milliseconds SEARCH_WINDOW_TIME{500};

// Whether the whole text matches. A text longer than any match is refused without running
// the matcher. The pattern must have a program.
bool full_match(const Pattern& pattern, std::string_view text);

// Whether some part of the text matches, as one search of the whole text would say;
// `before_window` runs before each window (and once before an unbounded pattern's single
// search) and may throw to stop. A window reaches as far past its share of the text as a
// match can span.
bool partial_match(const Pattern& pattern, std::string_view text,
                   const std::function<void()>& before_window, SearchWindows windows = {});

} // namespace qn_jsonpath::detail
