#pragma once
// The framework's selectable button, with the label of the selected one drawn in the text
// colour of a selection: the theme's text colour would be dark on the strong blue selection
// fill of the light theme.

#include <imgui.h>

namespace qn_app::ui {

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags = 0,
                const ImVec2& size = ImVec2(0, 0));

} // namespace qn_app::ui
