// The background jobs seen from the window: how long after an edit of a 60 MiB document its
// validation lands in the tab (the 250 ms debounce skipped with the injected clock), and what
// one frame costs the window thread while four workers are busy.

#include "app/app.hpp"
#include "bench_data.hpp"
#include "peak_memory.hpp"
#include "qn_core/parse.hpp"
#include "runtime/harness.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using qn_app::TabStatusKind;

const std::string& document_60mib() {
  static const std::string doc = qn_bench::generated_document();
  return doc;
}

qn_platform::config::Settings no_history() {
  qn_platform::config::Settings s;
  s.history.enabled = false;
  return s;
}

// Reference: the strict parse alone, on the calling thread.
void BM_Parse60MiB(benchmark::State& state) {
  const std::string& doc = document_60mib();
  for (auto _ : state) {
    auto value = qn_core::parse::parse_json(doc, false, false);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_Parse60MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Reference for what the window thread would pay if it dropped a replaced 60 MiB document's
// value itself (it hands it to the releasing thread).
void BM_Drop60MiBValue(benchmark::State& state) {
  const std::string& doc = document_60mib();
  for (auto _ : state) {
    state.PauseTiming();
    auto value = qn_core::parse::parse_json(doc, false, false);
    state.ResumeTiming();
    value = std::unexpected(qn_core::ParseError{});
  }
}
BENCHMARK(BM_Drop60MiBValue)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference for what starting a job on a 60 MiB text would cost if the request copied it.
void BM_Copy60MiBText(benchmark::State& state) {
  const std::string& doc = document_60mib();
  for (auto _ : state) {
    std::string copy = doc;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_Copy60MiBText)->Unit(benchmark::kMillisecond)->Iterations(5);

// Edit, debounce elapsed, then frames until the result is in the tab: the copy of the text into
// the request, the parse on a worker, the trip back and the pump storing the value (and
// dropping the previous one on the window thread).
void BM_EditToValidationResult60MiB(benchmark::State& state) {
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  qn_app::App app(no_history(), qn_app::jobs::JobSystem(4), clipboard);
  const auto id =
      app.tabs.new_tab(qn_app::ToolKind::Parse, "Parse", qn_core::IndentStyle::TwoSpaces, false);
  app.tabs.find(id)->set_content(document_60mib(), harness.now());
  auto poll = [&](qn_app::gui::Gui& g) { app.poll_jobs(g); };
  auto settle = [&] {
    harness.advance(250ms);
    do {
      harness.frame(poll);
    } while (app.tabs.find(id)->status.kind != TabStatusKind::Done);
  };
  settle(); // the first value exists, so every timed result also replaces one
  double sending_frame_ms = 0, receiving_frame_ms = 0, parse_on_worker_ms = 0;
  for (auto _ : state) {
    app.tabs.find(id)->mark_edited(harness.now());
    harness.advance(250ms);
    const auto start = std::chrono::steady_clock::now();
    bool first = true;
    do {
      const auto frame_start = std::chrono::steady_clock::now();
      harness.frame(poll);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frame_start)
              .count();
      if (first) {
        sending_frame_ms = std::max(sending_frame_ms, ms);
        first = false;
      } else {
        receiving_frame_ms = std::max(receiving_frame_ms, ms);
      }
    } while (app.tabs.find(id)->status.kind != TabStatusKind::Done);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    parse_on_worker_ms += static_cast<double>(app.tabs.find(id)->status.elapsed_ms);
  }
  if (!app.tabs.find(id)->parsed) {
    state.SkipWithError("no value");
  }
  // The longest frames of the window thread: the one that sends the request (copying the
  // text) and the one that stores the result (dropping the previous value).
  state.counters["sending_frame_ms"] = sending_frame_ms;
  state.counters["receiving_frame_ms"] = receiving_frame_ms;
  // The parse as the worker timed it, on average: the rest of the time is the trip.
  state.counters["parse_on_worker_ms"] =
      parse_on_worker_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EditToValidationResult60MiB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->UseManualTime();

// One window frame (the pump plus restarting whatever finished) while four workers format
// 2 MiB documents without pause.
void BM_FrameWhileFourWorkersBusy(benchmark::State& state) {
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  qn_app::App app(no_history(), qn_app::jobs::JobSystem(4), clipboard);
  std::vector<std::uint64_t> ids;
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const auto id =
        app.tabs.new_tab(qn_app::ToolKind::Parse, "Parse", qn_core::IndentStyle::TwoSpaces, false);
    app.tabs.find(id)->set_content(qn_bench::generated_document(2u << 20, seed), harness.now());
    ids.push_back(id);
  }
  std::int64_t started = 0;
  double poll_seconds = 0, start_seconds = 0;
  auto frame = [&](qn_app::gui::Gui& g) {
    const auto t0 = std::chrono::steady_clock::now();
    app.poll_jobs(g);
    const auto t1 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < app.tabs.tabs.size(); ++i) {
      if (app.tabs.tabs[i].status.kind != TabStatusKind::Processing) {
        app.tabs.active = i;
        app.start_format();
        ++started;
      }
    }
    const auto t2 = std::chrono::steady_clock::now();
    app.toasts.show(g);
    poll_seconds += std::chrono::duration<double>(t1 - t0).count();
    start_seconds += std::chrono::duration<double>(t2 - t1).count();
  };
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    harness.frame(frame);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A window repaints every 30 ms while jobs run; frames do not spin back to back.
    std::this_thread::sleep_for(1ms);
  }
  const double frames = static_cast<double>(state.iterations());
  // Per frame: the pump alone, and restarting the finished jobs (each copies its 2 MiB text).
  state.counters["poll_us"] = poll_seconds / frames * 1e6;
  state.counters["restart_us"] = start_seconds / frames * 1e6;
  state.counters["jobs_started"] = static_cast<double>(started);
  // Let the last jobs drain before the pool goes.
  harness.advance(1s);
}
BENCHMARK(BM_FrameWhileFourWorkersBusy)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->UseManualTime();

// The user folders of the history store, in a fresh temporary folder for one benchmark.
struct TemporaryUserFolders {
  TemporaryUserFolders() {
    root = std::filesystem::temp_directory_path() / ("qn-jobs-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    ::setenv("XDG_DATA_HOME", (root / "roaming").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "local").c_str(), 1);
  }
  ~TemporaryUserFolders() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::filesystem::path root;
};

double millis_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The window thread's two frames around a Format job of the 60 MiB document: the one that sends
// it (and, with history on, records the input) and the one that stores its result (replacing
// the previous output). Argument: history off (0) or on (1).
void BM_FormatFrames60MiB(benchmark::State& state) {
  TemporaryUserFolders folders;
  qn_platform::config::Settings settings = no_history();
  settings.history.enabled = state.range(0) != 0;
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  qn_app::App app(settings, qn_app::jobs::JobSystem(4), clipboard);
  const auto id =
      app.tabs.new_tab(qn_app::ToolKind::Parse, "Parse", qn_core::IndentStyle::TwoSpaces, false);
  app.tabs.find(id)->set_content(document_60mib(), harness.now());
  auto poll = [&](qn_app::gui::Gui& g) { app.poll_jobs(g); };
  double first_sending_ms = -1, sending_ms = 0, storing_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    harness.frame([&](qn_app::gui::Gui& g) {
      app.start_format();
      app.poll_jobs(g);
    });
    // The first sending frame also opens the history store, once per run.
    if (first_sending_ms < 0) {
      first_sending_ms = millis_since(start);
    } else {
      sending_ms = std::max(sending_ms, millis_since(start));
    }
    do {
      const auto frame_start = std::chrono::steady_clock::now();
      harness.frame(poll);
      if (app.tabs.find(id)->status.kind == TabStatusKind::Done) {
        storing_ms = std::max(storing_ms, millis_since(frame_start));
      }
    } while (app.tabs.find(id)->status.kind != TabStatusKind::Done);
    state.SetIterationTime(millis_since(start) / 1000.0);
    // Each run waits for its history record, so that runs do not queue up behind each other.
    app.history.wait_idle();
  }
  state.counters["first_sending_frame_ms"] = first_sending_ms;
  state.counters["sending_frame_ms"] = sending_ms;
  state.counters["storing_frame_ms"] = storing_ms;
}
BENCHMARK(BM_FormatFrames60MiB)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

// Peak memory of opening the 60 MiB document, validating it and formatting it, as a multiple of
// the input (the text itself included once).
void BM_PeakMemoryOpenValidateFormat60MiB(benchmark::State& state) {
  const std::string& doc = document_60mib();
  double peak = 0;
  for (auto _ : state) {
    peak = qn_bench::peak_memory_of([&] {
      qn_app::harness::Harness harness;
      qn_platform::FakeClipboard clipboard;
      qn_app::App app(no_history(), qn_app::jobs::JobSystem(4), clipboard);
      const auto id = app.tabs.new_tab(qn_app::ToolKind::Parse, "Parse",
                                       qn_core::IndentStyle::TwoSpaces, false);
      qn_app::Tab& tab = *app.tabs.find(id);
      tab.set_content(std::string(doc), harness.now());
      harness.advance(250ms);
      auto poll = [&](qn_app::gui::Gui& g) { app.poll_jobs(g); };
      do {
        harness.frame(poll);
      } while (!tab.parsed);
      app.start_format();
      do {
        harness.frame(poll);
      } while (tab.status.kind != TabStatusKind::Done);
    });
  }
  state.counters["peak_x_input"] = peak / static_cast<double>(doc.size());
}
BENCHMARK(BM_PeakMemoryOpenValidateFormat60MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// Bytes held by live heap blocks, in every malloc arena (the workers' included).
double live_heap_mib() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// A thousand edits in a row on a 2 MiB document, each followed by its validation. Measured
// against the state after the first validation landed:
// - live_growth_mib: heap still in use once the last validation landed; stays near zero
//   because a snapshot goes once no job holds it, and an old tree once it is replaced;
// - peak_live_mib: the most heap in use during the edits (sampled every ten edits): copies
//   of the text waiting in the queue, trees on their way back;
// - rss_growth_mib: the resident size, which also counts the freed tree pages kept for the
//   next parse (at most one tree's worth).
void BM_ThousandEditsWhileValidating2MiB(benchmark::State& state) {
  const std::string doc = qn_bench::generated_document(2u << 20, 7);
  double rss_growth = 0;
  double live_growth = 0;
  double peak_live = 0;
  for (auto _ : state) {
    qn_app::harness::Harness harness;
    qn_platform::FakeClipboard clipboard;
    qn_app::App app(no_history(), qn_app::jobs::JobSystem(4), clipboard);
    const auto id =
        app.tabs.new_tab(qn_app::ToolKind::Parse, "Parse", qn_core::IndentStyle::TwoSpaces, false);
    qn_app::Tab& tab = *app.tabs.find(id);
    tab.set_content(doc, harness.now());
    auto poll = [&](qn_app::gui::Gui& g) { app.poll_jobs(g); };
    auto settle = [&] {
      do {
        harness.frame(poll);
      } while (tab.status.kind != TabStatusKind::Done);
      // Results of replaced validations that were already running may still come in; the
      // next frame hands them to the releaser's thread, which frees them and, once frees pause
      // for half a second, gives the free heap back.
      std::this_thread::sleep_for(200ms);
      harness.frame(poll);
      std::this_thread::sleep_for(800ms);
    };
    harness.advance(250ms);
    settle();
    const long rss_before = qn_bench::status_kib("VmRSS:");
    const double live_before = live_heap_mib();
    peak_live = 0;
    for (int edit = 0; edit < 1000; ++edit) {
      tab.input.edit().insert(1, " ");
      tab.mark_edited(harness.now());
      harness.advance(250ms);
      harness.frame(poll);
      if (edit % 10 == 0) {
        peak_live = std::max(peak_live, live_heap_mib() - live_before);
      }
    }
    settle();
    rss_growth = static_cast<double>(qn_bench::status_kib("VmRSS:") - rss_before) / 1024.0;
    live_growth = live_heap_mib() - live_before;
  }
  state.counters["rss_growth_mib"] = rss_growth;
  state.counters["live_growth_mib"] = live_growth;
  state.counters["peak_live_mib"] = peak_live;
}
BENCHMARK(BM_ThousandEditsWhileValidating2MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
