#pragma once
// Colours, fonts and text drawing shared by the editor's widgets.

#include "runtime/gui.hpp"
#include "theme/theme.hpp"
#include "ui/toast.hpp"
#include "ui/wrap_layout.hpp"

#include <cstdint>
#include <imgui.h>
#include <string>
#include <string_view>

namespace qn_app::editor {

// Colours of the views.
inline constexpr ui::Rgb LINE_NUMBER_DARK{166, 173, 184};
inline constexpr ui::Rgb LINE_NUMBER_LIGHT{94, 102, 115};
inline constexpr ui::Rgb ERROR_DARK{240, 107, 99};
inline constexpr ui::Rgb ERROR_LIGHT{213, 73, 65};

ImU32 color(ui::Rgb c);
// The font of a text style, or the current one when the style has none.
ImFont* style_font(gui::Gui& gui, theme::TextStyle style);
// The error and line-number colours of the theme in use.
ImU32 error_color(const gui::Gui& gui);
ImU32 line_number_color(const gui::Gui& gui);
// The theme's strongest text colour (headings of sections and groups): white on dark, black
// on light.
ImU32 strong_text_color(const gui::Gui& gui);

// Draws text[begin, end) at (x, y) and returns the x after it. Tabs and carriage returns are
// not drawn (a tab advances like TAB_SPACES spaces, a carriage return not at all).
float draw_run(ImDrawList* dl, ImFont* font, float x, float y, ImU32 col, std::string_view text,
               std::uint64_t begin, std::uint64_t end, const ui::GlyphAdvances& adv);

// A text in the small style.
void small_label(gui::Gui& gui, std::string_view text);
// A text in the dimmed colour, drawn as written.
void weak_label(std::string_view text);
// A text in the error colour of the theme in use, wrapped at the region's edge: a notice that
// stands in place of a view.
void error_label(const gui::Gui& gui, std::string_view text);
// A text in the theme's strongest text colour, drawn as written: the framework has no bold
// face, so "strong" labels stand out by colour.
void strong_label(const gui::Gui& gui, std::string_view text);
// "text###id": a label shown as written, its widget id fixed.
std::string labelled(std::string_view text, std::string_view id);

} // namespace qn_app::editor
