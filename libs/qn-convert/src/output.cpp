#include "qn_convert/output.hpp"

#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qn_convert {

void OutputBuffer::reserve(std::size_t n) {
  text_.reserve(n < limit_ ? n : limit_);
#if defined(__linux__)
  // A large output is fresh memory every time; asking for huge pages turns one page fault per
  // 4 KiB into one per 2 MiB, which is most of the cost of writing it. Only advice: failure
  // changes nothing.
  constexpr std::uintptr_t HUGE = std::uintptr_t{2} << 20;
  if (text_.capacity() >= 4 * HUGE) {
    auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
    std::uintptr_t first = (begin + HUGE - 1) & ~(HUGE - 1);
    std::uintptr_t last = (begin + text_.capacity()) & ~(HUGE - 1);
    if (last > first) {
      madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
  }
#endif
}

void OutputBuffer::ask_cancel() {
  next_check_ = size_ + CANCEL_CHECK_INTERVAL;
  if (!cancelled_ && cancel_.requested()) {
    cancelled_ = true;
    stop_storing();
  }
}

std::expected<std::string, ConvertError> OutputBuffer::finish() && {
  if (cancelled_ || cancel_.requested()) {
    return std::unexpected(ConvertError::cancelled());
  }
  // A writer that stopped storing did so because the output passes the limit.
  if (over_limit() || store_limit_ < limit_) {
    return std::unexpected(ConvertError::output_too_large(size_, limit_));
  }
  return std::move(text_);
}

} // namespace qn_convert
