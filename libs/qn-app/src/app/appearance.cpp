// Zoom and the settings file. Kept small: the theme and language actions grow here.
#include "app/app.hpp"

#include <algorithm>

namespace qn_app {

namespace {

// The step `offset` places from the nearest one (ties to the lower), within the steps.
float zoom_step(float scale, int offset) {
  const auto& steps = theme::FONT_SCALE_STEPS;
  const float nearest = theme::snap_font_scale(scale);
  const auto at = std::find(steps.begin(), steps.end(), nearest) - steps.begin();
  const auto to = std::clamp<std::ptrdiff_t>(at + offset, 0, std::ssize(steps) - 1);
  return steps[static_cast<std::size_t>(to)];
}

} // namespace

void App::save_settings(gui::Gui& gui) {
  if (auto saved = qn_platform::config::save_settings(settings); !saved) {
    toasts.push(gui, ui::ToastKind::Error, saved.error().display());
  }
}

void App::zoom_in(gui::Gui& gui) {
  font_scale = settings.font_scale = zoom_step(font_scale, 1);
  theme::apply(gui, theme, font_scale);
  save_settings(gui);
}

void App::zoom_out(gui::Gui& gui) {
  font_scale = settings.font_scale = zoom_step(font_scale, -1);
  theme::apply(gui, theme, font_scale);
  save_settings(gui);
}

void App::zoom_reset(gui::Gui& gui) {
  font_scale = settings.font_scale = 1.0f;
  theme::apply(gui, theme, font_scale);
  save_settings(gui);
}

} // namespace qn_app
