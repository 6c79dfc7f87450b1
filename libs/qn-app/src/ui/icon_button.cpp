#include "ui/icon_button.hpp"

#include "ui/display_text.hpp"
#include "ui/text_wrap.hpp"

#include <imgui.h>
#include <string>

namespace qn_app::ui {
namespace {

// Hover texts wrap at this many font sizes, so a long description reads as a paragraph.
constexpr float HOVER_TEXT_WRAP_EMS = 26.0f;

} // namespace

void item_hover_text(std::string_view text) {
  if (text.empty() || !ImGui::IsItemHovered()) {
    return;
  }
  const std::string shown = shown_text(text);
  ImGui::BeginTooltip();
  wrapped_text(shown, ImGui::GetFontSize() * HOVER_TEXT_WRAP_EMS);
  ImGui::EndTooltip();
}

ButtonResponse icon_button(IconId icon, std::string_view hover_text) {
  ButtonResponse response;
  response.clicked = ImGui::Button(ICON_GLYPHS.at(icon).data());
  response.hovered = ImGui::IsItemHovered();
  item_hover_text(hover_text);
  return response;
}

} // namespace qn_app::ui
