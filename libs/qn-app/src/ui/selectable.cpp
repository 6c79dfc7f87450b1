#include "ui/selectable.hpp"

#include "theme/theme.hpp"

namespace qn_app::ui {

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size) {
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
