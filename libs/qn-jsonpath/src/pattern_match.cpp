#include "pattern_match.hpp"

#include <algorithm>
#include <re2/re2.h>

namespace qn_jsonpath::detail {

bool full_match(const Pattern& pattern, std::string_view text) {
  if (pattern.max_match_bytes && text.size() > *pattern.max_match_bytes) {
    return false;
  }
  return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *pattern.re);
}

bool partial_match(const Pattern& pattern, std::string_view text,
                   const std::function<void()>& before_window, std::size_t window_bytes) {
  const re2::RE2& re = *pattern.re;
  const re2::StringPiece whole(text.data(), text.size());
  if (!pattern.max_match_bytes || window_bytes == 0 ||
      text.size() - std::min(text.size(), *pattern.max_match_bytes) <= window_bytes) {
    before_window();
    return re2::RE2::PartialMatch(whole, re);
  }
  // A match that starts in [start, start + window_bytes) ends within the window's reach. The
  // whole text stays the context, so "^" and "$" still mean its two ends.
  const std::size_t reach = window_bytes + *pattern.max_match_bytes;
  for (std::size_t start = 0; start < text.size(); start += window_bytes) {
    before_window();
    const std::size_t end = text.size() - start > reach ? start + reach : text.size();
    if (re.Match(whole, start, end, re2::RE2::UNANCHORED, nullptr, 0)) {
      return true;
    }
  }
  return false;
}

} // namespace qn_jsonpath::detail
