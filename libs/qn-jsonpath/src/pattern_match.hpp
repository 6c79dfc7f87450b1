#pragma once
// Running a compiled pattern for match() and search(). RE2 matches in time linear in the
// text, but with a factor that grows with the pattern: one search of a 1 MB text can take
// seconds. A pattern whose matches span a bounded number of bytes is therefore searched in
// windows that overlap by that bound, with a look at the caller's cancel flag before each.

#include "ast.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace qn_jsonpath::detail {

// Where a long text is searched piece by piece: a window of this many bytes more than a
// match can span. Large enough that the extra look-ahead and RE2's start-up per window cost
// little, small enough that a look at the flag comes within a fraction of a second.
inline constexpr std::size_t SEARCH_WINDOW_BYTES = 64 * 1024;

// Whether the whole text matches. A text longer than any match is refused without running
// the matcher. The pattern must have a program.
bool full_match(const Pattern& pattern, std::string_view text);

// Whether some part of the text matches, as one search of the whole text would say;
// `before_window` runs before each window (and once before an unbounded pattern's single
// search) and may throw to stop.
bool partial_match(const Pattern& pattern, std::string_view text,
                   const std::function<void()>& before_window,
                   std::size_t window_bytes = SEARCH_WINDOW_BYTES);

} // namespace qn_jsonpath::detail
