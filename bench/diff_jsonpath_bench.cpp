// The diff and JSONPath pages in headless frames: the frame in which Compare runs on two
// 60 MiB documents with about a million differences (against diff_json alone), the frames
// after it, and the frame of Run for a query selecting about a million nodes of the 60 MiB
// generated document (the query runs on its own thread) with the time until its matches are
// listed, and the frames after it; and the page's frames while a query that keeps the matcher
// busy for seconds runs. Peak memory of a Compare and the results' memory of a run are
// reported as counters.

#include "bench_data.hpp"
#include "model/tab.hpp"
#include "pages/diff_page.hpp"
#include "pages/jsonpath_page.hpp"
#include "pages/tab_pages.hpp"
#include "peak_memory.hpp"
#include "runtime/harness.hpp"
#include "ui/icons.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_core/diff.hpp>
#include <qn_core/parse.hpp>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

using qn_app::gui::Gui;
using qn_app::harness::Harness;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out += to;
  }
  out.append(text, at);
  text = std::move(out);
}

// The generated document and a copy with six values changed in every record.
const std::pair<std::string, std::string>& documents() {
  static const auto docs = [] {
    std::string left = qn_bench::generated_document(60u << 20);
    std::string right = left;
    replace_all(right, "\"parent\":null", "\"parent\":1");
    replace_all(right, "\"active\":true", "\"active\":0");
    replace_all(right, "\"active\":false", "\"active\":1");
    replace_all(right, "\"count\":-", "\"count\":-1");
    replace_all(right, "\"lat\":", "\"lat\":1");
    replace_all(right, "\"lng\":-", "\"lng\":-1");
    replace_all(right, "\"ratio\":", "\"ratio\":1");
    return std::pair{std::move(left), std::move(right)};
  }();
  return docs;
}

// A tab drawn by one of the two pages in a 1280 by 800 window.
struct Page {
  explicit Page(qn_app::ToolKind tool) {
    catalog.locale = qn_i18n::Locale::EnUs;
    tabs.new_tab(tool, "bench", qn_app::IndentStyle::TwoSpaces, false);
    fn = [this, tool](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      qn_app::pages::TabPages& p = store.of(tab());
      if (tool == qn_app::ToolKind::Diff) {
        qn_app::pages::diff_page(g, tab(), p.diff, p, catalog, toasts, clipboard);
      } else {
        qn_app::pages::jsonpath_page(g, tab(), p.jsonpath, p, catalog, toasts, clipboard);
      }
      ImGui::End();
    };
  }
  qn_app::Tab& tab() { return tabs.tabs.back(); }
  qn_app::pages::TabPages& pages() { return store.of(tab()); }
  void frame() { h.frame(fn); }
  // Everything of a click on the button but its release, which the next frame carries.
  bool press(const std::string& label) {
    frame();
    const auto item = h.find(label);
    if (!item) {
      return false;
    }
    h.move_mouse(item->center_x(), item->center_y());
    frame();
    h.mouse_button(0, true);
    frame();
    h.mouse_button(0, false);
    return true;
  }
  // What the application hands to its releasing thread.
  void release_leftovers() { (void)tab().leftovers.take(); }
  // Frames until the running query's answer is in.
  void until_answered() {
    while (pages().jsonpath.running) {
      frame();
    }
  }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  qn_app::ui::Toasts toasts;
  qn_app::TabList tabs;
  qn_app::pages::TabPageStore store;
  qn_platform::FakeClipboard clipboard;
  Harness::FrameFn fn;
};

void BM_diff_json_alone(benchmark::State& state) {
  const auto& [left, right] = documents();
  std::size_t entries = 0;
  for (auto _ : state) {
    auto result = qn_core::diff_json(left, right);
    entries = result ? result->size() : 0;
    state.PauseTiming();
    result = {};
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(entries);
}

std::unique_ptr<Page> compared_diff_page() {
  const auto& [left, right] = documents();
  auto page = std::make_unique<Page>(qn_app::ToolKind::Diff);
  page->tab().set_content(left, page->h.now());
  page->pages().diff.right_text = right;
  return page;
}

void BM_diff_compare_frame(benchmark::State& state) {
  auto page = compared_diff_page();
  const std::string compare = qn_app::ui::icon_label(qn_app::ui::Run, "Compare");
  for (auto _ : state) {
    state.PauseTiming();
    if (!page->press(compare)) {
      state.SkipWithError("no Compare button");
      break;
    }
    page->release_leftovers();
    state.ResumeTiming();
    page->frame();
  }
  state.counters["entries"] = static_cast<double>(page->pages().diff.entries.size());
  state.counters["peak_bytes"] = qn_bench::peak_memory_of([&] {
    page->press(compare);
    page->frame();
  });
}

void BM_diff_later_frame(benchmark::State& state) {
  auto page = compared_diff_page();
  page->press(qn_app::ui::icon_label(qn_app::ui::Run, "Compare"));
  page->frame();
  page->release_leftovers();
  // Scrolling the list over the whole million, Next each frame.
  page->h.move_mouse(300, 120);
  for (auto _ : state) {
    page->h.context()->IO.MouseWheel = -1.0f;
    page->frame();
  }
  state.counters["entries"] = static_cast<double>(page->pages().diff.entries.size());
}

// A right text of 64 MiB in the plain field (as if pasted): the frames drawing it.
void BM_diff_right_64mib_frame(benchmark::State& state) {
  auto page = std::make_unique<Page>(qn_app::ToolKind::Diff);
  page->tab().set_content("[1]", page->h.now());
  page->pages().diff.right_text = qn_bench::generated_document(64u << 20);
  page->frame();
  page->frame();
  for (auto _ : state) {
    page->frame();
  }
}

std::unique_ptr<Page> jsonpath_page_with_document() {
  auto page = std::make_unique<Page>(qn_app::ToolKind::JsonPath);
  const std::string& text = documents().first;
  page->tab().set_content(text, page->h.now());
  page->tab().parsed = *qn_core::parse::parse_json(text, false, false);
  // 11 members in each of 90,909 records: 999,999 nodes.
  page->pages().jsonpath.query = "$[:90909].*";
  return page;
}

std::size_t results_bytes(const std::vector<std::string>& results) {
  std::size_t bytes = results.capacity() * sizeof(std::string);
  for (const std::string& r : results) {
    bytes += r.capacity() > 15 ? r.capacity() + 1 : 0;
  }
  return bytes;
}

// The frame of Run (it waits a short, fixed time for the answer), and how long after it the
// matches are listed.
void BM_jsonpath_run_frame(benchmark::State& state) {
  auto page = jsonpath_page_with_document();
  const std::string run = qn_app::ui::icon_label(qn_app::ui::Run, "Run");
  double listed_ms = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!page->press(run)) {
      state.SkipWithError("no Run button");
      break;
    }
    page->release_leftovers();
    state.ResumeTiming();
    page->frame();
    state.PauseTiming();
    const auto began = std::chrono::steady_clock::now();
    page->until_answered();
    listed_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    state.ResumeTiming();
  }
  const auto& jp = page->pages().jsonpath;
  state.counters["results"] = static_cast<double>(jp.results.size());
  state.counters["results_bytes"] = static_cast<double>(results_bytes(jp.results));
  state.counters["listed_after_ms"] = listed_ms / static_cast<double>(state.iterations());
  if (jp.error) {
    state.SkipWithError(jp.error->c_str());
  }
}

void BM_jsonpath_later_frame(benchmark::State& state) {
  auto page = jsonpath_page_with_document();
  page->press(qn_app::ui::icon_label(qn_app::ui::Run, "Run"));
  page->frame();
  page->until_answered();
  page->release_leftovers();
  page->h.move_mouse(1000, 400);
  for (auto _ : state) {
    page->h.context()->IO.MouseWheel = -1.0f;
    page->frame();
  }
  state.counters["results"] = static_cast<double>(page->pages().jsonpath.results.size());
}

void BM_jsonpath_descendants_limit(benchmark::State& state) {
  auto page = jsonpath_page_with_document();
  page->pages().jsonpath.query = "$..*";
  const std::string run = qn_app::ui::icon_label(qn_app::ui::Run, "Run");
  for (auto _ : state) {
    state.PauseTiming();
    page->press(run);
    state.ResumeTiming();
    page->frame();
    page->until_answered();
  }
  const auto& jp = page->pages().jsonpath;
  state.SetLabel(jp.error.value_or("no error"));
}

// The page's frames while a search runs that keeps the matcher busy for seconds: one string of
// 1 MB of "a" and "b" searched for a[ab]{990}c. The frames must stay well within 16 ms.
void BM_jsonpath_frame_while_costly_query_runs(benchmark::State& state) {
  auto page = std::make_unique<Page>(qn_app::ToolKind::JsonPath);
  const std::string text = R"([{"s": "ab"}])";
  page->tab().set_content(text, page->h.now());
  qn_json::JsonObject object;
  object.insert("s", qn_json::JsonValue::string(qn_bench::random_ab(1'000'000)));
  qn_json::JsonArray items;
  items.push_back(qn_json::JsonValue::object(std::move(object)));
  page->tab().parsed = qn_json::JsonValue::array(std::move(items));
  page->tab().deadline.reset();
  page->tab().status = qn_app::TabStatus::done(1);
  page->pages().jsonpath.query = "$[?search(@.s, 'a[ab]{990}c')]";
  const std::string run = qn_app::ui::icon_label(qn_app::ui::Run, "Run");
  long restarts = 0;
  for (auto _ : state) {
    if (!page->pages().jsonpath.running) {
      // Started anew whenever it has finished (the frame of Run waits for it a while).
      state.PauseTiming();
      page->press(run);
      page->frame();
      ++restarts;
      state.ResumeTiming();
    }
    page->frame();
  }
  state.counters["restarts"] = static_cast<double>(restarts);
  if (!page->pages().jsonpath.running && page->pages().jsonpath.error) {
    state.SkipWithError(page->pages().jsonpath.error->c_str());
  }
}

BENCHMARK(BM_diff_json_alone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_diff_compare_frame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_diff_later_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_diff_right_64mib_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jsonpath_run_frame)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_jsonpath_later_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jsonpath_descendants_limit)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_jsonpath_frame_while_costly_query_runs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
