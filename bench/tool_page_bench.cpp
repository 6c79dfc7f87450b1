// The Parse page in headless frames: scrolling the Text view of a 60 MiB output (a million
// lines, and one line), the frame in which such an output lands (its line starts are scanned
// a part per frame), and typing into a 2 MiB input while its formatted result is shown.

#include "bench_data.hpp"
#include "bench_frames.hpp"
#include "model/tab.hpp"
#include "pages/input_editor.hpp"
#include "pages/tab_pages.hpp"
#include "pages/tool_page.hpp"
#include "runtime/harness.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_core/format.hpp>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

using qn_app::gui::Gui;
using qn_app::harness::Harness;

const std::string& output_of(const std::string& name) {
  static const std::string lines = qn_bench::pretty_lines_60mib();
  static const std::string single = qn_bench::generated_document(60u << 20);
  return name == "60MiB-one-line" ? single : lines;
}

// A Parse tab drawn by the tool page in a 1280 by 800 window.
struct ParsePage {
  explicit ParsePage(std::string input) {
    catalog.locale = qn_i18n::Locale::EnUs;
    tabs.new_tab(qn_app::ToolKind::Parse, "bench", qn_app::IndentStyle::TwoSpaces, false);
    tab().set_content(std::move(input), h.now());
    fn = [this](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      qn_app::pages::tool_page({g, tab(), store.of(tab()), catalog, toasts, clipboard});
      ImGui::End();
      // What the application hands to its releasing thread.
      (void)tab().leftovers.take();
    };
  }
  qn_app::Tab& tab() { return tabs.tabs.back(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      h.frame(fn);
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

void BM_output_scroll_frame(benchmark::State& state, const std::string& name) {
  ParsePage page(R"({"a": 1})");
  page.tab().store_output(output_of(name));
  page.tab().summary = qn_app::ByteSummary::of(8, page.tab().output.size());
  page.frames(2);
  // Over the result pane.
  page.h.move_mouse(1000, 400);
  const bool one_line = name == "60MiB-one-line";
  page.h.context()->IO.MouseWheelH = -1.0f;
  page.frames(1);
  qn_bench::scroll_frames(state, page.h, page.fn, one_line);
}

// From the frame in which a 60 MiB output is stored to the frame that shows it; the output's
// lines are scanned a part per frame. The counter gives the frames per landing.
void BM_output_lands(benchmark::State& state, const std::string& name) {
  ParsePage page(R"({"a": 1})");
  page.frames(2);
  std::int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    page.tab().store_output(output_of(name));
    (void)page.tab().leftovers.take();
    state.ResumeTiming();
    // A frame that has not shown the output yet asks for the next one at once.
    do {
      page.h.frame(page.fn);
      ++frames;
    } while (page.h.repaint_request().immediate);
  }
  state.counters["frames"] = static_cast<double>(frames) /
                             static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

// A keystroke in the middle of a 2 MiB input while its formatted result is shown.
void BM_typing_with_result_frame(benchmark::State& state, const std::string& name) {
  const std::string input = name == "2MiB-one-line"
                                ? qn_bench::generated_document((2u << 20) - 4096)
                                : qn_bench::pretty_lines_2mib();
  ParsePage page(input);
  page.tab().store_output(*qn_core::format_json(input, false, qn_app::IndentStyle::TwoSpaces));
  page.tab().summary = qn_app::ByteSummary::of(input.size(), page.tab().output.size());
  page.frames(2);
  // The cursor in the middle of the input, the keyboard focus there.
  const std::uint64_t middle = input.size() / 2;
  page.h.frame([&](Gui& g) {
    qn_app::editor::select_range(page.tab(), page.store.of(page.tab()).editor, middle, middle, g);
    page.fn(g);
  });
  page.frames(1);
  for (auto _ : state) {
    page.h.type_text("1");
    page.h.frame(page.fn);
  }
  if (page.tab().input.size() != input.size() + state.iterations()) {
    state.SkipWithError("the keystrokes did not reach the text");
  }
}

int register_all = [] {
  for (const char* name : {"60MiB-1000000-lines", "60MiB-one-line"}) {
    benchmark::RegisterBenchmark((std::string("tool_page/output_scroll_frame/") + name).c_str(),
                                 BM_output_scroll_frame, std::string(name))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("tool_page/output_lands/") + name).c_str(),
                                 BM_output_lands, std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* name : {"2MiB-50000-lines", "2MiB-one-line"}) {
    benchmark::RegisterBenchmark(
        (std::string("tool_page/typing_with_result_frame/") + name).c_str(),
        BM_typing_with_result_frame, std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

} // namespace

BENCHMARK_MAIN();
