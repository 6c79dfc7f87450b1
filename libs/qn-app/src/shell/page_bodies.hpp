#pragma once
// The bodies of the tool pages, drawn by the page dispatch around them. Those whose page is not
// built yet draw nothing.

#include "model/tab.hpp"
#include "runtime/gui.hpp"

#include <qn_convert/convert.hpp>
#include <string_view>

namespace qn_app {
struct App;
}

namespace qn_app::shell {

// Home, inside the page's scroll area.
void home_header(App& app, gui::Gui& gui);
// The rows of the two-pane tools (Parse, Minify, Editor, JSON5).
void tool_action_bar_row(App& app, gui::Gui& gui, Tab& tab, std::string_view description);
void result_view_switch(App& app, gui::Gui& gui, Tab& tab);
// The header row of Convert.
void tool_page_header(App& app, gui::Gui& gui, const Tab& tab, std::string_view description);
// The converter list; sets `convert_requested` when the user asks for a conversion.
void convert_panel(App& app, gui::Gui& gui, Tab& tab, bool& convert_requested);
// The options of the tab's converter.
void convert_options(App& app, gui::Gui& gui, Tab& tab, const qn_convert::ConverterSpec& spec);
// The input and result panes.
void two_pane(App& app, gui::Gui& gui, Tab& tab);
void diff_page(App& app, gui::Gui& gui, Tab& tab);
void jsonpath_page(App& app, gui::Gui& gui, Tab& tab);
void history_page(App& app, gui::Gui& gui);
// Inside the page's scroll area.
void utilities_page(App& app, gui::Gui& gui);

} // namespace qn_app::shell
