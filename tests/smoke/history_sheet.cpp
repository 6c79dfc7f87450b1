// A window that shows a History tab over a store holding the records of two formatted
// documents, for the smoke test's screenshot. The store lives in the user's folders, which the
// smoke script points into its artefact folder. Usage: qn_history_sheet
#include "app/app.hpp"
#include "runtime/runner.hpp"
#include "theme/fonts.hpp"
#include "theme/theme.hpp"

#include <cstdio>
#include <memory>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/history.hpp>

namespace {

class HistorySheet final : public qn_app::runner::Application {
public:
  HistorySheet(qn_app::gui::Gui& gui, qn_platform::Clipboard& clipboard) {
    qn_app::theme::fonts::install(gui.fonts());
    qn_app::theme::apply(gui, qn_app::theme::ThemeChoice::Dark, 1.0f);
    qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
    catalog.locale = qn_i18n::Locale::EnUs;
    qn_platform::config::Settings settings;
    settings.history.enabled = true;
    app_ = qn_app::App::build(std::move(catalog), settings, {}, clipboard, gui.now(), 2);
    // The records two Format runs leave behind.
    if (qn_platform::HistoryStore* store = app_->history.store()) {
      (void)store->clear();
      (void)store->insert("parse", "orders.json", R"({"orders":[{"id":1,"total":9.5}]})", 500);
      (void)store->insert("parse", "users.json",
                          R"({"users":[{"name":"Ada","roles":["admin","dev"]}]})", 500);
    }
    app_->history_page.rows.clear();
    app_->tabs.new_tab(qn_app::ToolKind::History, app_->i18n.tr("titles.history"),
                       qn_core::IndentStyle::TwoSpaces, false);
    // The page loads on its first visit only while nothing tried the store: load it here.
    first_ = true;
  }
  void update(qn_app::gui::Gui& gui) override {
    if (first_) {
      app_->reload_history(gui);
      first_ = false;
    }
    app_->ui(gui);
  }

private:
  std::unique_ptr<qn_app::App> app_;
  bool first_ = false;
};

} // namespace

int main() {
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest history sheet";
  options.inner_size = {1200, 700};
  auto result = qn_app::runner::run_native("Quillnest", options, [&](qn_app::gui::Gui& gui, qn_platform::Clipboard& clipboard) {
    return std::make_unique<HistorySheet>(gui, clipboard);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
