#pragma once
// The growing text buffer every converter writes into. Past its limit it stops storing and
// only counts, so a conversion whose output would run to gigabytes reports its exact size
// without ever holding it.

#include "qn_convert/convert.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

namespace qn_convert {

class OutputBuffer {
public:
  explicit OutputBuffer(std::uint64_t limit = CONVERT_MAX_OUTPUT_BYTES, CancelCheck cancel = {})
      : limit_(limit), store_limit_(limit), cancel_(cancel) {
    if (cancel_.attached()) {
      next_check_ = CANCEL_CHECK_INTERVAL;
    }
    fast_limit_ = std::min(store_limit_, next_check_);
  }

  // Within the fast limit an append only stores; past it, it also asks the cancel flag (once
  // every CANCEL_CHECK_INTERVAL bytes) and stops storing past the limit.
  void append(std::string_view s) {
    size_ += s.size();
    if (size_ <= fast_limit_) [[likely]] {
      text_.append(s);
    } else if (past_fast_limit()) {
      text_.append(s);
    }
  }
  void push_back(char c) {
    ++size_;
    if (size_ <= fast_limit_) [[likely]] {
      text_.push_back(c);
    } else if (past_fast_limit()) {
      text_.push_back(c);
    }
  }
  // Appends `count` copies of the character.
  void append_repeat(std::size_t count, char c) {
    size_ += count;
    if (size_ <= fast_limit_ || past_fast_limit()) {
      text_.append(count, c);
    }
  }
  // Counts bytes without storing them. Only while not `storing()`, by writers that know the
  // length of what they would append and skip producing it.
  void count_only(std::uint64_t n) {
    size_ += n;
    if (size_ >= next_check_) [[unlikely]] {
      ask_cancel();
    }
  }

  // For writers that know early that the output will pass the limit: from now on only count,
  // so that the exact size is reported without first filling the buffer up to the limit.
  void stop_storing() {
    store_limit_ = 0;
    fast_limit_ = 0;
    text_.clear();
    text_.shrink_to_fit();
  }
  // Whether the cancel flag was found set: nothing more is stored, and `finish` gives
  // Cancelled. Writers may stop early.
  bool cancelled() const noexcept { return cancelled_; }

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

  // The output, OutputTooLarge with the full counted size, or Cancelled.
  std::expected<std::string, ConvertError> finish() &&;

  // Output written between two looks at the cancel flag.
  static constexpr std::uint64_t CANCEL_CHECK_INTERVAL = std::uint64_t{1} << 20;

private:
  // The slow side of an append that went past the fast limit (size_ already counts it): asks
  // the cancel flag when its interval has passed, moves the fast limit on, and says whether
  // the text is still stored.
  bool past_fast_limit() {
    if (size_ >= next_check_) [[unlikely]] {
      ask_cancel();
    }
    fast_limit_ = std::min(store_limit_, next_check_);
    return size_ <= store_limit_;
  }
  // Asks the flag and sets the next check; a set flag stops the storing for good.
  void ask_cancel();

  std::string text_;
  std::uint64_t size_ = 0;
  std::uint64_t limit_;
  std::uint64_t store_limit_;
  CancelCheck cancel_;
  std::uint64_t next_check_ =
      std::numeric_limits<std::uint64_t>::max(); // output size at which the flag is asked next
  std::uint64_t fast_limit_ = 0;                 // min(store_limit_, next_check_)
  bool cancelled_ = false;
};

} // namespace qn_convert
