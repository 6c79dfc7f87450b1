// Documents in and out of the application: opening a 60 MiB file into a tab (read, UTF-8 check,
// into the tab, recent files saved) and saving a 60 MiB text (temporary file, flush, rename), and
// the peak memory of the opening as a multiple of the file's size.

#include "app/app.hpp"
#include "bench_data.hpp"
#include "peak_memory.hpp"
#include "runtime/harness.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The user's folders and the documents in a scratch folder for the life of the program.
const fs::path& scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("qn-file-bench-" + std::to_string(::getpid()));
    fs::create_directories(d / "docs");
    ::setenv("XDG_DATA_HOME", (d / "roaming").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (d / "local").c_str(), 1);
    return d;
  }();
  return dir;
}

const fs::path& document_file() {
  static const fs::path path = [] {
    const fs::path p = scratch() / "docs/big.json";
    std::ofstream(p, std::ios::binary) << qn_bench::generated_document();
    return p;
  }();
  return path;
}

std::unique_ptr<qn_app::App> make_app(qn_platform::Clipboard& clipboard,
                                      const qn_app::harness::Harness& harness) {
  qn_platform::config::Settings settings;
  settings.history.enabled = false;
  return qn_app::App::build(qn_i18n::Catalog::load(), settings, {}, clipboard, harness.now(), 1);
}

// The untouched Parse tab takes the file each time.
void BM_OpenPath60MiB(benchmark::State& state) {
  const fs::path& file = document_file();
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  auto app = make_app(clipboard, harness);
  const std::string title = app->i18n.tr("titles.parse");
  for (auto _ : state) {
    state.PauseTiming();
    app->tabs = {};
    app->tabs.new_tab(qn_app::ToolKind::Parse, title, qn_core::IndentStyle::TwoSpaces, false);
    state.ResumeTiming();
    harness.frame([&](qn_app::gui::Gui& g) { app->open_path(file, g); });
    benchmark::DoNotOptimize(app->tabs.tabs.front().input.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
}
BENCHMARK(BM_OpenPath60MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_WriteDocument60MiB(benchmark::State& state) {
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  auto app = make_app(clipboard, harness);
  app->tabs.tabs.front().set_content(qn_bench::generated_document(), harness.now());
  const fs::path target = scratch() / "docs/saved.json";
  for (auto _ : state) {
    harness.frame([&](qn_app::gui::Gui& g) { app->write_document(target, g); });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(target)));
}
BENCHMARK(BM_WriteDocument60MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Peak memory while a 60 MiB file is opened into a tab, as a multiple of the file's size: the
// text is read once into the string the tab then holds.
void BM_OpenPath60MiBPeakMemory(benchmark::State& state) {
  const fs::path& file = document_file();
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  auto app = make_app(clipboard, harness);
  double peak = 0;
  for (auto _ : state) {
    peak = qn_bench::peak_memory_of(
        [&] { harness.frame([&](qn_app::gui::Gui& g) { app->open_path(file, g); }); });
  }
  state.counters["peak_MiB"] = peak / (1 << 20);
  state.counters["peak_per_input"] = peak / static_cast<double>(fs::file_size(file));
}
BENCHMARK(BM_OpenPath60MiBPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
