/*
 * Keeps a floating window's title bar within an area: keep_title_bar_inside clamps x, y and width,
 * and keep_inside applies that to the current window, resizing or moving it only where a value
 * changed.
 */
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

void keep_inside(ImVec2 area) {
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  // At least one frame height counts as the title, but never more than the area's height.
  const float kept_height = std::min(std::max(size.y, ImGui::GetFrameHeight()), area.y);
  const TitleBarPlacement p =
      keep_title_bar_inside(pos.x, pos.y, size.x, kept_height, area.x, area.y);
  if (p.width != size.x) {
    ImGui::SetWindowSize(ImVec2(p.width, size.y));
  }
  if (p.x != pos.x || p.y != pos.y) {
    ImGui::SetWindowPos(ImVec2(p.x, p.y));
  }
}

} // namespace qn_app::ui
