// Headless frames of the whole application with many tabs, a tool search text and a status
// bar showing a parse error: the sidebar, the tab strip and the status bar must not grow with
// a tab's text, and stay cheap with thousands of tabs or a huge search text.

#include "app/app.hpp"
#include "runtime/harness.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <qn_core/parse.hpp>
#include <string>
#include <unistd.h>

namespace {

struct Scene {
  std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("qn-sidebar-bench-" + std::to_string(::getpid()));
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<qn_app::App> app;

  // `tabs` Parse tabs titled with `title_bytes` bytes; the first holds `text_bytes` of text
  // with a trailing comma and is active.
  Scene(int tabs, std::size_t title_bytes, std::size_t text_bytes, std::string search) {
    // The window state is written to a scratch folder, never to the user's.
    ::setenv("XDG_DATA_HOME", (scratch / "roaming").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch / "local").c_str(), 1);
    qn_platform::config::Settings settings;
    settings.history.enabled = false;
    app = qn_app::App::build(qn_i18n::Catalog::load(), settings,
                             qn_platform::config::WindowState{}, clipboard, harness.now(), 1);
    for (int i = 1; i < tabs; ++i) {
      std::string title = "tab " + std::to_string(i);
      title.resize(std::max(title.size(), title_bytes), 'x');
      app->tabs.new_tab(qn_app::ToolKind::Parse, std::move(title), qn_core::IndentStyle::TwoSpaces,
                        false);
    }
    std::string text = "[1,";
    text.resize(std::max<std::size_t>(text_bytes, 4) - 1, ' ');
    text += "]";
    qn_app::Tab& first = app->tabs.tabs[0];
    first.set_content(text, harness.now());
    first.store_validation(std::nullopt, qn_core::parse::parse_json(text, false, false).error());
    first.modified = true;
    app->tabs.active = 0;
    app->tool_search = std::move(search);
    frame();
    frame();
  }
  ~Scene() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }
  void frame() {
    harness.frame([&](qn_app::gui::Gui& gui) { app->ui(gui); });
  }
};

void run(benchmark::State& state, Scene& scene) {
  for (auto _ : state) {
    scene.harness.advance(std::chrono::milliseconds(16));
    scene.frame();
  }
}

// 500 tabs, a search text, the status bar of a tab with a parse error; the tab's text 1 KB or
// 1 MB (the frame must not depend on it).
void BM_Frame500Tabs(benchmark::State& state) {
  Scene scene(500, 0, static_cast<std::size_t>(state.range(0)), "  JSON ");
  run(state, scene);
}
BENCHMARK(BM_Frame500Tabs)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// 10,000 tabs with titles of 64 KB.
void BM_Frame10000LongTitles(benchmark::State& state) {
  Scene scene(10'000, 64 * 1024, 1024, "");
  run(state, scene);
}
BENCHMARK(BM_Frame10000LongTitles)->Unit(benchmark::kMicrosecond);

// A search text of 100 KB: letters, or combining marks after capital sigmas.
void BM_FrameHugeSearch(benchmark::State& state) {
  std::string search;
  while (search.size() < 100 * 1024) {
    search += state.range(0) == 0 ? "Converter " : "\xCE\xA3\xCC\x81\xCC\x81\xCC\x81";
  }
  Scene scene(3, 0, 1024, search);
  run(state, scene);
}
BENCHMARK(BM_FrameHugeSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
