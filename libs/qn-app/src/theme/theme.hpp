#pragma once

#include <array>
#include <cstdint>
#include <imgui.h>
#include <string_view>

namespace qn_app::gui {
class Gui;
}

namespace qn_app::theme {

// Light, dark, or whatever the system prefers.
enum class ThemeChoice : std::uint8_t { Light = 0, Dark = 1, System = 2 };

// The choice a settings text names: exactly "light" or "dark", anything else System.
ThemeChoice theme_choice_from_text(std::string_view text);
// The settings text of a choice: "light", "dark" or "system".
std::string_view theme_choice_text(ThemeChoice choice);

// The zoom step nearest to `scale` (the lower of two equally near ones); 1.0 for a value that
// is not a positive finite number.
float snap_font_scale(float scale);

// The zoom one step up or down from `scale`: from a step, the next (the last stays); from a
// value between steps, the step after (before) the nearest one, the value itself when the
// nearest is the last (first) step. The result is snapped.
float next_font_scale(float scale);
float previous_font_scale(float scale);

// The desktop's light or dark preference, as far as it is known.
enum class SystemTheme : std::uint8_t { Unknown = 0, Light = 1, Dark = 2 };

// Where the desktop's preference comes from. `current` answers at once, from the last thing
// the desktop said; a source that learns of a change wakes the window on its own.
class SystemThemeSource {
public:
  virtual ~SystemThemeSource() = default;
  virtual SystemTheme current() const = 0;
};

// Whether a preference shows the dark palette: Dark does, Light does not, System follows the
// desktop and is light while the desktop's preference is unknown.
bool resolves_dark(ThemeChoice preference, SystemTheme system);

// The two styles theme::apply lays out and the preference between them. Before every frame
// the driver resolves the theme in use and installs its style in the framework.
struct Visuals {
  bool applied = false; // until theme::apply runs, the framework's own style stands
  ThemeChoice preference = ThemeChoice::System;
  ImGuiStyle light;
  ImGuiStyle dark;
  bool dark_in_use = false;
};

// Text on a selection (the selection stroke of both palettes).
inline constexpr ImU32 SELECTED_TEXT = IM_COL32(255, 255, 255, 255);

// The palette's extreme background, which text fields and editors fill with.
ImVec4 text_edit_background(bool dark);

// The outline of a text field drawn by the program itself: the inactive stroke, or the accent
// stroke of a hovered or focused field, as the framework's own fields and buttons show them.
enum class FieldOutline : std::uint8_t { Idle, Hovered, Focused };
ImVec4 field_outline(const gui::Gui& gui, FieldOutline state);

// The framework's default light or dark style with the palette of that theme laid over it.
ImGuiStyle light_style();
ImGuiStyle dark_style();

// Sets the theme preference, installs both palettes and sizes the text styles for the zoom:
// the style in use follows from the next frame on, the fonts from the next atlas rebuild.
void apply(gui::Gui& gui, ThemeChoice choice, float scale);

// The one answer to "is the dark palette in use": every colour of our own that differs
// between the themes follows it.
bool dark_in_use(const gui::Gui& gui);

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
