#include "ui/command_bar.hpp"

#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/icon_button.hpp"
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

std::string button_label(const qn_i18n::Catalog& catalog, const PlainButton& button,
                         MenuFace face) {
  const std::string text = face == MenuFace::Labelled
                               ? icon_label(button.icon, catalog.tr(button.key))
                               : icon_text(button.icon);
  return editor::labelled(text, button.id);
}

void recent_entry(gui::Gui& gui, const std::string& path, std::optional<std::string>& chosen) {
  // Drawn beside an id-only entry: a name holding "##" is shown as written, on one line with
  // its line breaks and tabs marked.
  const std::string whole_label = shown_label(recent_file_label(path), RECENT_LABEL_MAX_CHARS);
  gui.fonts().cover_text(whole_label);
  // The list is never wider than the window: a longer name is cut with "…".
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::string label = fit_to_width(
      whole_label, ImGui::GetMainViewport()->WorkSize.x -
                       2.0f * (style.WindowPadding.x + style.DisplaySafeAreaPadding.x));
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

CommandBarFit command_bar_fit(std::span<const float> labelled, std::span<const float> glyph,
                              float spacing, float room) {
  const std::size_t n = std::min(labelled.size(), glyph.size());
  // The widths with the last `k` items (the leftmost) given up their label.
  const auto row_width = [&](std::size_t k) {
    float width = spacing * static_cast<float>(n > 0 ? n - 1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
      width += i + k < n ? labelled[i] : glyph[i];
    }
    return width;
  };
  for (std::size_t k = 0; k <= n; ++k) {
    if (row_width(k) <= room) {
      return {n, k};
    }
  }
  float used = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    used += glyph[i] + (i > 0 ? spacing : 0.0f);
    if (used > room) {
      return {i, i};
    }
  }
  return {n, n};
}

namespace {

// The recent-files drop-down: its arrow and the face beside it.
float combo_width(std::string_view face) {
  return ImGui::CalcTextSize(face.data(), face.data() + face.size()).x +
         ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
}

float item_width(const qn_i18n::Catalog& catalog, theme::ThemeChoice theme, BarItem item,
                 MenuFace face) {
  switch (item) {
  case BarItem::RecentFiles:
    return face == MenuFace::Labelled ? RECENT_FILES_COMBO_WIDTH
                                      : combo_width(icon_text(RecentFiles));
  case BarItem::Language:
    return button_width(language_button_label(catalog.locale, face));
  case BarItem::Theme:
    return button_width(theme_button_label(catalog, theme, face));
  default:
    break;
  }
  return button_width(button_label(catalog, plain_button(item), face));
}

void recent_files_combo(gui::Gui& gui, const qn_i18n::Catalog& catalog,
                        std::span<const std::string> recent_files, MenuFace face,
                        CommandBarRequests& requests) {
  const std::string label = catalog.tr("desktop.files.recent");
  std::string shown = icon_text(RecentFiles);
  float width = combo_width(shown);
  if (face == MenuFace::Labelled) {
    // The face is cut with "…" where the label is longer than the fixed width allows.
    width = RECENT_FILES_COMBO_WIDTH;
    const ImGuiStyle& style = ImGui::GetStyle();
    shown = fit_to_width(icon_label(RecentFiles, label),
                         width - style.FramePadding.x * 2.0f - ImGui::GetFrameHeight());
  }
  gui.fonts().cover_text(label);
  ImGui::SetNextItemWidth(width);
  const ImGuiID combo_id = ImGui::GetID(RECENT_COMBO_ID);
  const bool open = ImGui::BeginCombo(RECENT_COMBO_ID, shown.c_str());
  // Tell the framework's item hooks the drop-down's label, as its other widgets do.
  [[maybe_unused]] ImGuiContext& g = *ImGui::GetCurrentContext();
  IMGUI_TEST_ENGINE_ITEM_INFO(combo_id, RECENT_COMBO_ID, 0);
  if (!open) {
    item_hover_text(face == MenuFace::GlyphOnly ? std::string_view(label) : std::string_view());
    return;
  }
  recent_files_menu(gui, recent_files, catalog, requests.recent_path);
  ImGui::EndCombo();
}

void draw_item(gui::Gui& gui, const qn_i18n::Catalog& catalog, theme::ThemeChoice theme,
               std::span<const std::string> recent_files, BarItem item, MenuFace face,
               CommandBarRequests& requests) {
  if (is_plain_button(item)) {
    const PlainButton b = plain_button(item);
    requests.*b.request = ImGui::Button(button_label(catalog, b, face).c_str());
    if (face == MenuFace::GlyphOnly) {
      item_hover_text(catalog.tr(b.key));
    }
  } else if (item == BarItem::RecentFiles) {
    recent_files_combo(gui, catalog, recent_files, face, requests);
  } else if (item == BarItem::Language) {
    language_menu_button(gui, catalog.locale, requests.appearance, face);
  } else {
    theme_menu_button(catalog, theme, requests.appearance, face);
  }
}

} // namespace

void command_bar(gui::Gui& gui, const qn_i18n::Catalog& catalog, theme::ThemeChoice theme,
                 std::span<const std::string> recent_files, CommandBarRequests& requests) {
  // The framework lays out left to right only: the items are measured from the right edge.
  // Where the labels find no room, the items on the left show their glyph alone; only what
  // still finds no room is left out (theme and language stay in the Settings window).
  constexpr std::size_t N = ITEMS_FROM_THE_RIGHT.size();
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  std::array<float, N> labelled{};
  std::array<float, N> glyph{};
  for (std::size_t i = 0; i < N; ++i) {
    labelled[i] = item_width(catalog, theme, ITEMS_FROM_THE_RIGHT[i], MenuFace::Labelled);
    glyph[i] = item_width(catalog, theme, ITEMS_FROM_THE_RIGHT[i], MenuFace::GlyphOnly);
  }
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float left = ImGui::GetCursorPosX();
  const CommandBarFit fit = command_bar_fit(labelled, glyph, spacing, right - left);
  const auto face_of = [&](std::size_t i) {
    return i + fit.glyph_only >= fit.shown ? MenuFace::GlyphOnly : MenuFace::Labelled;
  };
  float total = 0.0f;
  for (std::size_t i = 0; i < fit.shown; ++i) {
    total += (face_of(i) == MenuFace::Labelled ? labelled[i] : glyph[i]) + (i > 0 ? spacing : 0.0f);
  }
  ImGui::SetCursorPosX(std::max(left, right - total));
  for (std::size_t i = fit.shown; i-- > 0;) {
    draw_item(gui, catalog, theme, recent_files, ITEMS_FROM_THE_RIGHT[i], face_of(i), requests);
    if (i > 0) {
      ImGui::SameLine();
    }
  }
}

} // namespace qn_app::ui
