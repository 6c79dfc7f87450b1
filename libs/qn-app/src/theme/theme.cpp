#include "theme/theme.hpp"

#include "runtime/gui.hpp"
#include "theme/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace qn_app::theme {

float text_style_size(TextStyle style, float scale) {
  const float s = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
  return std::max(TEXT_STYLE_BASE_SIZES[static_cast<std::size_t>(style)].size * s, 1.0f);
}

ThemeChoice theme_choice_from_text(std::string_view text) {
  if (text == "light") {
    return ThemeChoice::Light;
  }
  if (text == "dark") {
    return ThemeChoice::Dark;
  }
  return ThemeChoice::System;
}

std::string_view theme_choice_text(ThemeChoice choice) {
  switch (choice) {
  case ThemeChoice::Light:
    return "light";
  case ThemeChoice::Dark:
    return "dark";
  case ThemeChoice::System:
    break;
  }
  return "system";
}

float snap_font_scale(float scale) {
  if (!std::isfinite(scale) || scale <= 0.0f) {
    return 1.0f;
  }
  // Beyond the ends the end step is nearest. Far out the distances to the steps round to one
  // float and would compare equal, so the loop below never sees such values.
  if (scale >= FONT_SCALE_STEPS.back()) {
    return FONT_SCALE_STEPS.back();
  }
  if (scale <= FONT_SCALE_STEPS.front()) {
    return FONT_SCALE_STEPS.front();
  }
  float best = FONT_SCALE_STEPS.front();
  for (float step : FONT_SCALE_STEPS) {
    // Clearly nearer only: a value halfway between two steps (up to float rounding of the
    // written number) keeps the lower step.
    if (std::fabs(step - scale) < std::fabs(best - scale) - 1e-6f) {
      best = step;
    }
  }
  return best;
}

namespace {

// Index of the step within 0.001 of `scale`, if any.
std::optional<std::size_t> step_index(float scale) {
  for (std::size_t i = 0; i < FONT_SCALE_STEPS.size(); ++i) {
    if (std::fabs(scale - FONT_SCALE_STEPS[i]) < 0.001f) {
      return i;
    }
  }
  return std::nullopt;
}

std::size_t nearest_index(float scale) {
  const float nearest = snap_font_scale(scale);
  return static_cast<std::size_t>(
      std::find(FONT_SCALE_STEPS.begin(), FONT_SCALE_STEPS.end(), nearest) -
      FONT_SCALE_STEPS.begin());
}

constexpr std::size_t LAST_STEP = FONT_SCALE_STEPS.size() - 1;

// One step up or down from the step at `scale`, or else from the nearest one; an end stays.
float step_from(float scale, bool up) {
  const std::size_t i = step_index(scale).value_or(nearest_index(scale));
  float v = scale;
  if (i != (up ? LAST_STEP : 0)) {
    v = FONT_SCALE_STEPS[up ? i + 1 : i - 1];
  }
  return snap_font_scale(v);
}

} // namespace

float next_font_scale(float scale) {
  return step_from(scale, true);
}

float previous_font_scale(float scale) {
  return step_from(scale, false);
}

bool resolves_dark(ThemeChoice preference, SystemTheme system) {
  switch (preference) {
  case ThemeChoice::Light:
    return false;
  case ThemeChoice::Dark:
    return true;
  case ThemeChoice::System:
    break;
  }
  return system == SystemTheme::Dark;
}

namespace {

struct Rgb {
  int r, g, b;
};

// The extreme background of the two palettes (text edit background).
constexpr Rgb TEXT_EDIT_LIGHT{255, 255, 255};
constexpr Rgb TEXT_EDIT_DARK{24, 25, 28};

ImVec4 to_vec4(Rgb c) {
  return ImVec4(static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f,
                static_cast<float>(c.b) / 255.0f, 1.0f);
}

// One element of the palette, its light and dark colours and the framework colours it sets.
struct PaletteElement {
  Rgb light;
  Rgb dark;
  std::initializer_list<ImGuiCol> targets;
};

// The sixteen elements laid over the framework's default visuals (all opaque):
//
//   element                                   | light         | dark          | ImGuiCol_*
//   ------------------------------------------+---------------+---------------+------------------
//   text colour (all text)                    | (31,35,41)    | (231,233,236) | Text
//   fill of non-interactive widgets           | (245,247,250) | (34,35,39)    | MenuBarBg, TitleBg,
//                                             |               |               | TableHeaderBg
//   stroke of non-interactive widgets         | (220,220,220) | (58,61,68)    | Separator,
//                                             |               |               | TableBorderStrong,
//                                             |               |               | TableBorderLight
//   fill of inactive widgets                  | (245,247,250) | (34,35,39)    | FrameBg, Button, Tab
//   stroke of inactive widgets                | (220,220,220) | (58,61,68)    | Border
//   fill of hovered widgets                   | (238,241,245) | (43,45,49)    | FrameBgHovered,
//                                             |               |               | ButtonHovered,
//                                             |               |               | HeaderHovered,
//                                             |               |               | TabHovered
//   stroke of hovered widgets                 | (0,82,217)    | (75,135,255)  | SeparatorHovered,
//                                             |               |               | ResizeGripHovered
//   fill of active (pressed) widgets          | (238,241,245) | (43,45,49)    | FrameBgActive,
//                                             |               |               | ButtonActive,
//                                             |               |               | HeaderActive,
//                                             |               |               | TabActive,
//                                             |               |               | TitleBgActive
//   stroke of active widgets                  | (0,82,217)    | (75,135,255)  | SeparatorActive,
//                                             |               |               | ResizeGripActive,
//                                             |               |               | DragDropTarget
//   selection background                      | (0,82,217)    | (75,135,255)  | TextSelectedBg,
//                                             |               |               | Header
//   selection stroke                          | (255,255,255) | (255,255,255) | NavWindowingHighlight
//   hyperlink colour                          | (0,82,217)    | (75,135,255)  | CheckMark,
//                                             |               |               | SliderGrab,
//                                             |               |               | SliderGrabActive,
//                                             |               |               | NavHighlight
//   faint background (striped rows)           | (245,247,250) | (34,35,39)    | TableRowBgAlt
//   extreme background (text edit background)| (255,255,255) | (24,25,28)    | ScrollbarBg
//   window fill                               | (255,255,255) | (24,25,28)    | WindowBg, PopupBg
//   panel fill                                | (255,255,255) | (24,25,28)    | ChildBg
//
// The framework draws one border colour for all frames, so the inactive stroke gives it and
// the hovered and active strokes colour what has its own hover and active colours.
const PaletteElement PALETTE[] = {
    {{31, 35, 41}, {231, 233, 236}, {ImGuiCol_Text}},
    {{245, 247, 250}, {34, 35, 39}, {ImGuiCol_MenuBarBg, ImGuiCol_TitleBg, ImGuiCol_TableHeaderBg}},
    {{220, 220, 220},
     {58, 61, 68},
     {ImGuiCol_Separator, ImGuiCol_TableBorderStrong, ImGuiCol_TableBorderLight}},
    {{245, 247, 250}, {34, 35, 39}, {ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_Tab}},
    {{220, 220, 220}, {58, 61, 68}, {ImGuiCol_Border}},
    {{238, 241, 245},
     {43, 45, 49},
     {ImGuiCol_FrameBgHovered, ImGuiCol_ButtonHovered, ImGuiCol_HeaderHovered,
      ImGuiCol_TabHovered}},
    {{0, 82, 217}, {75, 135, 255}, {ImGuiCol_SeparatorHovered, ImGuiCol_ResizeGripHovered}},
    {{238, 241, 245},
     {43, 45, 49},
     {ImGuiCol_FrameBgActive, ImGuiCol_ButtonActive, ImGuiCol_HeaderActive, ImGuiCol_TabActive,
      ImGuiCol_TitleBgActive}},
    {{0, 82, 217},
     {75, 135, 255},
     {ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive, ImGuiCol_DragDropTarget}},
    {{0, 82, 217}, {75, 135, 255}, {ImGuiCol_TextSelectedBg, ImGuiCol_Header}},
    {{255, 255, 255}, {255, 255, 255}, {ImGuiCol_NavWindowingHighlight}},
    {{0, 82, 217},
     {75, 135, 255},
     {ImGuiCol_CheckMark, ImGuiCol_SliderGrab, ImGuiCol_SliderGrabActive, ImGuiCol_NavHighlight}},
    {{245, 247, 250}, {34, 35, 39}, {ImGuiCol_TableRowBgAlt}},
    {TEXT_EDIT_LIGHT, TEXT_EDIT_DARK, {ImGuiCol_ScrollbarBg}},
    {{255, 255, 255}, {24, 25, 28}, {ImGuiCol_WindowBg, ImGuiCol_PopupBg}},
    {{255, 255, 255}, {24, 25, 28}, {ImGuiCol_ChildBg}},
};

// Width of every stroke, in points.
constexpr float STROKE_WIDTH = 1.0f;

ImGuiStyle palette_style(bool dark) {
  ImGuiStyle style; // the framework's default sizes
  if (dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  for (const PaletteElement& e : PALETTE) {
    const ImVec4 colour = to_vec4(dark ? e.dark : e.light);
    for (ImGuiCol target : e.targets) {
      style.Colors[target] = colour;
    }
  }
  style.FrameBorderSize = STROKE_WIDTH;
  style.WindowBorderSize = STROKE_WIDTH;
  style.ChildBorderSize = STROKE_WIDTH;
  style.PopupBorderSize = STROKE_WIDTH;
  return style;
}

} // namespace

ImVec4 text_edit_background(bool dark) {
  return to_vec4(dark ? TEXT_EDIT_DARK : TEXT_EDIT_LIGHT);
}

ImVec4 field_outline(const gui::Gui& gui, FieldOutline state) {
  // The installed palette, not the live style: the item hooks lend its border colour to
  // whichever item the pointer is on.
  const Visuals& visuals = gui.visuals();
  const ImGuiStyle& style = !visuals.applied      ? ImGui::GetStyle()
                            : visuals.dark_in_use ? visuals.dark
                                                  : visuals.light;
  switch (state) {
  case FieldOutline::Idle:
    break;
  case FieldOutline::Hovered:
    return style.Colors[ImGuiCol_SeparatorHovered];
  case FieldOutline::Focused:
    return style.Colors[ImGuiCol_SeparatorActive];
  }
  return style.Colors[ImGuiCol_Border];
}

ImGuiStyle light_style() {
  return palette_style(false);
}

ImGuiStyle dark_style() {
  return palette_style(true);
}

void apply(gui::Gui& gui, ThemeChoice choice, float scale) {
  Visuals& visuals = gui.visuals();
  visuals.preference = choice;
  // Built anew each time: nothing changed on either style earlier survives.
  visuals.light = light_style();
  visuals.dark = dark_style();
  visuals.applied = true;
  gui.resolve_theme();
  // The text styles are the atlas's fonts, one per style size.
  gui.fonts().set_scale(std::isfinite(scale) && scale > 0.0f ? scale : 1.0f);
  gui.request_repaint();
}

bool dark_in_use(const gui::Gui& gui) {
  return gui.visuals().dark_in_use;
}

} // namespace qn_app::theme
