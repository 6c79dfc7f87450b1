#include "qn_convert/output.hpp"

#include <utility>

namespace qn_convert {

std::expected<std::string, ConvertError> OutputBuffer::finish() && {
  // A writer that stopped storing did so because the output passes the limit.
  if (over_limit() || store_limit_ < limit_) {
    return std::unexpected(ConvertError::output_too_large(size_, limit_));
  }
  return std::move(text_);
}

} // namespace qn_convert
