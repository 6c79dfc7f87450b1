// The whole application in a window of a given width (below the program's own minimum when
// asked): a document with a trailing comma at line 3 opened from a file, and a second tab with
// text typed into it and not saved. For the smoke test's screenshots of the sidebar, the tab
// strip and the status bar. Usage: qn_sidebar_sheet <document> <width>
#include "app/app.hpp"
#include "runtime/runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <qn_platform/clipboard.hpp>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: qn_sidebar_sheet <document> <width>\n", stderr);
    return 2;
  }
  const std::filesystem::path document = argv[1];
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest sidebar sheet";
  options.inner_size = {std::atoi(argv[2]), 800};
  options.min_inner_size = {400, 400};
  auto result = qn_app::runner::run_native(
      "Quillnest", options, [&](qn_app::gui::Gui& gui, qn_platform::Clipboard& clipboard) {
        std::unique_ptr<qn_app::App> app = qn_app::App::create(gui, clipboard);
        app->open_path(document, gui);
        app->execute(qn_app::commands::Command::NewTab, gui);
        qn_app::Tab& typed = *app->tabs.active_tab();
        typed.set_content("{\"typed\": [1, 2, 3]}", gui.now());
        typed.mark_edited(gui.now());
        app->tabs.active = 0;
        return app;
      });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
