#pragma once
// A floating window of the main window: translated title, fixed identity, a close button in
// its title bar, never collapsed, its title bar kept inside the main window.

#include <imgui.h>
#include <string>

namespace qn_app::ui {

// Where a floating window goes so that its whole title bar lies inside the main window: a
// window wider than the main window is narrowed to it, then moved in from the edges.
struct TitleBarPlacement {
  float x = 0, y = 0, width = 0;
  bool operator==(const TitleBarPlacement&) const = default;
};
TitleBarPlacement keep_title_bar_inside(float x, float y, float width, float title_height,
                                        float area_width, float area_height);

// Draws the window while `open` holds; its title-bar close button sets `open` to false (the
// content may clear it too). `id` is the "###..." part that keeps the identity across
// languages; `area` is the main window's size.
template <class Content>
void floating_window(const std::string& title, const char* id, bool& open, ImGuiWindowFlags flags,
                     ImVec2 area, Content&& content) {
  if (!open) {
    return;
  }
  const std::string name = title + id;
  bool keep_open = true;
  ImGui::Begin(name.c_str(), &keep_open, ImGuiWindowFlags_NoCollapse | flags);
  // Before the contents, so that they are drawn where the window ends up. An old state file or
  // a smaller main window must not strand the close button outside.
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const TitleBarPlacement p =
      keep_title_bar_inside(pos.x, pos.y, size.x, ImGui::GetFrameHeight(), area.x, area.y);
  if (p.width != size.x) {
    ImGui::SetWindowSize(ImVec2(p.width, size.y));
  }
  if (p.x != pos.x || p.y != pos.y) {
    ImGui::SetWindowPos(ImVec2(p.x, p.y));
  }
  content();
  ImGui::End();
  if (!keep_open) {
    open = false;
  }
}

} // namespace qn_app::ui
