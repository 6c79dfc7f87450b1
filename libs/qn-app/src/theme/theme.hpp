#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qn_app::gui {
class Gui;
}

namespace qn_app::theme {

// Light, dark, or whatever the system prefers.
enum class ThemeChoice : std::uint8_t { Light = 0, Dark = 1, System = 2 };

// The choice a settings text names: exactly "light" or "dark", anything else System.
ThemeChoice theme_choice_from_text(std::string_view text);

// The zoom step nearest to `scale` (the lower of two equally near ones); 1.0 for a value that
// is not a positive finite number.
float snap_font_scale(float scale);

// Lays the theme and the zoom over the framework's style. The framework's default style
// stands for now.
void apply(gui::Gui& gui, ThemeChoice choice, float scale);

// The four zoom steps of the interface, smallest first.
inline constexpr std::array<float, 4> FONT_SCALE_STEPS = {0.85f, 1.0f, 1.15f, 1.3f};

// The five text styles in the order their sizes are applied.
enum class TextStyle : std::uint8_t { Heading = 0, Body = 1, Small = 2, Button = 3, Monospace = 4 };
inline constexpr std::size_t TEXT_STYLE_COUNT = 5;

struct TextStyleBase {
  TextStyle style;
  float size; // points at zoom 1.0
};

inline constexpr std::array<TextStyleBase, TEXT_STYLE_COUNT> TEXT_STYLE_BASE_SIZES = {{
    {TextStyle::Heading, 24.0f},
    {TextStyle::Body, 14.0f},
    {TextStyle::Small, 10.0f},
    {TextStyle::Button, 14.0f},
    {TextStyle::Monospace, 14.0f},
}};

// The size of a style at a zoom: max(base × scale, 1.0); a scale that is not a positive
// finite number counts as 1.0.
float text_style_size(TextStyle style, float scale);

} // namespace qn_app::theme
