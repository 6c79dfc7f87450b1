/*
 * Draws the diff, JSONPath, history and utilities pages. Each body hands its page's own drawing
 * function the tab's page state, the catalog, the toasts and the clipboard from the application.
 * The history page instead gets an adapter whose overrides pass reload, restore, delete and clear
 * straight to the application with the current gui.
 */
#include "shell/page_bodies.hpp"

#include "app/app.hpp"
#include "pages/diff_page.hpp"
#include "pages/history_page.hpp"
#include "pages/jsonpath_page.hpp"
#include "pages/utilities.hpp"

namespace qn_app::shell {

void diff_page(App& app, gui::Gui& gui, Tab& tab) {
  // The diff page receives both its own part and the whole per-tab page set.
  pages::TabPages& pages = app.pages.of(tab);
  pages::diff_page(gui, tab, pages.diff, pages, app.i18n, app.toasts, app.clipboard);
}

void jsonpath_page(App& app, gui::Gui& gui, Tab& tab) {
  pages::TabPages& pages = app.pages.of(tab);
  pages::jsonpath_page(gui, tab, pages.jsonpath, pages, app.i18n, app.toasts, app.clipboard);
}

void history_page(App& app, gui::Gui& gui) {
  // The page's requests go straight to the application's history actions.
  struct Actions final : pages::history::Actions {
    App& app;
    gui::Gui& gui;
    Actions(App& a, gui::Gui& g) : app(a), gui(g) {}
    void reload() override { app.reload_history(gui); }
    void restore(qn_platform::HistoryEntry entry) override {
      app.restore_history_entry(std::move(entry), gui);
    }
    void delete_entry(std::int64_t id) override { app.delete_history_entry(id, gui); }
    void clear() override { app.clear_history(gui); }
  } actions(app, gui);
  // `actions` lives on this stack frame and holds references, so it stays valid only during this
  // call.
  pages::history::show(gui, app.history_page, app.i18n, actions);
}

void utilities_page(App& app, gui::Gui& gui) {
  pages::utilities::show(gui, app.utilities, app.i18n, app.toasts, app.clipboard);
}

} // namespace qn_app::shell
