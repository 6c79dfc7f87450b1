#include "pattern_match.hpp"

#include "pattern_steps.hpp"

#include <algorithm>
#include <re2/re2.h>

namespace qn_jsonpath::detail {

namespace {
// Windows shrink after slow ones down to this size (or the longest match, when longer).
constexpr std::size_t MIN_WINDOW_BYTES = 4096;

// Whether one RE2 run over the text could take long enough that it must be stoppable.
bool needs_steps(const Pattern& pattern, std::string_view text, std::size_t one_call_cost) {
  return pattern.steps != nullptr &&
         text.size() * static_cast<std::size_t>(pattern.re->ProgramSize()) > one_call_cost;
}
} // namespace

bool full_match(const Pattern& pattern, std::string_view text, const std::function<void()>& look,
                std::size_t one_call_cost) {
  if (pattern.max_match_bytes && text.size() > *pattern.max_match_bytes) {
    return false;
  }
  if (needs_steps(pattern, text, one_call_cost)) {
    return step_match(*pattern.steps, text, Anchoring::Whole, look);
  }
  look();
  return re2::RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *pattern.re);
}

bool partial_match(const Pattern& pattern, std::string_view text,
                   const std::function<void()>& before_window, SearchWindows windows,
                   std::size_t one_call_cost) {
  if (needs_steps(pattern, text, one_call_cost)) {
    return step_match(*pattern.steps, text, Anchoring::Search, before_window);
  }
  const re2::RE2& re = *pattern.re;
  const re2::StringPiece whole(text.data(), text.size());
  if (!pattern.max_match_bytes || windows.first_bytes == 0 ||
      text.size() - std::min(text.size(), *pattern.max_match_bytes) <= windows.first_bytes) {
    before_window();
    return re2::RE2::PartialMatch(whole, re);
  }
  // A match that starts in [start, start + size) ends within the window's reach. The whole
  // text stays the context, so "^" and "$" still mean its two ends.
  const std::size_t span = *pattern.max_match_bytes;
  const std::size_t least = std::max(std::min(windows.first_bytes, MIN_WINDOW_BYTES), span);
  std::size_t size = windows.first_bytes;
  for (std::size_t start = 0; start < text.size();) {
    before_window();
    const std::size_t end = text.size() - start > size + span ? start + size + span : text.size();
    const auto began = std::chrono::steady_clock::now();
    if (re.Match(whole, start, end, re2::RE2::UNANCHORED, nullptr, 0)) {
      return true;
    }
    start += size;
    if (windows.adapt) {
      const auto took = std::chrono::steady_clock::now() - began;
      if (took < SEARCH_WINDOW_TIME / 2) {
        size = std::min(size * 2, text.size());
      } else if (took > SEARCH_WINDOW_TIME * 2) {
        size = std::max(size / 2, least);
      }
    }
  }
  return false;
}

} // namespace qn_jsonpath::detail
