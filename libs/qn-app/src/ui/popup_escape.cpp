/*
 * Closes the topmost non-modal popup when Escape is pressed, and uses up the key, working on the
 * Gui's own ImGui context.
 */
#include "ui/popup_escape.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace qn_app::ui {

bool close_popup_on_escape(gui::Gui& gui) {
  const ImGuiContext& g = *gui.context();
  if (g.OpenPopupStack.empty()) {
    return false;
  }
  const ImGuiWindow* top = g.OpenPopupStack.back().Window;
  if (top != nullptr && (top->Flags & ImGuiWindowFlags_Modal) != 0) {
    return false;
  }
  // The key is taken only after the checks above, so Escape stays available when there is nothing
  // to close.
  if (!gui.consume_key(GLFW_KEY_ESCAPE, {})) {
    return false;
  }
  // ImGui calls act on the current context, which may not be this Gui's, so it is switched in and
  // restored afterwards. Closing to level Size - 1 closes only the top popup and restores focus to
  // the window beneath.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(gui.context());
  ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
  ImGui::SetCurrentContext(previous);
  return true;
}

} // namespace qn_app::ui
