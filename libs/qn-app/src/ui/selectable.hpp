#pragma once
// The framework's selectable button, with the label of the selected one drawn in the text
// colour of a selection: the theme's text colour would be dark on the strong blue selection
// fill of the light theme. A selected item under the pointer or held keeps a selection fill,
// a shade darker, instead of the light hover fill, so its light text stays readable.

#include <imgui.h>

namespace qn_app::ui {

// How much darker the fill of a hovered or held selected item is than the selection fill.
inline constexpr float SELECTED_HOVER_SHADE = 0.86f;

// The fill of a selected item under the pointer or held: the style's selection fill, darker.
ImU32 selected_hovered_fill();

// While alive, and when `selected`, selectables take the selected-hovered fill for their hover
// and held states.
class SelectedFill {
public:
  explicit SelectedFill(bool selected);
  ~SelectedFill();
  SelectedFill(const SelectedFill&) = delete;
  SelectedFill& operator=(const SelectedFill&) = delete;

private:
  bool pushed_;
};

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags = 0,
                const ImVec2& size = ImVec2(0, 0));

} // namespace qn_app::ui
