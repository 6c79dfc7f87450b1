// The text editor in headless frames: a keystroke frame (whole, and the editor's own part) and
// an idle frame of the code area on 2 MiB texts (50,000 lines, and one line), a scrolling frame
// of the virtualised view on 60 MiB texts (1,000,000 lines, and one line), and find over 60 MiB
// with a literal and with a regular expression. Frames run through the headless harness with the
// framework's fonts.

#include "bench_data.hpp"
#include "bench_frames.hpp"
#include "model/tab.hpp"
#include "pages/input_editor.hpp"
#include "pages/tool_page.hpp"
#include "runtime/harness.hpp"
#include "ui/editor_state.hpp"
#include "ui/find_replace.hpp"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <imgui.h>
#include <imgui_internal.h>
#include <memory>
#include <qn_i18n/catalog.hpp>
#include <string>

namespace {

using qn_app::gui::Gui;
using qn_app::harness::Harness;

const std::string& text_of(const std::string& name) {
  static const std::string two_lines = qn_bench::pretty_lines_2mib();
  static const std::string two_single = qn_bench::generated_document((2u << 20) - 4096);
  static const std::string sixty_lines = qn_bench::pretty_lines_60mib();
  static const std::string sixty_single = qn_bench::generated_document(60u << 20);
  if (name == "2MiB-50000-lines") {
    return two_lines;
  }
  if (name == "2MiB-one-line") {
    return two_single;
  }
  if (name == "60MiB-1000000-lines") {
    return sixty_lines;
  }
  return sixty_single;
}

// One tab in a headless window, drawn by editor::show.
struct Page {
  explicit Page(const std::string& text) {
    catalog.locale = qn_i18n::Locale::EnUs;
    tabs.new_tab(qn_app::ToolKind::Editor, "bench", qn_app::IndentStyle::TwoSpaces, false);
    tabs.tabs.back().set_content(text, h.now());
    fn = [this](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      qn_app::editor::show(g, tab(), editor, catalog, toasts);
      ImGui::End();
    };
    h.frame(fn);
    h.frame(fn);
  }
  qn_app::Tab& tab() { return tabs.tabs.back(); }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  qn_app::ui::Toasts toasts;
  qn_app::TabList tabs;
  qn_app::ui::EditorState editor;
  Harness::FrameFn fn;
};

// Puts the cursor in the middle of the text with the keyboard focus there.
void focus_middle(Page& page) {
  const std::uint64_t middle = page.tab().input.size() / 2;
  page.h.frame([&](Gui& g) {
    qn_app::editor::select_range(page.tab(), page.editor, middle, middle, g);
    page.fn(g);
  });
  page.h.frame(page.fn);
}

void BM_keystroke_frame(benchmark::State& state, const std::string& name) {
  Page page(text_of(name));
  focus_middle(page);
  for (auto _ : state) {
    page.h.type_text("a");
    page.h.frame(page.fn);
  }
  if (page.tab().input.size() != text_of(name).size() + state.iterations()) {
    state.SkipWithError("the keystrokes did not reach the text");
  }
}

// The editor's own part of a keystroke frame (the edit, the layout and the drawing into the
// draw lists), without the harness's frame around it, which maps every drawn glyph back to its
// character and so costs by the glyphs on screen.
void BM_keystroke_editor(benchmark::State& state, const std::string& name) {
  Page page(text_of(name));
  focus_middle(page);
  double seconds = 0;
  const Harness::FrameFn timed = [&](Gui& g) {
    const auto start = std::chrono::steady_clock::now();
    page.fn(g);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    page.h.type_text("a");
    page.h.frame(timed);
    state.SetIterationTime(seconds);
  }
  if (page.tab().input.size() != text_of(name).size() + state.iterations()) {
    state.SkipWithError("the keystrokes did not reach the text");
  }
}

void BM_idle_frame(benchmark::State& state, const std::string& name) {
  Page page(text_of(name));
  focus_middle(page);
  for (auto _ : state) {
    page.h.frame(page.fn);
  }
}

void BM_virtualized_scroll_frame(benchmark::State& state, const std::string& name) {
  Page page(text_of(name));
  if (page.tab().editor_mode != qn_app::EditorMode::Virtualized) {
    state.SkipWithError("not virtualised");
    return;
  }
  const bool one_line = name == "60MiB-one-line";
  page.h.move_mouse(640, 400);
  // The first visit of a long line builds its column table once; not part of a scroll frame.
  page.h.context()->IO.MouseWheelH = -1.0f;
  page.h.frame(page.fn);
  qn_bench::scroll_frames(state, page.h, page.fn, one_line);
}

void BM_find(benchmark::State& state, bool regex) {
  std::string text = text_of("60MiB-1000000-lines");
  // A handful of matches spread over the text, so that the whole text is searched.
  for (std::size_t at = text.size() / 8; at < text.size(); at += text.size() / 8) {
    text.replace(at, 6, "NeedLe");
  }
  const qn_app::ui::find_replace::Query query =
      regex ? qn_app::ui::find_replace::Query{"ne+d[a-z]e", false, true}
            : qn_app::ui::find_replace::Query{"needle", false, false};
  std::size_t found = 0;
  for (auto _ : state) {
    const auto matches = qn_app::ui::find_replace::find_matches(text, query);
    found = matches.size();
    benchmark::DoNotOptimize(matches.data());
  }
  state.counters["matches"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The output view's line starts found a part per frame, as the result pane does for a result
// that has just landed: the time of one frame's part, over the 60 MiB texts.
void BM_index_part(benchmark::State& state, const std::string& name) {
  const std::string& text = text_of(name);
  constexpr std::uint64_t PART = qn_app::pages::OUTPUT_SCAN_BYTES_PER_FRAME;
  qn_app::LineIndex lines;
  std::uint64_t version = 0;
  std::int64_t parts = 0;
  for (auto _ : state) {
    if (lines.build_within(text, version, PART)) {
      state.PauseTiming();
      lines.clear();
      ++version;
      state.ResumeTiming();
    }
    ++parts;
  }
  state.SetBytesProcessed(parts * static_cast<std::int64_t>(PART));
}

const char* const EDITABLE[] = {"2MiB-50000-lines", "2MiB-one-line"};
const char* const VIRTUALISED[] = {"60MiB-1000000-lines", "60MiB-one-line"};

int register_all = [] {
  for (const char* name : EDITABLE) {
    benchmark::RegisterBenchmark((std::string("editor/keystroke_frame/") + name).c_str(),
                                 BM_keystroke_frame, std::string(name))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("editor/keystroke_editor/") + name).c_str(),
                                 BM_keystroke_editor, std::string(name))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("editor/idle_frame/") + name).c_str(), BM_idle_frame,
                                 std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* name : VIRTUALISED) {
    benchmark::RegisterBenchmark((std::string("editor/virtualized_scroll_frame/") + name).c_str(),
                                 BM_virtualized_scroll_frame, std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* name : VIRTUALISED) {
    benchmark::RegisterBenchmark((std::string("editor/output_index_frame_part/") + name).c_str(),
                                 BM_index_part, std::string(name))
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("editor/find_60MiB/literal", BM_find, false)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("editor/find_60MiB/regex", BM_find, true)
      ->Unit(benchmark::kMillisecond);
  return 0;
}();

} // namespace

BENCHMARK_MAIN();
