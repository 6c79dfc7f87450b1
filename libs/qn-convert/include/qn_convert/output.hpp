#pragma once
// The growing text buffer every converter writes into. Past its limit it stops storing and
// only counts, so a conversion whose output would run to gigabytes reports its exact size
// without ever holding it.

#include "qn_convert/convert.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qn_convert {

class OutputBuffer {
public:
  explicit OutputBuffer(std::uint64_t limit = CONVERT_MAX_OUTPUT_BYTES)
      : limit_(limit), store_limit_(limit) {}

  void append(std::string_view s) {
    size_ += s.size();
    if (size_ <= store_limit_) {
      text_.append(s);
    }
  }
  void push_back(char c) {
    ++size_;
    if (size_ <= store_limit_) {
      text_.push_back(c);
    }
  }
  // Appends `count` copies of the character.
  void append_repeat(std::size_t count, char c) {
    size_ += count;
    if (size_ <= store_limit_) {
      text_.append(count, c);
    }
  }
  // Counts bytes without storing them. Only while not `storing()`, by writers that know the
  // length of what they would append and skip producing it.
  void count_only(std::uint64_t n) { size_ += n; }

  // For writers that know early that the output will pass the limit: from now on only count,
  // so that the exact size is reported without first filling the buffer up to the limit.
  void stop_storing() {
    store_limit_ = 0;
    text_.clear();
    text_.shrink_to_fit();
  }

  // The length of everything appended so far, stored or not.
  std::uint64_t size() const noexcept { return size_; }
  std::uint64_t limit() const noexcept { return limit_; }
  // Whether the output has passed the limit; from then on nothing more is stored.
  bool over_limit() const noexcept { return size_ > limit_; }
  // Whether appended text is still kept (false past the limit or after `stop_storing`).
  bool storing() const noexcept { return size_ <= store_limit_; }
  // The stored text (the whole output while not over the limit).
  std::string_view view() const noexcept { return text_; }
  // Reserves room for about `n` bytes (never more than the limit).
  void reserve(std::size_t n);

  // The output, or OutputTooLarge with the full counted size.
  std::expected<std::string, ConvertError> finish() &&;

private:
  std::string text_;
  std::uint64_t size_ = 0;
  std::uint64_t limit_;
  std::uint64_t store_limit_;
};

} // namespace qn_convert
