#include "shell/areas.hpp"

namespace qn_app::shell {

void top_bar(App& /*app*/, gui::Gui& /*gui*/, float /*width*/) {}
void shortcuts_window(App& /*app*/, gui::Gui& /*gui*/) {}
void settings_window(App& /*app*/, gui::Gui& /*gui*/) {}
void about_window(App& /*app*/, gui::Gui& /*gui*/) {}

} // namespace qn_app::shell
