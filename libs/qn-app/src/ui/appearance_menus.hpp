#pragma once
// The theme, language and font-size controls of the settings window and the command bar. They
// draw from the current choices and report a click; the caller applies it right after (every
// click counts, also one on the current choice, so that it is applied and saved again).

#include "runtime/gui.hpp"
#include "theme/theme.hpp"
#include "ui/icons.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <string>
#include <string_view>

namespace qn_app::ui {

// What was clicked in this frame.
struct AppearanceRequest {
  std::optional<theme::ThemeChoice> theme;
  std::optional<qn_i18n::Locale> locale;
  // The step as listed; the caller snaps it.
  std::optional<float> font_scale;

  bool any() const { return theme || locale || font_scale; }
};

// The theme items in menu order (by ThemeChoice value): catalog key and icon.
inline constexpr std::array<std::string_view, 3> THEME_NAME_KEYS = {
    "layout.theme.light", "layout.theme.dark", "layout.theme.system"};
inline constexpr std::array<IconId, 3> THEME_ICONS = {ThemeLight, ThemeDark, ThemeSystem};
inline constexpr std::array<theme::ThemeChoice, 3> THEME_CHOICES = {
    theme::ThemeChoice::Light, theme::ThemeChoice::Dark, theme::ThemeChoice::System};

// Each language named in itself, never translated.
std::string_view native_language_name(qn_i18n::Locale locale);

// "85%" .. "130%": the step times 100, rounded.
std::string font_scale_label(float step);
// Whether the step's button shows selected: the scale lies within 0.001 of it.
bool font_scale_selected(float scale, float step);

// How a menu button shows: the glyph and the name, or, where there is no room for the name, the
// glyph alone with the name as hover text.
enum class MenuFace : std::uint8_t { Labelled, GlyphOnly };

// The faces of the two menu buttons (with their fixed ids), also for measuring them.
std::string theme_button_label(const qn_i18n::Catalog& catalog, theme::ThemeChoice current,
                               MenuFace face = MenuFace::Labelled);
std::string language_button_label(qn_i18n::Locale current, MenuFace face = MenuFace::Labelled);

// The theme's icon and translated name; a click opens the theme items under it.
void theme_menu_button(const qn_i18n::Catalog& catalog, theme::ThemeChoice current,
                       AppearanceRequest& request, MenuFace face = MenuFace::Labelled);
// Light, Dark, System, the current one selected.
void theme_menu_items(const qn_i18n::Catalog& catalog, theme::ThemeChoice current,
                      AppearanceRequest& request);
// The globe glyph and the current language's own name; a click opens the language list.
void language_menu_button(gui::Gui& gui, qn_i18n::Locale current, AppearanceRequest& request,
                          MenuFace face = MenuFace::Labelled);
// The three languages in catalog order, the current one selected.
void language_menu(gui::Gui& gui, qn_i18n::Locale current, AppearanceRequest& request);
// The four zoom steps on one row, the current one selected.
void font_size_menu_items(float current_scale, AppearanceRequest& request);

} // namespace qn_app::ui
