#include "pattern_cache.hpp"

#include <utility>

namespace qn_jsonpath::detail {

Pattern PatternCache::get(std::string_view pattern) {
  if (auto it = index_.find(pattern); it != index_.end()) {
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->pattern;
  }
  if (capacity_ == 0) {
    ++compilations_;
    return compile_iregexp(pattern).pattern;
  }
  if (entries_.size() >= capacity_) {
    index_.erase(entries_.back().text);
    entries_.pop_back();
  }
  ++compilations_;
  entries_.push_front({std::string(pattern), compile_iregexp(pattern).pattern});
  index_.emplace(entries_.front().text, entries_.begin());
  return entries_.front().pattern;
}

} // namespace qn_jsonpath::detail
