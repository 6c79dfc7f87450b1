// The history page: a headless frame with 5,000 loaded records (processor time), restoring a
// record of 60 MiB into a new tab, and the memory of the loaded list of 5,000 records whose
// texts are 256 KiB each.
#include "app/app.hpp"
#include "bench_data.hpp"
#include "peak_memory.hpp"
#include "runtime/harness.hpp"
#include "shell/page_bodies.hpp"

#include <benchmark/benchmark.h>
#include <qn_platform/clipboard.hpp>
#include <cstdlib>
#include <filesystem>
#include <imgui.h>
#include <qn_platform/history.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;
using qn_app::gui::Gui;

// The user's folders in a fresh temporary folder for the life of the benchmark.
class TempUser {
public:
  TempUser() {
    std::string pattern = (fs::temp_directory_path() / "qn-history-page-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (path_ / "cache").c_str(), 1);
  }
  TempUser(const TempUser&) = delete;
  TempUser& operator=(const TempUser&) = delete;
  ~TempUser() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

private:
  fs::path path_;
};

qn_platform::config::Settings history_on() {
  qn_platform::config::Settings s;
  s.history.enabled = true;
  s.history.max_records = 10'000;
  return s;
}

struct Page {
  Page() : app(history_on(), qn_app::jobs::JobSystem(1), clipboard) {
    app.i18n.locale = qn_i18n::Locale::EnUs;
    app.tabs.new_tab(qn_app::ToolKind::History, "History", qn_core::IndentStyle::TwoSpaces, false);
    fn = [this](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      qn_app::shell::history_page(app, g);
      ImGui::End();
    };
  }
  qn_app::harness::Harness h;
  qn_platform::FakeClipboard clipboard;
  qn_app::App app;
  qn_app::harness::Harness::FrameFn fn;
};

void BM_PageFrame5000Records(benchmark::State& state) {
  TempUser user;
  {
    auto store = qn_platform::HistoryStore::open_default();
    if (!store) {
      std::abort();
    }
    const char* const tools[] = {"parse", "minify", "json5", "convert"};
    for (int i = 0; i < 5000; ++i) {
      (void)store->insert(tools[i % 4], "document-" + std::to_string(i) + ".json",
                          "{\"n\": " + std::to_string(i) + "}", 10'000);
    }
  }
  Page page;
  page.h.frame(page.fn); // the first visit loads the list
  if (page.app.history_page.rows.size() != 5000) {
    state.SkipWithError("the list was not loaded");
    return;
  }
  for (auto _ : state) {
    page.h.frame(page.fn);
  }
}
BENCHMARK(BM_PageFrame5000Records)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Restoring a record of 60 MiB: one long ASCII string, or the generated document of records
// whose strings mix ASCII and CJK text.
void BM_Restore60MiB(benchmark::State& state, bool ascii) {
  TempUser user;
  Page page;
  std::string text = ascii ? "[\"" + std::string((60u << 20) - 4, 'x') + "\"]"
                           : qn_bench::generated_document(60u << 20);
  if (!page.app.history.store()->insert("parse", "big.json", text, 10)) {
    std::abort();
  }
  text = {};
  page.h.frame([&](Gui& g) { page.app.reload_history(g); });
  const qn_platform::HistoryEntry entry = page.app.history_page.rows.at(0);
  for (auto _ : state) {
    page.h.frame([&](Gui& g) { page.app.restore_history_entry(entry, g); });
    state.PauseTiming();
    page.app.tabs.tabs.pop_back();
    page.app.tabs.active = 0;
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_Restore60MiB, ascii, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Restore60MiB, records, false)->Unit(benchmark::kMillisecond);

void BM_LoadedListMemory5000x256KiB(benchmark::State& state) {
  TempUser user;
  {
    auto store = qn_platform::HistoryStore::open_default();
    if (!store) {
      std::abort();
    }
    std::string text(qn_platform::history::INLINE_LIMIT, 'a');
    for (int i = 0; i < 5000; ++i) {
      text[static_cast<std::size_t>(i) % text.size()] = 'b';
      (void)store->insert("parse", "document-" + std::to_string(i) + ".json", text, 10'000);
    }
  }
  double bytes = 0;
  std::size_t rows = 0;
  Page page;
  page.h.frame([](Gui&) {}); // the atlas and the context exist before the measurement
  for (auto _ : state) {
    // In a child: the first visit's frame, which loads the list.
    bytes = qn_bench::peak_memory_of([&] {
      page.h.frame(page.fn);
      if (page.app.history_page.rows.size() != 5000) {
        std::abort();
      }
    });
    rows = 5000;
  }
  state.counters["peak_MiB"] = bytes / (1024.0 * 1024.0);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadedListMemory5000x256KiB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
