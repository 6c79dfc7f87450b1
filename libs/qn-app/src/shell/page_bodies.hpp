#pragma once
// The bodies of the pages the dispatch draws with the application at hand. Those whose page is
// not built yet draw nothing.

#include "model/tab.hpp"
#include "runtime/gui.hpp"


namespace qn_app {
struct App;
}

namespace qn_app::shell {

// Home, inside the page's scroll area.
void home_header(App& app, gui::Gui& gui);
void diff_page(App& app, gui::Gui& gui, Tab& tab);
void jsonpath_page(App& app, gui::Gui& gui, Tab& tab);
void history_page(App& app, gui::Gui& gui);
// Inside the page's scroll area.
void utilities_page(App& app, gui::Gui& gui);

} // namespace qn_app::shell
