// One headless frame of the application object with 100 tabs and nothing outstanding: the
// whole per-frame operation (shortcut, hand-over, drops, result pump, window size, layout,
// toasts) through the headless harness with the framework's fonts.

#include "app/app.hpp"
#include "runtime/harness.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void BM_AppFrame100Tabs(benchmark::State& state) {
  // The window state is written to a scratch folder, never to the user's.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("qn-shell-bench-" + std::to_string(::getpid()));
  ::setenv("XDG_DATA_HOME", (scratch / "roaming").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (scratch / "local").c_str(), 1);

  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  qn_platform::config::Settings settings;
  settings.history.enabled = false;
  std::unique_ptr<qn_app::App> app = qn_app::App::build(
      qn_i18n::Catalog::load(), settings, qn_platform::config::WindowState{}, clipboard,
      harness.now(), 1);
  for (int i = 1; i < 100; ++i) {
    const auto kind = qn_app::ToolKind::ALL[static_cast<std::size_t>(i) % qn_app::ToolKind::COUNT];
    app->tabs.new_tab(kind, "tab " + std::to_string(i), qn_core::IndentStyle::TwoSpaces, false);
  }
  app->tabs.active = 1; // a Parse tab
  auto frame = [&](qn_app::gui::Gui& gui) { app->ui(gui); };
  harness.frame(frame);
  harness.frame(frame);
  for (auto _ : state) {
    harness.advance(std::chrono::milliseconds(16));
    harness.frame(frame);
  }
  app.reset();
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
}
BENCHMARK(BM_AppFrame100Tabs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
