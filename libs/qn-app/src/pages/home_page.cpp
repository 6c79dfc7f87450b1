/*
 * Draws the Home page from top to bottom: a small gap, the heading title in the Heading font, the
 * subtitle, a larger gap, then one button per tool. The buttons come from `ToolKind::ALL`,
 * starting at index 1, and wrap onto a new line when the next one would pass the content region's
 * right edge. No state is kept between frames: `show` returns the tool whose button was pressed in
 * this frame, or nothing.
 */
#include "pages/home_page.hpp"

#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"
#include "ui/plain_text.hpp"

#include <algorithm>
#include <imgui.h>
#include <string>

namespace qn_app::pages::home {

namespace {

constexpr float SPACE_ABOVE_TITLE = 8.0f;
constexpr float SPACE_ABOVE_BUTTONS = 12.0f;

} // namespace

void tool_buttons(gui::Gui& gui, const qn_i18n::Catalog& catalog,
                  std::optional<ToolKind>& chosen) {
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Button));
  const ImGuiStyle& style = ImGui::GetStyle();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Starts at 1, so `ToolKind::ALL[0]` gets no button.
  for (std::size_t i = 1; i < ToolKind::COUNT; ++i) {
    const ToolKind kind = ToolKind::ALL[i];
    const std::string label = ui::icon_label(kind.icon(), catalog.tr(kind.title_key()));
    const ImVec2 text_size = ImGui::CalcTextSize(label.data(), label.data() + label.size(), false);
    // A 150-point label with 8 points of padding on each side needs 166 points, so the button is
    // widened to the 180-point minimum.
    const ImVec2 size(std::max(TOOL_BUTTON_MIN_WIDTH, text_size.x + style.FramePadding.x * 2.0f),
                      std::max(TOOL_BUTTON_MIN_HEIGHT, text_size.y + style.FramePadding.y * 2.0f));
    // On the same line only while the button fits beside the one before.
    if (i > 1 && ImGui::GetItemRectMax().x + style.ItemSpacing.x + size.x <= right) {
      ImGui::SameLine();
    }
    // Scoped by the tool's value, so two tools whose labels translate alike still get distinct
    // button ids.
    ImGui::PushID(static_cast<int>(kind.value()));
    if (ImGui::Button(label.c_str(), size)) {
      chosen = kind;
    }
    ImGui::PopID();
  }
  ImGui::PopFont();
}

std::optional<ToolKind> show(gui::Gui& gui, const qn_i18n::Catalog& catalog) {
  ImGui::Dummy(ImVec2(0.0f, SPACE_ABOVE_TITLE));
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Heading));
  ui::plain_text(catalog.tr("app.title"));
  ImGui::PopFont();
  ui::plain_text(catalog.tr("home.subtitle"));
  ImGui::Dummy(ImVec2(0.0f, SPACE_ABOVE_BUTTONS));
  std::optional<ToolKind> chosen;
  tool_buttons(gui, catalog, chosen);
  return chosen;
}

} // namespace qn_app::pages::home
