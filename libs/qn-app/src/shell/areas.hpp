#pragma once
// The contents of the window's areas and floating windows, each drawn into the current
// framework window by the layout (top_bar.cpp, tab_strip.cpp, status_bar.cpp, sidebar.cpp,
// windows.cpp).

#include "runtime/gui.hpp"

namespace qn_app {
struct App;
}

namespace qn_app::shell {

// Inside the top bar's row; `width` is the window's root width.
void top_bar(App& app, gui::Gui& gui, float width);
void tab_strip(App& app, gui::Gui& gui);
void status_bar(App& app, gui::Gui& gui);
// Inside the sidebar's scroll area.
void sidebar(App& app, gui::Gui& gui);
void shortcuts_window(App& app, gui::Gui& gui);
void settings_window(App& app, gui::Gui& gui);
void about_window(App& app, gui::Gui& gui);

} // namespace qn_app::shell
