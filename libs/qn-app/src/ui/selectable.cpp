/*
 * Draws ImGui selectables whose selected state uses the theme's selection text colour and a darker
 * fill for hover and press.
 */
#include "ui/selectable.hpp"

#include "theme/theme.hpp"

namespace qn_app::ui {

// Scales the red, green and blue of the header colour by SELECTED_HOVER_SHADE and keeps its alpha.
ImU32 selected_hovered_fill() {
  const ImVec4 fill = ImGui::GetStyle().Colors[ImGuiCol_Header];
  return ImGui::GetColorU32(ImVec4(fill.x * SELECTED_HOVER_SHADE, fill.y * SELECTED_HOVER_SHADE,
                                   fill.z * SELECTED_HOVER_SHADE, fill.w));
}

// Both hover colours get the same fill, so pressing a selected item does not change its look.
SelectedFill::SelectedFill(bool selected) : pushed_(selected) {
  if (pushed_) {
    const ImU32 fill = selected_hovered_fill();
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, fill);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, fill);
  }
}

SelectedFill::~SelectedFill() {
  if (pushed_) {
    ImGui::PopStyleColor(2);
  }
}

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size) {
  // The guard is built before the text colour is pushed and destroyed after it is popped, so the
  // pops come in the reverse order of the pushes.
  const SelectedFill fill(selected);
  if (selected) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme::SELECTED_TEXT);
  }
  const bool clicked = ImGui::Selectable(label, selected, flags, size);
  if (selected) {
    ImGui::PopStyleColor();
  }
  return clicked;
}

} // namespace qn_app::ui
