#include "ui/byte_size.hpp"

#include <cmath>
#include <fmt/format.h>

namespace qn_app::ui {

std::string format_byte_size(std::int64_t bytes) {
  const char* sign = bytes < 0 ? "-" : "";
  // |INT64_MIN| does not fit an int64; take the magnitude as a double directly.
  double m = std::fabs(static_cast<double>(bytes));
  const char* unit = "B";
  if (m >= 1024.0) {
    m /= 1024.0;
    if (m >= 1024.0) {
      m /= 1024.0;
      unit = "MB";
    } else {
      unit = "KB";
    }
  }
  return fmt::format("{}{:.2f} {}", sign, m, unit);
}

} // namespace qn_app::ui
