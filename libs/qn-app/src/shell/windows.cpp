// The settings, about and shortcuts windows: they draw from the application and forward clicks;
// every text is looked up in every frame, so a language switch shows at once.
#include "shell/windows.hpp"

#include "app/app.hpp"
#include "shell/areas.hpp"
#include "shell/top_bar.hpp"
#include "theme/theme.hpp"
#include "ui/appearance_menus.hpp"
#include "ui/editor_paint.hpp"
#include "ui/plain_text.hpp"
#include "ui/text_wrap.hpp"

#include <algorithm>
#include <cmath>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>

namespace qn_app::shell {

std::string_view shortcut_text(commands::Command command) {
  for (const commands::Shortcut& s : commands::SHORTCUTS) {
    if (s.command == command) {
      return s.label;
    }
  }
  return NO_SHORTCUT;
}

void about_help_sections(const gui::Gui& gui, const qn_i18n::Catalog& catalog) {
  for (std::string_view tool : ABOUT_HELP_TOOLS) {
    const std::string prefix = "content." + std::string(tool);
    const std::string heading = catalog.tr(prefix + ".heading");
    if (!heading.empty()) {
      editor::strong_label(gui, heading);
    }
    for (const std::string& paragraph : catalog.tr_list(prefix + ".paragraphs")) {
      ui::wrapped_text(paragraph);
    }
    ImGui::Dummy(ImVec2(0.0f, ABOUT_HELP_TOOL_SPACE));
  }
}

void shortcuts_rows(gui::Gui& gui, const qn_i18n::Catalog& catalog) {
  ImFont* mono = editor::style_font(gui, theme::TextStyle::Monospace);
  for (std::size_t i = 0; i < commands::COMMAND_COUNT; ++i) {
    const auto command = static_cast<commands::Command>(i);
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::plain_text(catalog.tr(commands::label_key(command)));
    ImGui::TableNextColumn();
    ImGui::PushFont(mono);
    ui::plain_text(shortcut_text(command));
    ImGui::PopFont();
  }
}

void settings_window(App& app, gui::Gui& gui) {
  const qn_i18n::Catalog& catalog = app.i18n;
  ui::AppearanceRequest request;
  ui::plain_text(catalog.tr("desktop.settings.theme"));
  ui::theme_menu_button(catalog, app.theme, request);
  ui::plain_text(catalog.tr("desktop.settings.locale"));
  ui::language_menu_button(gui, catalog.locale, request);
  ui::plain_text(catalog.tr("desktop.settings.fontScale"));
  ui::font_size_menu_items(app.font_scale, request);
  ImGui::Separator();
  // Every change is saved at once: there is nothing to confirm.
  editor::small_label(gui, catalog.tr("desktop.settings.autoSave"));
  apply_appearance(app, request, gui);
}

void about_window(App& app, gui::Gui& gui) {
  const qn_i18n::Catalog& catalog = app.i18n;
  ImGui::SetWindowSize(ImVec2(ABOUT_WINDOW_WIDTH, 0.0f), ImGuiCond_FirstUseEver);
  editor::strong_label(gui, catalog.tr("app.title"));
  ui::plain_text(catalog.tr("desktop.about.version", {{"version", APP_VERSION}}));
  ui::plain_text(catalog.tr("desktop.about.runtime"));
  ImGui::Separator();
  // The help takes the height of its content up to the limit and to what the main window leaves
  // below the lines above it, measured in the frame before and kept under the area's id; the
  // window takes the height of what it holds, so that only the help ever scrolls.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID content_key = ImGui::GetID("qn-about-help-content");
  const float above = ImGui::GetCursorPosY();
  const float below = ImGui::GetStyle().WindowPadding.y;
  const float room = ImGui::GetMainViewport()->Size.y - above - below;
  const float content = storage->GetFloat(content_key, ABOUT_HELP_MAX_HEIGHT);
  const float height =
      std::max(std::min({std::ceil(content), ABOUT_HELP_MAX_HEIGHT, std::floor(room)}), 1.0f);
  // A little room at the sides, so that a glyph reaching past its pen (the hook of a "J") is
  // not cut off at the area's edge.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ABOUT_HELP_SIDE_SPACE, 0.0f));
  ImGui::BeginChild("qn-about-help", ImVec2(0.0f, height), false,
                    ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  about_help_sections(gui, catalog);
  const ImGuiWindow* help = ImGui::GetCurrentWindow();
  const float measured = help->DC.CursorMaxPos.y - help->DC.CursorStartPos.y;
  ImGui::EndChild();
  if (std::fabs(measured - content) > 0.5f) {
    storage->SetFloat(content_key, measured);
    gui.request_repaint();
  }
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float wanted = std::ceil(above + height + below);
  if (window->HiddenFramesCannotSkipItems > 0) {
    gui.request_repaint(); // measured, not yet shown: sized from the next frame on
  } else if (std::fabs(window->Size.y - wanted) > 0.5f) {
    ImGui::SetWindowSize(ImVec2(window->Size.x, wanted));
    gui.request_repaint();
  }
}

void shortcuts_window(App& app, gui::Gui& gui) {
  // Sized to its rows again whenever the text size differs from the one it was fitted to
  // (a zoom step, or the first showing in this run): no key text clipped, no scrollbar.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID fitted_key = ImGui::GetID("qn-shortcuts-fitted-size");
  if (storage->GetFloat(fitted_key, 0.0f) != ImGui::GetFontSize()) {
    storage->SetFloat(fitted_key, ImGui::GetFontSize());
    ImGui::SetWindowSize(ImVec2(0.0f, 0.0f));
    gui.request_repaint();
  }
  // The fitted size is rounded down to whole pixels while the title bar at a zoomed size is
  // not: a scroll range of a fraction of a pixel would show a scrollbar for nothing.
  const ImGuiWindow* window = ImGui::GetCurrentWindow();
  const bool fitting = window->AutoFitFramesX > 0 || window->AutoFitFramesY > 0 ||
                       window->HiddenFramesCannotSkipItems > 0;
  const float scroll_max = ImGui::GetScrollMaxY();
  if (!fitting && scroll_max > 0.0f && scroll_max < 1.0f) {
    ImGui::SetWindowSize(ImVec2(ImGui::GetWindowWidth(), ImGui::GetWindowHeight() + 1.0f));
  }
  // Until the fit is done and the scrollbar of the frame before is gone, frames are asked for.
  if (fitting || (window->ScrollbarY && scroll_max < 1.0f)) {
    gui.request_repaint();
  }
  // Fixed-fit columns are as wide as their text rounded down: without clipping of their own and
  // with room at the outer ends, a glyph that reaches past its pen is drawn whole, inside its
  // stripe.
  if (ImGui::BeginTable("qn-shortcuts", 2,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit |
                            ImGuiTableFlags_PadOuterX | ImGuiTableFlags_NoClip)) {
    shortcuts_rows(gui, app.i18n);
    ImGui::EndTable();
  }
}

} // namespace qn_app::shell
