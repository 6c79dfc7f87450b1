/*
 * Measures and draws the small button that turns focus mode off; both use the same translated
 * text, so the measured width fits the drawn label.
 */
#include "ui/focus_mode_button.hpp"

#include <imgui.h>
#include <string>

namespace qn_app::ui {

namespace {
// The id after "###" stays fixed whatever the label's language, so the button keeps its identity.
constexpr const char* FOCUS_MODE_ID = "###qn-focus-mode";
}

float focus_mode_button_width(const qn_i18n::Catalog& catalog) {
  const std::string text = catalog.tr("desktop.commands.focusMode");
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false).x +
         ImGui::GetStyle().FramePadding.x * 2.0f;
}

void focus_mode_button(const qn_i18n::Catalog& catalog, bool& focus_mode) {
  const std::string label = catalog.tr("desktop.commands.focusMode") + FOCUS_MODE_ID;
  if (ImGui::SmallButton(label.c_str())) {
    focus_mode = false;
  }
}

} // namespace qn_app::ui
