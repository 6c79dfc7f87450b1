#include "shell/areas.hpp"

namespace qn_app::shell {

void tab_strip(App& /*app*/, gui::Gui& /*gui*/) {}
void status_bar(App& /*app*/, gui::Gui& /*gui*/) {}
void sidebar(App& /*app*/, gui::Gui& /*gui*/) {}

} // namespace qn_app::shell
