#include "shell/page_bodies.hpp"

#include "app/app.hpp"
#include "pages/diff_page.hpp"
#include "pages/jsonpath_page.hpp"

#include <qn_platform/clipboard.hpp>

namespace qn_app::shell {
namespace {

// Stands in for the App's clipboard until the App owns one: every copy reports the clipboard
// as not supported rather than pretending to succeed.
qn_platform::Clipboard& clipboard_of(App& /*app*/) {
  static qn_platform::FakeClipboard unavailable = [] {
    qn_platform::FakeClipboard c;
    c.fail_with(qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::NotSupported, {}});
    return c;
  }();
  return unavailable; // CLIPBOARD: becomes `return app.clipboard;`
}

} // namespace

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

void diff_page(App& app, gui::Gui& gui, Tab& tab) {
  pages::TabPages& pages = app.pages.of(tab);
  pages::diff_page(gui, tab, pages.diff, pages, app.i18n, app.toasts, clipboard_of(app));
}

void jsonpath_page(App& app, gui::Gui& gui, Tab& tab) {
  pages::TabPages& pages = app.pages.of(tab);
  pages::jsonpath_page(gui, tab, pages.jsonpath, pages, app.i18n, app.toasts, clipboard_of(app));
}

void history_page(App& /*app*/, gui::Gui& /*gui*/) {}
void utilities_page(App& /*app*/, gui::Gui& /*gui*/) {}

} // namespace qn_app::shell
