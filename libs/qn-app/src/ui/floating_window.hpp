#pragma once
// A floating window of the main window: translated title, fixed identity, a close button in
// its title bar, never collapsed, its title bar kept inside the main window.

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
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

// Moves and narrows the current window so that it lies inside the main window of size `area`
// (a window taller than it keeps its title bar inside).
void keep_inside(ImVec2 area);

// Where a floating window goes: the main window's size, and the point its centre takes when
// it first opens (over the page, each window at its own place).
struct FloatingPlace {
  ImVec2 area;
  ImVec2 centre;
};

// Draws the window while `open` holds; its title-bar close button sets `open` to false (the
// content may clear it too). `id` is the "###..." part that keeps the identity across
// languages. The window never grows beyond the main window and is kept inside it.
template <class Content>
void floating_window(const std::string& title, const char* id, bool& open, ImGuiWindowFlags flags,
                     const FloatingPlace& place, Content&& content) {
  if (!open) {
    return;
  }
  const std::string name = title + id;
  bool keep_open = true;
  const ImVec2 area = place.area;
  ImGui::SetNextWindowPos(place.centre, ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                      ImVec2(std::max(area.x, 1.0f), std::max(area.y, 1.0f)));
  // A window sized to its content always shows all of it: the framework rounds that size down
  // to whole pixels while a zoomed title bar is not, which would leave a scrollbar for a
  // fraction of a pixel.
  const ImGuiWindowFlags no_scrollbar =
      (flags & ImGuiWindowFlags_AlwaysAutoResize) != 0 ? ImGuiWindowFlags_NoScrollbar : 0;
  ImGui::Begin(name.c_str(), &keep_open, ImGuiWindowFlags_NoCollapse | no_scrollbar | flags);
  // Before the contents, so that they are drawn where the window ends up. An old state file or
  // a smaller main window must not strand the window, or its close button, outside.
  // Not while the framework measures a new window: that frame is not drawn, and a move would
  // cancel the centring that follows it.
  if (ImGui::GetCurrentWindow()->HiddenFramesCannotSkipItems == 0) {
    keep_inside(area);
  }
  content();
  ImGui::End();
  if (!keep_open) {
    open = false;
  }
}

} // namespace qn_app::ui
