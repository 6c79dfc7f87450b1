#include "pattern_cache.hpp"

#include "pattern_program.hpp"

#include <re2/re2.h>
#include <utility>

namespace qn_jsonpath::detail {

namespace {
// Bytes of one RE2 instruction; a program is kept forward and, once a match needs it,
// reversed too.
constexpr std::size_t RE2_INSTRUCTION_BYTES = 16;
} // namespace

std::size_t pattern_memory(const Pattern& pattern, std::string_view text) {
  std::size_t bytes = sizeof(Pattern) + text.size();
  if (pattern.re != nullptr) {
    bytes += 2 * static_cast<std::size_t>(pattern.re->ProgramSize()) * RE2_INSTRUCTION_BYTES;
  }
  if (pattern.steps != nullptr) {
    bytes += pattern.steps->memory();
  }
  return bytes;
}

void PatternCache::drop_oldest() {
  memory_ -= entries_.back().memory;
  index_.erase(entries_.back().text);
  entries_.pop_back();
}

Pattern PatternCache::get(std::string_view pattern) {
  if (auto it = index_.find(pattern); it != index_.end()) {
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->pattern;
  }
  ++compilations_;
  Pattern compiled = compile_iregexp(pattern).pattern;
  if (capacity_ == 0) {
    return compiled;
  }
  const std::size_t memory = pattern_memory(compiled, pattern);
  while (!entries_.empty() && (entries_.size() >= capacity_ || memory_ + memory > memory_budget_)) {
    drop_oldest();
  }
  if (memory > memory_budget_) {
    // Larger than the whole budget: used once, never kept.
    return compiled;
  }
  entries_.push_front({std::string(pattern), std::move(compiled), memory});
  memory_ += memory;
  index_.emplace(entries_.front().text, entries_.begin());
  return entries_.front().pattern;
}

} // namespace qn_jsonpath::detail
