#include "theme/theme.hpp"

#include <algorithm>
#include <cmath>

namespace qn_app::theme {

float text_style_size(TextStyle style, float scale) {
  const float s = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  return std::max(TEXT_STYLE_BASE_SIZES[static_cast<std::size_t>(style)].size * s, 1.0f);
}

} // namespace qn_app::theme
