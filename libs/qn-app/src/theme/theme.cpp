#include "theme/theme.hpp"

#include <algorithm>
#include <cmath>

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

float snap_font_scale(float scale) {
  if (!std::isfinite(scale) || scale <= 0.0f) {
    return 1.0f;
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

void apply(gui::Gui& /*gui*/, ThemeChoice /*choice*/, float /*scale*/) {}

} // namespace qn_app::theme
