#include "ui/floating_window.hpp"

#include <algorithm>

namespace qn_app::ui {

TitleBarPlacement keep_title_bar_inside(float x, float y, float width, float title_height,
                                        float area_width, float area_height) {
  TitleBarPlacement p{x, y, width};
  p.width = std::max(std::min(width, area_width), 0.0f);
  p.x = std::clamp(x, 0.0f, std::max(area_width - p.width, 0.0f));
  p.y = std::clamp(y, 0.0f, std::max(area_height - title_height, 0.0f));
  return p;
}

} // namespace qn_app::ui
