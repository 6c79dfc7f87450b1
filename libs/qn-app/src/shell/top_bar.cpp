// The top bar: the product title, the tool picker of a narrow window, the tool search and the
// command bar, each request carried out right after the widget that made it.
#include "shell/top_bar.hpp"

#include "app/app.hpp"
#include "shell/areas.hpp"
#include "shell/layout.hpp"
#include "theme/theme.hpp"
#include "ui/command_bar.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/selectable.hpp"

#include <algorithm>
#include <cfloat>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <string>

namespace qn_app::shell {
namespace {

// The title in the body face at 15 points times the zoom (the atlas holds no 15-point font),
// centred in a control-high cell.
void title(gui::Gui& gui, std::string_view text) {
  ImFont* font = editor::style_font(gui, theme::TextStyle::Body);
  const float body =
      theme::TEXT_STYLE_BASE_SIZES[static_cast<std::size_t>(theme::TextStyle::Body)].size;
  const float size = font->FontSize * TOP_BAR_TITLE_POINTS / body;
  const ImVec2 extent =
      font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  const float height = std::max(ImGui::GetFrameHeight(), extent.y);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(extent.x, height));
  ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(pos.x, pos.y + (height - extent.y) * 0.5f),
                                      editor::strong_text_color(gui), text.data(),
                                      text.data() + text.size());
}

// The combo of a narrow window; its face is the active tab's title as written.
void tool_picker(App& app, gui::Gui& gui) {
  const Tab* active = app.tabs.active_tab();
  const std::string face = active != nullptr ? ui::shown_text(active->title) : std::string();
  std::optional<ToolKind> chosen;
  ImGui::SetNextItemWidth(TOOL_PICKER_WIDTH);
  const ImGuiID id = ImGui::GetID(TOOL_PICKER_ID);
  // Tall enough for all nine tools.
  constexpr ImGuiComboFlags flags =
      static_cast<ImGuiComboFlags>(ImGuiComboFlags_CustomPreview) | ImGuiComboFlags_HeightLarge;
  if (ImGui::BeginCombo(TOOL_PICKER_ID, nullptr, flags)) {
    tools_menu(app.i18n, active != nullptr ? std::optional(active->tool) : std::nullopt, chosen);
    ImGui::EndCombo();
  }
  [[maybe_unused]] ImGuiContext& g = *ImGui::GetCurrentContext();
  IMGUI_TEST_ENGINE_ITEM_INFO(id, TOOL_PICKER_ID, 0);
  if (ImGui::BeginComboPreview()) {
    gui.fonts().cover_text(face);
    // A long title is cut with "…" before the arrow.
    const float room =
        ImGui::GetItemRectMax().x - ImGui::GetFrameHeight() - ImGui::GetCursorScreenPos().x;
    const std::string shown = ui::fit_to_width(face, room);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::EndComboPreview();
  }
  if (chosen) {
    app.open_tool(*chosen);
  }
}

// The window buttons open their window and never close it; an open one, which may lie behind
// another, comes to the front.
void show_window(bool requested, bool& open, const char* id) {
  if (!requested) {
    return;
  }
  if (open) {
    ImGui::SetWindowFocus(id);
  }
  open = true;
}

void run_commands(App& app, gui::Gui& gui, ui::CommandBarRequests& requests) {
  show_window(requests.show_shortcuts, app.shortcuts_open, SHORTCUTS_WINDOW_ID);
  show_window(requests.show_about, app.about_open, ABOUT_WINDOW_ID);
  show_window(requests.show_settings, app.settings_open, SETTINGS_WINDOW_ID);
  if (requests.recent_path) {
    app.open_path(std::filesystem::path(*requests.recent_path), gui);
  }
  if (requests.save_as) {
    app.save_document_as(gui);
  }
  if (requests.save) {
    app.save_document(gui);
  }
  if (requests.open) {
    app.open_dialog(gui);
  }
  apply_appearance(app, requests.appearance, gui);
}

} // namespace

void tools_menu(const qn_i18n::Catalog& catalog, std::optional<ToolKind> active,
                std::optional<ToolKind>& chosen) {
  for (ToolKind kind : ToolKind::ALL) {
    if (kind == ToolKind::Home) {
      continue;
    }
    const std::string label = editor::labelled(
        ui::icon_label(kind.icon(), catalog.tr(kind.title_key())), kind.stored_id());
    if (ui::selectable(label.c_str(), active && *active == kind)) {
      chosen = kind;
    }
  }
}

void apply_appearance(App& app, const ui::AppearanceRequest& request, gui::Gui& gui) {
  if (request.theme) {
    app.set_theme(*request.theme, gui);
  }
  if (request.locale) {
    app.set_locale(*request.locale, gui);
  }
  if (request.font_scale) {
    app.set_font_scale(*request.font_scale, gui);
  }
}

void top_bar(App& app, gui::Gui& gui, float width) {
  title(gui, app.i18n.tr("app.title"));
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  // Where the sidebar is hidden for want of room, the picker stands in for it.
  if (!sidebar_shown(width, false)) {
    ImGui::SameLine();
    tool_picker(app, gui);
  }
  ImGui::SameLine();
  const std::string hint = app.i18n.tr("layout.searchPlaceholder");
  ImGui::SetNextItemWidth(TOOL_SEARCH_WIDTH);
  ImGui::InputTextWithHint(TOOL_SEARCH_ID, hint.c_str(), &app.tool_search);
  ImGui::SameLine();
  ui::CommandBarRequests requests;
  ui::command_bar(gui, app.i18n, app.theme, app.settings.recent_files, requests);
  run_commands(app, gui, requests);
}

} // namespace qn_app::shell
