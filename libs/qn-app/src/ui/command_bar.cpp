#include "ui/command_bar.hpp"

#include "ui/display_text.hpp"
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

std::string button_label(const qn_i18n::Catalog& catalog, IconId icon, std::string_view key,
                         std::string_view id) {
  return editor::labelled(icon_label(icon, catalog.tr(key)), id);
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
    ImGui::PushTextWrapPos(RECENT_TOOLTIP_WRAP);
    ImGui::TextUnformatted(whole.data(), whole.data() + whole.size());
    ImGui::PopTextWrapPos();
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
  const std::string theme_face = theme_button_label(catalog, theme);
  const std::string language_face = language_button_label(catalog.locale);
  const std::string open = button_label(catalog, Open, "desktop.commands.open", "qn-cmd-open");
  const std::string save = button_label(catalog, Save, "desktop.commands.save", "qn-cmd-save");
  const std::string save_as =
      button_label(catalog, SaveAs, "desktop.commands.saveAs", "qn-cmd-save-as");
  const std::string settings =
      button_label(catalog, Settings, "desktop.settings.title", "qn-cmd-settings");
  const std::string about = button_label(catalog, Info, "desktop.about.title", "qn-cmd-about");
  const std::string shortcuts =
      button_label(catalog, Shortcuts, "desktop.commands.shortcuts", "qn-cmd-shortcuts");

  const std::array<float, 9> widths = {
      button_width(theme_face), button_width(language_face), button_width(open),
      button_width(save),       button_width(save_as),       RECENT_FILES_COMBO_WIDTH,
      button_width(settings),   button_width(about),         button_width(shortcuts)};
  float total = ImGui::GetStyle().ItemSpacing.x * static_cast<float>(widths.size() - 1);
  for (float w : widths) {
    total += w;
  }
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - total));

  theme_menu_button(catalog, theme, requests.appearance);
  ImGui::SameLine();
  language_menu_button(gui, catalog.locale, requests.appearance);
  ImGui::SameLine();
  requests.open = ImGui::Button(open.c_str());
  ImGui::SameLine();
  requests.save = ImGui::Button(save.c_str());
  ImGui::SameLine();
  requests.save_as = ImGui::Button(save_as.c_str());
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
  ImGui::SameLine();
  requests.show_settings = ImGui::Button(settings.c_str());
  ImGui::SameLine();
  requests.show_about = ImGui::Button(about.c_str());
  ImGui::SameLine();
  requests.show_shortcuts = ImGui::Button(shortcuts.c_str());
}

} // namespace qn_app::ui
