#include "shell/page_bodies.hpp"

namespace qn_app::shell {

void home_header(App& /*app*/, gui::Gui& /*gui*/) {}
void tool_action_bar_row(App& /*app*/, gui::Gui& /*gui*/, Tab& /*tab*/,
                         std::string_view /*description*/) {}
void result_view_switch(App& /*app*/, gui::Gui& /*gui*/, Tab& /*tab*/) {}
void tool_page_header(App& /*app*/, gui::Gui& /*gui*/, const Tab& /*tab*/,
                      std::string_view /*description*/) {}
void convert_panel(App& /*app*/, gui::Gui& /*gui*/, Tab& /*tab*/, bool& /*convert_requested*/) {}
void convert_options(App& /*app*/, gui::Gui& /*gui*/, Tab& /*tab*/,
                     const qn_convert::ConverterSpec& /*spec*/) {}
void two_pane(App& /*app*/, gui::Gui& /*gui*/, Tab& /*tab*/) {}
void diff_page(App& /*app*/, gui::Gui& /*gui*/, Tab& /*tab*/) {}
void jsonpath_page(App& /*app*/, gui::Gui& /*gui*/, Tab& /*tab*/) {}
void history_page(App& /*app*/, gui::Gui& /*gui*/) {}
void utilities_page(App& /*app*/, gui::Gui& /*gui*/) {}

} // namespace qn_app::shell
