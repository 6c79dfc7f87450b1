// The result pane's tree and table views in headless frames: the tree of the 60 MiB generated
// document after Expand all (an idle frame, and a frame that rebuilds the rows), Expand all
// itself with the memory its expanded set keeps, Expand all clicked in the view (the longest
// frame, on the 60 MiB document and on 20,000,000 empty arrays), the table of a root array of
// 1,000,000 records and of a root object holding one 60 MiB member, and the bad documents: 512
// levels, a member name of 8 MiB, a root array of a million elements.

#include "bench_data.hpp"
#include "model/tab.hpp"
#include "pages/table_view.hpp"
#include "pages/tree_view.hpp"
#include "runtime/harness.hpp"
#include "ui/icons.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <imgui.h>
#include <imgui_internal.h>
#include <malloc.h>
#include <memory>
#include <qn_i18n/catalog.hpp>
#include <qn_json/reader.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::pages::TreeViewState;
using qn_json::JsonValue;

// Bytes in use from malloc, counting the large blocks it maps on their own.
std::size_t allocated() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

JsonValue read_or_null(std::string_view text) {
  qn_json::ReadOptions options;
  auto v = qn_json::read(text, options);
  return v ? std::move(*v) : JsonValue();
}

const JsonValue& generated_60mib() {
  static const JsonValue value = read_or_null(qn_bench::generated_document(60u << 20));
  return value;
}

// A root array of 1,000,000 records like those of the generated document.
JsonValue million_records() {
  const JsonValue one = read_or_null(
      R"({"id":1,"name":"alpha bravo","title":"数据格式化","note":"line\nend","price":12.5000,)"
      R"("active":true,"parent":null,"tags":["kilo","lima"],"geo":{"lat":1.5,"lng":-2.25}})");
  return JsonValue::array(qn_json::JsonArray(1'000'000, one));
}

// A root object holding one member of 60 MiB: a string, or the generated document.
JsonValue one_big_member(bool string) {
  qn_json::JsonObject o;
  if (string) {
    o.insert("data", JsonValue::string(std::string(60u << 20, 'x')));
  } else {
    o.insert("data", generated_60mib());
  }
  return JsonValue::object(std::move(o));
}

JsonValue deep_512() {
  std::string doc;
  for (int i = 0; i < 511; ++i) {
    doc += R"({"level_name_long_enough":)";
  }
  doc += "[1]" + std::string(511, '}');
  return read_or_null(doc);
}

JsonValue long_name() {
  qn_json::JsonObject o;
  const JsonValue mib = JsonValue::string(std::string(1u << 20, 's'));
  o.insert(std::string(8u << 20, 'k'), JsonValue::array(qn_json::JsonArray(100, mib)));
  return JsonValue::object(std::move(o));
}

enum class View { Tree, Table };

// One tab in a headless window showing a view of its value.
struct Page {
  Page(JsonValue value, View view) {
    catalog.locale = qn_i18n::Locale::EnUs;
    tabs.new_tab(qn_app::ToolKind::Parse, "bench", qn_app::IndentStyle::TwoSpaces, false);
    tab().parsed = std::move(value);
    tab().revision = 1;
    fn = [this, view](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      if (view == View::Tree) {
        qn_app::pages::tree_view_pane(g, tab(), tree, catalog, toasts, clipboard);
      } else {
        qn_app::pages::show_table_view(g, tab(), table, "out of memory");
      }
      ImGui::End();
    };
    h.frame(fn);
    h.frame(fn);
  }
  qn_app::Tab& tab() { return tabs.tabs.back(); }
  void expand_all() {
    tree.expanded.clear();
    TreeViewState::expand_all(tree.expanded, *tab().parsed, "$");
    tree.dirty = true;
    h.frame(fn);
    h.frame(fn);
  }
  void scroll_middle() {
    for (ImGuiWindow* w : h.context()->Windows) {
      if (w->ParentWindow != nullptr) {
        w->Scroll.y = w->ScrollMax.y / 2;
      }
    }
    h.frame(fn);
  }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  qn_app::ui::Toasts toasts;
  qn_platform::FakeClipboard clipboard;
  qn_app::TabList tabs;
  TreeViewState tree;
  qn_app::pages::TableViewState table;
  Harness::FrameFn fn;
};

void frames(benchmark::State& state, Page& page) {
  for (auto _ : state) {
    page.h.frame(page.fn);
  }
}

void BM_tree_60mib_expanded_frame(benchmark::State& state) {
  Page page(generated_60mib(), View::Tree);
  page.expand_all();
  page.scroll_middle();
  state.counters["rows"] = static_cast<double>(page.tree.rows.size());
  frames(state, page);
}

void BM_tree_60mib_rebuild_frame(benchmark::State& state) {
  Page page(generated_60mib(), View::Tree);
  page.expand_all();
  for (auto _ : state) {
    page.tree.dirty = true;
    page.h.frame(page.fn);
  }
}

void BM_expand_all_60mib(benchmark::State& state) {
  const JsonValue& value = generated_60mib();
  std::size_t paths = 0;
  double kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto expanded = std::make_unique<qn_app::pages::PathSet>();
    const std::size_t before = allocated();
    state.ResumeTiming();
    TreeViewState::expand_all(*expanded, value, "$");
    state.PauseTiming();
    kept = static_cast<double>(allocated() - before);
    paths = expanded->size();
    expanded.reset();
    state.ResumeTiming();
  }
  state.counters["paths"] = static_cast<double>(paths);
  state.counters["set_MiB"] = kept / (1 << 20);
}

// 20,000,000 empty arrays in one array: the text "[[],[],...]" of 57 MiB.
JsonValue twenty_million_empty_arrays() {
  return JsonValue::array(qn_json::JsonArray(20'000'000, JsonValue::array()));
}

// Expand all as the user runs it: a click on the button, then frames until it is complete.
// Counters: the longest frame of the page (the window thread's share of a frame), the frames
// it took, and the memory the open set keeps.
void BM_expand_all_frames(benchmark::State& state, int which) {
  Page page(which == 0 ? JsonValue(generated_60mib()) : twenty_million_empty_arrays(), View::Tree);
  const std::string label =
      qn_app::ui::icon_label(qn_app::ui::ExpandAll, page.catalog.tr("parse.expandAll"));
  double longest = 0;
  double total = 0;
  std::size_t frames = 0;
  const Harness::FrameFn timed = [&](Gui& g) {
    const auto start = std::chrono::steady_clock::now();
    page.fn(g);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    longest = std::max(longest, s);
    total += s;
    ++frames;
  };
  double kept = 0;
  for (auto _ : state) {
    page.tree.expand_job.reset();
    page.tree.expanded.clear();
    page.tree.dirty = true;
    page.h.frame(page.fn);
    const std::size_t before = allocated();
    longest = total = 0;
    frames = 0;
    if (!page.h.click(label, timed)) {
      state.SkipWithError("no Expand all button");
      return;
    }
    while (page.tree.expanding()) {
      page.h.frame(timed);
    }
    page.h.frame(timed); // the rows of the new expansion
    state.SetIterationTime(total);
    kept = static_cast<double>(allocated() - before);
  }
  state.counters["longest_frame_ms"] = longest * 1000;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["paths"] = static_cast<double>(page.tree.expanded.size());
  state.counters["set_MiB"] = kept / (1 << 20);
}

void BM_table_frame(benchmark::State& state, int which) {
  JsonValue value;
  switch (which) {
  case 0:
    value = million_records();
    break;
  case 1:
    value = one_big_member(true);
    break;
  default:
    value = one_big_member(false);
    break;
  }
  Page page(std::move(value), View::Table);
  page.scroll_middle();
  frames(state, page);
}

// Bad documents, both views, idle frames after Expand all (tree) or scrolled (table).
void BM_bad_input_frame(benchmark::State& state, int which, View view) {
  JsonValue value;
  switch (which) {
  case 0:
    value = deep_512();
    break;
  case 1:
    value = long_name();
    break;
  default:
    value = JsonValue::array(qn_json::JsonArray(1'000'000, JsonValue::number("1")));
    break;
  }
  Page page(std::move(value), view);
  if (view == View::Tree) {
    page.expand_all();
  }
  page.scroll_middle();
  frames(state, page);
}

// The frame that rebuilds the rows of a bad document after Expand all.
void BM_bad_input_rebuild_frame(benchmark::State& state, int which) {
  Page page(which == 0 ? deep_512() : long_name(), View::Tree);
  page.expand_all();
  for (auto _ : state) {
    page.tree.dirty = true;
    page.h.frame(page.fn);
  }
  state.counters["rows"] = static_cast<double>(page.tree.rows.size());
}

const char* const BAD[] = {"512_levels", "name_8MiB", "array_1000000"};

int register_all = [] {
  benchmark::RegisterBenchmark("views/tree_60MiB_expanded/idle_frame", BM_tree_60mib_expanded_frame)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("views/tree_60MiB_expanded/rebuild_frame",
                               BM_tree_60mib_rebuild_frame)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("views/tree_60MiB/expand_all", BM_expand_all_60mib)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("views/tree_60MiB/expand_all_frames", BM_expand_all_frames, 0)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(2);
  benchmark::RegisterBenchmark("views/tree_20000000_empty_arrays/expand_all_frames",
                               BM_expand_all_frames, 1)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(2);
  const char* const tables[] = {"array_1000000_records", "member_string_60MiB",
                                "member_document_60MiB"};
  for (int i = 0; i < 3; ++i) {
    benchmark::RegisterBenchmark((std::string("views/table/") + tables[i]).c_str(), BM_table_frame,
                                 i)
        ->Unit(benchmark::kMillisecond);
  }
  for (int i = 0; i < 3; ++i) {
    benchmark::RegisterBenchmark((std::string("views/bad_input/tree/") + BAD[i]).c_str(),
                                 BM_bad_input_frame, i, View::Tree)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("views/bad_input/table/") + BAD[i]).c_str(),
                                 BM_bad_input_frame, i, View::Table)
        ->Unit(benchmark::kMillisecond);
  }
  for (int i = 0; i < 2; ++i) {
    benchmark::RegisterBenchmark((std::string("views/bad_input/tree_rebuild/") + BAD[i]).c_str(),
                                 BM_bad_input_rebuild_frame, i)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

} // namespace
BENCHMARK_MAIN();
