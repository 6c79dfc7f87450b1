#include "ui/command_bar.hpp"

#include "ui/display_text.hpp"
#include "ui/text_wrap.hpp"
#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"

#include <algorithm>
#include <array>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_json/unicode.hpp>

namespace qn_app::ui {
namespace {

constexpr const char* RECENT_COMBO_ID = "##qn-recent-files";

float button_width(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x +
         ImGui::GetStyle().FramePadding.x * 2.0f;
}

// A framework button of the bar: glyph, space, translated text; a fixed id.
struct PlainButton {
  IconId icon;
  std::string_view key;
  std::string_view id;
  bool CommandBarRequests::*request;
};
constexpr std::array<PlainButton, 3> FILE_BUTTONS = {{
    {Open, "desktop.commands.open", "qn-cmd-open", &CommandBarRequests::open},
    {Save, "desktop.commands.save", "qn-cmd-save", &CommandBarRequests::save},
    {SaveAs, "desktop.commands.saveAs", "qn-cmd-save-as", &CommandBarRequests::save_as},
}};
constexpr std::array<PlainButton, 3> WINDOW_BUTTONS = {{
    {Settings, "desktop.settings.title", "qn-cmd-settings", &CommandBarRequests::show_settings},
    {Info, "desktop.about.title", "qn-cmd-about", &CommandBarRequests::show_about},
    {Shortcuts, "desktop.commands.shortcuts", "qn-cmd-shortcuts",
     &CommandBarRequests::show_shortcuts},
}};

std::string button_label(const qn_i18n::Catalog& catalog, const PlainButton& button) {
  return editor::labelled(icon_label(button.icon, catalog.tr(button.key)), button.id);
}

// Each button after the item before it on the line.
void plain_buttons(const qn_i18n::Catalog& catalog, std::span<const PlainButton> buttons,
                   CommandBarRequests& requests) {
  for (const PlainButton& b : buttons) {
    ImGui::SameLine();
    requests.*b.request = ImGui::Button(button_label(catalog, b).c_str());
  }
}

void recent_entry(gui::Gui& gui, const std::string& path, std::optional<std::string>& chosen) {
  // Drawn beside an id-only entry: a name holding "##" is shown as written.
  const std::string label = shown_text(recent_file_label(path), RECENT_LABEL_MAX_CHARS);
  gui.fonts().cover_text(label);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float text_width = ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
  const float width = std::max(ImGui::GetContentRegionAvail().x, text_width);
  if (ImGui::Selectable("##qn-recent-entry", false, 0, ImVec2(width, ImGui::GetTextLineHeight()))) {
    chosen = path;
  }
  const bool hovered = ImGui::IsItemHovered();
  ImGui::GetWindowDrawList()->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), label.data(),
                                      label.data() + label.size());
  if (hovered) {
    const std::string whole = shown_text(qn_json::lossy_utf8(path));
    gui.fonts().cover_text(whole);
    ImGui::BeginTooltip();
    wrapped_text(whole, RECENT_TOOLTIP_WRAP - ImGui::GetCursorPosX());
    ImGui::EndTooltip();
  }
}

} // namespace

std::string recent_file_label(std::string_view path) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.back() == '/') {
    rest.remove_suffix(1);
  }
  const std::size_t slash = rest.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    return qn_json::lossy_utf8(path);
  }
  return qn_json::lossy_utf8(name);
}

void recent_files_menu(gui::Gui& gui, std::span<const std::string> recent_files,
                       const qn_i18n::Catalog& catalog, std::optional<std::string>& chosen) {
  if (recent_files.empty()) {
    editor::weak_label(catalog.tr("desktop.files.recentEmpty"));
    return;
  }
  // Only the visible entries are laid out: a hand-edited list may be very long.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(std::min<std::size_t>(recent_files.size(), INT32_MAX)),
                ImGui::GetTextLineHeightWithSpacing());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // By index: two files of one name in different folders are two entries.
      ImGui::PushID(i);
      recent_entry(gui, recent_files[static_cast<std::size_t>(i)], chosen);
      ImGui::PopID();
    }
  }
}

void command_bar(gui::Gui& gui, const qn_i18n::Catalog& catalog, theme::ThemeChoice theme,
                 std::span<const std::string> recent_files, CommandBarRequests& requests) {
  // Measured first: the bar ends at the right edge.
  float total = button_width(theme_button_label(catalog, theme)) +
                button_width(language_button_label(catalog.locale)) + RECENT_FILES_COMBO_WIDTH +
                ImGui::GetStyle().ItemSpacing.x * 8.0f;
  for (const auto* group : {&FILE_BUTTONS, &WINDOW_BUTTONS}) {
    for (const PlainButton& b : *group) {
      total += button_width(button_label(catalog, b));
    }
  }
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - total));

  theme_menu_button(catalog, theme, requests.appearance);
  ImGui::SameLine();
  language_menu_button(gui, catalog.locale, requests.appearance);
  plain_buttons(catalog, FILE_BUTTONS, requests);
  ImGui::SameLine();

  const std::string face = icon_label(RecentFiles, catalog.tr("desktop.files.recent"));
  ImGui::SetNextItemWidth(RECENT_FILES_COMBO_WIDTH);
  const ImGuiID combo_id = ImGui::GetID(RECENT_COMBO_ID);
  if (ImGui::BeginCombo(RECENT_COMBO_ID, face.c_str())) {
    recent_files_menu(gui, recent_files, catalog, requests.recent_path);
    ImGui::EndCombo();
  }
  // Tell the framework's item hooks the drop-down's label, as its other widgets do.
  [[maybe_unused]] ImGuiContext& g = *ImGui::GetCurrentContext();
  IMGUI_TEST_ENGINE_ITEM_INFO(combo_id, RECENT_COMBO_ID, 0);
  plain_buttons(catalog, WINDOW_BUTTONS, requests);
}

} // namespace qn_app::ui
