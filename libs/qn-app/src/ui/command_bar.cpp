#include "ui/command_bar.hpp"

#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"
#include "ui/text_wrap.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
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
// The bar's items in the order they are added from the right edge: Shortcuts stands at the
// edge, theme at the far left.
enum class BarItem : std::uint8_t {
  Shortcuts,
  About,
  Settings,
  RecentFiles,
  SaveAs,
  Save,
  Open,
  Language,
  Theme
};
constexpr std::array<BarItem, 9> ITEMS_FROM_THE_RIGHT = {
    BarItem::Shortcuts, BarItem::About, BarItem::Settings, BarItem::RecentFiles, BarItem::SaveAs,
    BarItem::Save,      BarItem::Open,  BarItem::Language, BarItem::Theme};

constexpr PlainButton plain_button(BarItem item) {
  switch (item) {
  case BarItem::Open:
    return {Open, "desktop.commands.open", "qn-cmd-open", &CommandBarRequests::open};
  case BarItem::Save:
    return {Save, "desktop.commands.save", "qn-cmd-save", &CommandBarRequests::save};
  case BarItem::SaveAs:
    return {SaveAs, "desktop.commands.saveAs", "qn-cmd-save-as", &CommandBarRequests::save_as};
  case BarItem::Settings:
    return {Settings, "desktop.settings.title", "qn-cmd-settings",
            &CommandBarRequests::show_settings};
  case BarItem::About:
    return {Info, "desktop.about.title", "qn-cmd-about", &CommandBarRequests::show_about};
  default:
    break;
  }
  return {Shortcuts, "desktop.commands.shortcuts", "qn-cmd-shortcuts",
          &CommandBarRequests::show_shortcuts};
}

bool is_plain_button(BarItem item) {
  return item != BarItem::RecentFiles && item != BarItem::Language && item != BarItem::Theme;
}

std::string button_label(const qn_i18n::Catalog& catalog, const PlainButton& button) {
  return editor::labelled(icon_label(button.icon, catalog.tr(button.key)), button.id);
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

std::size_t command_bar_fit(std::span<const float> widths, float spacing, float room) {
  float used = 0.0f;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    used += widths[i] + (i > 0 ? spacing : 0.0f);
    if (used > room) {
      return i;
    }
  }
  return widths.size();
}

namespace {

float item_width(const qn_i18n::Catalog& catalog, theme::ThemeChoice theme, BarItem item) {
  switch (item) {
  case BarItem::RecentFiles:
    return RECENT_FILES_COMBO_WIDTH;
  case BarItem::Language:
    return button_width(language_button_label(catalog.locale));
  case BarItem::Theme:
    return button_width(theme_button_label(catalog, theme));
  default:
    break;
  }
  return button_width(button_label(catalog, plain_button(item)));
}

void recent_files_combo(gui::Gui& gui, const qn_i18n::Catalog& catalog,
                        std::span<const std::string> recent_files, CommandBarRequests& requests) {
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
}

void draw_item(gui::Gui& gui, const qn_i18n::Catalog& catalog, theme::ThemeChoice theme,
               std::span<const std::string> recent_files, BarItem item,
               CommandBarRequests& requests) {
  if (is_plain_button(item)) {
    const PlainButton b = plain_button(item);
    requests.*b.request = ImGui::Button(button_label(catalog, b).c_str());
  } else if (item == BarItem::RecentFiles) {
    recent_files_combo(gui, catalog, recent_files, requests);
  } else if (item == BarItem::Language) {
    language_menu_button(gui, catalog.locale, requests.appearance);
  } else {
    theme_menu_button(catalog, theme, requests.appearance);
  }
}

} // namespace

void command_bar(gui::Gui& gui, const qn_i18n::Catalog& catalog, theme::ThemeChoice theme,
                 std::span<const std::string> recent_files, CommandBarRequests& requests) {
  // The framework lays out left to right only: the items are measured from the right edge,
  // and those that find no room left of the cursor are not drawn (theme and language stay
  // in the Settings window).
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  std::array<float, ITEMS_FROM_THE_RIGHT.size()> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i) {
    widths[i] = item_width(catalog, theme, ITEMS_FROM_THE_RIGHT[i]);
  }
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float left = ImGui::GetCursorPosX();
  const std::size_t shown = command_bar_fit(widths, spacing, right - left);
  float total = 0.0f;
  for (std::size_t i = 0; i < shown; ++i) {
    total += widths[i] + (i > 0 ? spacing : 0.0f);
  }
  ImGui::SetCursorPosX(std::max(left, right - total));
  for (std::size_t i = shown; i-- > 0;) {
    draw_item(gui, catalog, theme, recent_files, ITEMS_FROM_THE_RIGHT[i], requests);
    if (i > 0) {
      ImGui::SameLine();
    }
  }
}

} // namespace qn_app::ui
