/*
 * Lays out a right-aligned row of tool buttons. tool_action_bar_width measures the same buttons as
 * tool_action_bar places, because both use shown and button_width, so a caller can reserve that
 * width first.
 */
#include "ui/tool_action_bar.hpp"

#include <imgui.h>
#include <string>

namespace qn_app::ui {
namespace {

bool shown(const ActionBarButton& button, ActionBarKind kind) {
  // The Json5 button appears only in the WithJson5Convert bar; every other button always appears.
  return button.action != ToolAction::Json5 || kind == ActionBarKind::WithJson5Convert;
}

float button_width(const std::string& label) {
  // Passing true hides any "##" suffix of the label, as Button does.
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x +
         ImGui::GetStyle().FramePadding.x * 2.0f;
}

} // namespace

float tool_action_bar_width(const qn_i18n::Catalog& catalog, ActionBarKind kind) {
  float width = 0;
  int count = 0;
  for (const ActionBarButton& button : ACTION_BAR_BUTTONS) {
    if (shown(button, kind)) {
      width += button_width(icon_label(button.icon, catalog.tr(button.key)));
      ++count;
    }
  }
  // Gaps fall only between buttons: three shown buttons get two gaps, and none shown gets zero.
  return width + ImGui::GetStyle().ItemSpacing.x * static_cast<float>(count > 0 ? count - 1 : 0);
}

ToolAction tool_action_bar(const qn_i18n::Catalog& catalog, ActionBarKind kind, float right,
                           float y) {
  ToolAction clicked = ToolAction::None;
  float x = right;
  for (const ActionBarButton& button : ACTION_BAR_BUTTONS) {
    if (!shown(button, kind)) {
      continue;
    }
    const std::string label = icon_label(button.icon, catalog.tr(button.key));
    // The bar fills from the right edge leftward, so the first listed button ends up rightmost.
    x -= button_width(label);
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // The action value gives each button its own ID, even when two labels read the same.
    ImGui::PushID(static_cast<int>(button.action));
    if (ImGui::Button(label.c_str())) {
      clicked = button.action;
    }
    ImGui::PopID();
    x -= ImGui::GetStyle().ItemSpacing.x;
  }
  return clicked;
}

} // namespace qn_app::ui
