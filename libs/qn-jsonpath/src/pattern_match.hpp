#pragma once
// Running a compiled pattern for match() and search(). RE2 matches in time linear in the
// text, but with a factor that grows with the pattern: one search of a 1 MB text can take
// seconds, and RE2 cannot be stopped midway. A pattern whose matches span a bounded number of
// bytes is therefore searched in windows that overlap by that bound, with a look at the
// caller's cancel flag before each; one without that bound goes to the stepping matcher
// (pattern_steps.hpp) once the text is long enough for one RE2 run to be costly.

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

// A pattern without a bound on its matches' length runs in one RE2 call while the text's
// length times the size of the pattern's RE2 program stays within this: RE2's slowest way,
// its NFA, costs that product, so the call takes a tenth of a second or so at most. Beyond,
// it runs in the stepping matcher, which caches its states as RE2's DFA does and so keeps
// close to RE2's speed where RE2 would be fast, and stays stoppable where RE2 would not.
inline constexpr std::size_t ONE_CALL_COST = std::size_t{1} << 23;

// Whether the whole text matches. A text longer than any match is refused without running
// the matcher. `look` runs before the match and, in the stepping matcher, between steps; it
// may throw to stop. The pattern must have a program.
bool full_match(const Pattern& pattern, std::string_view text, const std::function<void()>& look,
                std::size_t one_call_cost = ONE_CALL_COST);

// Whether some part of the text matches, as one search of the whole text would say;
// `look` runs before each window (once before an unbounded pattern's single RE2 search, and
// between the stepping matcher's steps) and may throw to stop. A window reaches as far past
// its share of the text as a match can span.
bool partial_match(const Pattern& pattern, std::string_view text, const std::function<void()>& look,
                   SearchWindows windows = {}, std::size_t one_call_cost = ONE_CALL_COST);

} // namespace qn_jsonpath::detail
