/*
 * Draws the appearance controls (theme, language and zoom) as ImGui buttons, popups and
 * selectables, and records each click in an AppearanceRequest without applying it. Each menu
 * button shares menu_button, which opens a popup anchored under the button and fills it from a
 * callback. The theme controls index the parallel THEME_NAME_KEYS, THEME_ICONS and THEME_CHOICES
 * arrays through theme_index. The language controls pass every native name to the font set's
 * cover_text before drawing it.
 */
#include "ui/appearance_menus.hpp"
#include "ui/icon_button.hpp"
#include "ui/selectable.hpp"

#include <cmath>
#include <fmt/format.h>
#include <imgui.h>

namespace qn_app::ui {
namespace {

constexpr std::array<std::string_view, 3> NATIVE_LANGUAGE_NAMES = {"简体中文", "繁體中文",
                                                                   "English"};

// A button that opens the popup `popup_id` right under itself; `items` fills the popup.
template <class Items>
void menu_button(const std::string& label, std::string_view hover_text, const char* popup_id,
                 Items&& items) {
  // The popup is opened on the click and drawn by BeginPopup below on this and every later frame
  // until it closes.
  if (ImGui::Button(label.c_str())) {
    ImGui::OpenPopup(popup_id);
  }
  item_hover_text(hover_text);
  // ImGuiCond_Appearing places the popup only on the frame it opens, at the button's lower-left
  // corner, so it does not follow the button if the layout moves.
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y),
                          ImGuiCond_Appearing);
  if (ImGui::BeginPopup(popup_id)) {
    items();
    ImGui::EndPopup();
  }
}

// Maps a choice to its index in the three theme arrays; a value outside them falls back to
// System's index, 2, so the arrays are never read out of range.
std::size_t theme_index(theme::ThemeChoice choice) {
  return static_cast<std::size_t>(choice) < THEME_CHOICES.size()
             ? static_cast<std::size_t>(choice)
             : static_cast<std::size_t>(theme::ThemeChoice::System);
}

} // namespace

std::string_view native_language_name(qn_i18n::Locale locale) {
  // A locale index past the three names falls back to the first name.
  return NATIVE_LANGUAGE_NAMES[locale.index() < NATIVE_LANGUAGE_NAMES.size() ? locale.index() : 0];
}

std::string font_scale_label(float step) {
  // The float step is widened to double and rounded, so 1.15f, about 114.99999 after scaling,
  // becomes "115%" rather than "114%".
  return fmt::format("{}%", static_cast<long>(std::lround(static_cast<double>(step) * 100.0)));
}

bool font_scale_selected(float scale, float step) {
  // The tolerance absorbs float error, so a snapped 1.15f still selects the 115% step.
  return std::fabs(scale - step) < 0.001f;
}

std::string theme_button_label(const qn_i18n::Catalog& catalog, theme::ThemeChoice current,
                               MenuFace face) {
  const std::size_t i = theme_index(current);
  const std::string text = face == MenuFace::Labelled
                               ? icon_label(THEME_ICONS[i], catalog.tr(THEME_NAME_KEYS[i]))
                               : icon_text(THEME_ICONS[i]);
  // A fixed id: the menu stays open across a language switch and a change of face.
  return text + "###qn-theme-button";
}

std::string language_button_label(qn_i18n::Locale current, MenuFace face) {
  if (face == MenuFace::GlyphOnly) {
    return icon_text(Language) + "###qn-language-button";
  }
  // The fixed id after "###" stays the same while the shown language name changes, so the popup
  // stays attached across a language switch.
  return fmt::format("{} {}###qn-language-button", ICON_GLYPHS[Language],
                     native_language_name(current));
}

void theme_menu_button(const qn_i18n::Catalog& catalog, theme::ThemeChoice current,
                       AppearanceRequest& request, MenuFace face) {
  // The hover text is the translated theme name only when the glyph stands alone; a labelled
  // button already shows it.
  const std::string name =
      face == MenuFace::GlyphOnly ? catalog.tr(THEME_NAME_KEYS[theme_index(current)]) : "";
  menu_button(theme_button_label(catalog, current, face), name, "qn-theme-menu",
              [&] { theme_menu_items(catalog, current, request); });
}

void theme_menu_items(const qn_i18n::Catalog& catalog, theme::ThemeChoice current,
                      AppearanceRequest& request) {
  for (std::size_t i = 0; i < THEME_CHOICES.size(); ++i) {
    // The id after "###" is the untranslated choice text, so each item keeps its identity across a
    // language switch.
    const std::string label = catalog.tr(THEME_NAME_KEYS[i]) + "###qn-theme-" +
                              std::string(theme::theme_choice_text(THEME_CHOICES[i]));
    if (selectable(label.c_str(), THEME_CHOICES[i] == current)) {
      request.theme = THEME_CHOICES[i];
    }
  }
}

void language_menu_button(gui::Gui& gui, qn_i18n::Locale current, AppearanceRequest& request,
                          MenuFace face) {
  const std::string_view name = native_language_name(current);
  // The current name goes to cover_text before the button is drawn, just as each listed name does
  // in language_menu.
  gui.fonts().cover_text(name);
  menu_button(language_button_label(current, face), face == MenuFace::GlyphOnly ? name : "",
              "qn-language-menu", [&] { language_menu(gui, current, request); });
}

void language_menu(gui::Gui& gui, qn_i18n::Locale current, AppearanceRequest& request) {
  for (qn_i18n::Locale locale : qn_i18n::catalog::LOCALES) {
    const std::string_view name = native_language_name(locale);
    gui.fonts().cover_text(name);
    // Selecting the current language still sets the request, so the caller applies and saves it
    // again.
    if (selectable(std::string(name).c_str(), locale == current)) {
      request.locale = locale;
    }
  }
}

void font_size_menu_items(float current_scale, AppearanceRequest& request) {
  bool first = true;
  for (float step : theme::FONT_SCALE_STEPS) {
    if (!first) {
      ImGui::SameLine();
    }
    first = false;
    const std::string label = font_scale_label(step);
    // The selectable gets its text's size explicitly; a zero width would stretch it across the row
    // and leave no room for the steps placed beside it with SameLine.
    const ImVec2 size = ImGui::CalcTextSize(label.c_str());
    if (selectable(label.c_str(), font_scale_selected(current_scale, step), 0, size)) {
      request.font_scale = step;
    }
  }
}

} // namespace qn_app::ui
