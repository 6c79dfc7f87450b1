// The top bar's costs in the headless harness: a whole application frame with the recent-files
// popup open over a long list (a hand-edited settings file) and the settings, about and
// shortcuts windows open; and a language switch with many path-less tabs, which re-translates
// their titles and writes the settings.

#include "app/app.hpp"
#include "runtime/harness.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The user's folders in a scratch folder for the life of a benchmark.
class Scratch {
public:
  // Builds a root in the system temp folder whose name ends with the process id, so two runs of
  // the same benchmark at once get separate folders. It then points XDG_DATA_HOME and
  // XDG_CACHE_HOME at its roaming and local subfolders, overwriting any values already set.
  explicit Scratch(const char* name)
      : root_(std::filesystem::temp_directory_path() /
              (std::string(name) + "-" + std::to_string(::getpid()))) {
    ::setenv("XDG_DATA_HOME", (root_ / "roaming").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "local").c_str(), 1);
  }
  // Removes the whole root through the error_code overload, so a failed removal is ignored instead
  // of throwing from a destructor.
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Copying is deleted so that a single object owns the folder and removes it once.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

private:
  std::filesystem::path root_;
};

// Builds the application with the catalog set to US English and history off, so each benchmark
// starts from the same language and records nothing.
std::unique_ptr<qn_app::App> english_app(qn_app::harness::Harness& harness,
                                         qn_platform::Clipboard& clipboard) {
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  catalog.locale = qn_i18n::Locale::EnUs;
  qn_platform::config::Settings settings;
  settings.history.enabled = false;
  return qn_app::App::build(std::move(catalog), settings, qn_platform::config::WindowState{},
                            clipboard, harness.now(), 1);
}

// Each iteration is one whole application frame, 16 ms after the last. The recent-files list holds
// state.range(0) entries, and the settings, about and shortcuts windows are open.
void BM_TopBarFrameWithRecentPopupAndWindows(benchmark::State& state) {
  const Scratch scratch("qn-top-bar-bench");
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  auto app = english_app(harness, clipboard);
  const auto entries = static_cast<std::size_t>(state.range(0));
  for (std::size_t i = 0; i < entries; ++i) {
    app->settings.recent_files.push_back("/home/user/documents/project-" + std::to_string(i) +
                                         "/settings-" + std::to_string(i) + ".json");
  }
  app->settings_open = app->about_open = app->shortcuts_open = true;
  auto frame = [&](qn_app::gui::Gui& gui) { app->ui(gui); };
  // The first two frames lay out the top bar so that the click below can find the combo.
  harness.frame(frame);
  harness.frame(frame);
  if (!harness.click("##qn-recent-files", frame)) {
    state.SkipWithError("no recent-files combo");
    return;
  }
  // The popup opened by the click is drawn in this frame; finding one of its entries shows that it
  // is open.
  harness.frame(frame);
  if (!harness.find("##qn-recent-entry")) {
    state.SkipWithError("the recent-files popup did not open");
    return;
  }
  for (auto _ : state) {
    harness.advance(std::chrono::milliseconds(16));
    harness.frame(frame);
  }
  app.reset();
}
BENCHMARK(BM_TopBarFrameWithRecentPopupAndWindows)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void BM_LanguageSwitch500Tabs(benchmark::State& state) {
  const Scratch scratch("qn-language-bench");
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  auto app = english_app(harness, clipboard);
  // Adds 499 tabs whose kinds cycle through ToolKind::ALL by i modulo COUNT.
  for (int i = 1; i < 500; ++i) {
    const auto kind = qn_app::ToolKind::ALL[static_cast<std::size_t>(i) % qn_app::ToolKind::COUNT];
    app->tabs.new_tab(kind, "tab", qn_core::IndentStyle::TwoSpaces, false);
  }
  const qn_i18n::Locale locales[] = {qn_i18n::Locale::ZhTw, qn_i18n::Locale::EnUs};
  std::size_t next = 0;
  for (auto _ : state) {
    harness.frame([&](qn_app::gui::Gui& gui) { app->set_locale(locales[next], gui); });
    // Toggles between 0 and 1, so every iteration switches to the other locale and never sets the
    // one already in use.
    next ^= 1;
  }
  app.reset();
}
BENCHMARK(BM_LanguageSwitch500Tabs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
