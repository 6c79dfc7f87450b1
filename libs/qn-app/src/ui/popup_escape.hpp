#pragma once
// Escape for the framework's popups: the framework closes a menu or a drop-down list on a click
// beside it, but leaves Escape to the widgets.

#include "runtime/gui.hpp"

namespace qn_app::ui {

// Escape closes the menu or drop-down list on top (not a modal window), as a click beside it
// would, and is used up; true when it closed one.
bool close_popup_on_escape(gui::Gui& gui);

} // namespace qn_app::ui
