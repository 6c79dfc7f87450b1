// Theme, zoom and language: each change is applied at once and saved.
#include "app/app.hpp"

#include <qn_platform/config.hpp>

namespace qn_app {

void App::zoom_in(gui::Gui& gui) {
  set_font_scale(theme::next_font_scale(font_scale), gui);
}

void App::zoom_out(gui::Gui& gui) {
  set_font_scale(theme::previous_font_scale(font_scale), gui);
}

void App::zoom_reset(gui::Gui& gui) {
  set_font_scale(1.0f, gui);
}

void App::set_font_scale(float scale, gui::Gui& gui) {
  font_scale = theme::snap_font_scale(scale);
  settings.font_scale = font_scale;
  theme::apply(gui, theme, font_scale);
  save_settings(gui);
}

void App::set_theme(theme::ThemeChoice choice, gui::Gui& gui) {
  theme = choice;
  settings.theme = std::string(theme::theme_choice_text(choice));
  theme::apply(gui, theme, font_scale);
  save_settings(gui);
}

void App::set_locale(qn_i18n::Locale locale, gui::Gui& gui) {
  i18n.locale = locale;
  settings.locale = std::string(locale.tag());
  for (Tab& tab : tabs.tabs) {
    // A path-less tab with a title of its own (a restored history record) goes back to its
    // tool's title too.
    if (!tab.path) {
      tab.title = i18n.tr(tab.tool.title_key());
    }
  }
  save_settings(gui);
  gui.request_repaint();
}

void App::save_settings(gui::Gui& gui) {
  if (auto saved = qn_platform::config::save_settings(settings); !saved) {
    toasts.push(gui, ui::ToastKind::Error, saved.error().display());
  }
}

} // namespace qn_app
