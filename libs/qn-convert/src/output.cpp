#include "qn_convert/output.hpp"

#include <utility>

namespace qn_convert {

std::expected<std::string, ConvertError> OutputBuffer::finish() && {
  if (over_limit()) {
    return std::unexpected(ConvertError::output_too_large(size_, limit_));
  }
  return std::move(text_);
}

} // namespace qn_convert
