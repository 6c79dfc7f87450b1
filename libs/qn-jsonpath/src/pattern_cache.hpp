#pragma once
// Patterns taken from the document, compiled once per evaluation and kept while they are in
// use: a document that cycles through a few dozen patterns compiles each of them once.

#include "ast.hpp"

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qn_jsonpath::detail {

// Each compiled pattern may keep up to MAX_REGEX_MEMORY of matching states (in practice a
// pattern searched from one function keeps at most a third of it), so the cache holds a few
// dozen at most.
inline constexpr std::size_t MAX_CACHED_PATTERNS = 32;
// What the kept patterns' programs (RE2's, forward and reversed, and the stepping matcher's)
// may take in all; a full cache lets go of old patterns first.
inline constexpr std::size_t MAX_CACHED_PATTERN_MEMORY = std::size_t{64} << 20;

// The bytes a compiled pattern keeps for its programs.
std::size_t pattern_memory(const Pattern& pattern, std::string_view text);

class PatternCache {
public:
  explicit PatternCache(std::size_t capacity = MAX_CACHED_PATTERNS,
                        std::size_t memory_budget = MAX_CACHED_PATTERN_MEMORY)
      : capacity_(capacity), memory_budget_(memory_budget) {}
  PatternCache(const PatternCache&) = delete;
  PatternCache& operator=(const PatternCache&) = delete;

  // The compiled pattern (no program when it is invalid or over the cost bounds), compiled
  // now unless it is kept; a full cache lets go of its least recently used pattern first.
  Pattern get(std::string_view pattern);

  std::size_t size() const noexcept { return entries_.size(); }
  // The bytes the kept patterns take, by `pattern_memory`.
  std::size_t memory() const noexcept { return memory_; }
  // How many patterns were compiled so far.
  std::size_t compilations() const noexcept { return compilations_; }

private:
  struct Entry {
    std::string text;
    Pattern pattern;
    std::size_t memory;
  };
  void drop_oldest();

  std::size_t capacity_;
  std::size_t memory_budget_;
  std::size_t memory_ = 0;
  std::size_t compilations_ = 0;
  // Most recently used first; the index's keys view the entries' own texts.
  std::list<Entry> entries_;
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

} // namespace qn_jsonpath::detail
