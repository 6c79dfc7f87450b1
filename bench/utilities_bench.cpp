// The utilities page on a 64 MiB field: the converters' throughput, the frame of an Encode
// click (encoding and laying out about 150 MiB of result), then idle frames and keystroke
// frames with both fields that large. Frames run through the headless harness.

#include "pages/utilities.hpp"
#include "runtime/harness.hpp"
#include "ui/icons.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

using qn_app::gui::Gui;
using qn_app::harness::Harness;
namespace utilities = qn_app::pages::utilities;

// 64 MiB of mixed text: ASCII words, signs that need encoding and Chinese characters.
const std::string& text_64mib() {
  // Repeats the unit while one more copy still fits in 64 MiB. The result is a whole number of
  // units, never longer than 64 MiB, and is built once per process.
  static const std::string text = [] {
    std::string out;
    out.reserve(64u << 20);
    // Mixes ASCII, the signs &, /, ? and = (which percent-encoding changes), and two three-byte
    // UTF-8 characters.
    const std::string unit = "key=value & name=\xE4\xB8\xAD\xE6\x96\x87 / path?x=1\n";
    while (out.size() + unit.size() <= (64u << 20)) {
      out += unit;
    }
    return out;
  }();
  return text;
}

struct Page {
  Page() {
    catalog.locale = qn_i18n::Locale::EnUs;
    // The frame function captures this, so it always draws this Page's state, catalog, toasts and
    // clipboard in a 1280 by 800 window.
    fn = [this](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1280, 800));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      utilities::show(g, state, catalog, toasts, clipboard);
      ImGui::End();
    };
    // One frame in the constructor, so the widgets exist before a test clicks or focuses them.
    h.frame(fn);
  }
  // Encode of the URL section, clicked.
  void encode() {
    // ImGui takes the widget id from the text after "###", so the icon and the visible words do
    // not change which button is clicked.
    const std::string label =
        qn_app::ui::icon_label(qn_app::ui::Encode, "Encode") + "###qn-url-encode";
    h.click(label, fn);
  }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  qn_app::ui::Toasts toasts;
  qn_platform::FakeClipboard clipboard;
  qn_app::pages::UtilitiesState state;
  Harness::FrameFn fn;
};

void BM_percent_encode(benchmark::State& state) {
  const std::string& text = text_64mib();
  for (auto _ : state) {
    // Throughput is counted in input bytes: iterations times the 64 MiB text, whatever the encoded
    // size.
    std::string out = utilities::percent_encode(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_base64_round_trip(benchmark::State& state) {
  const std::string& text = text_64mib();
  for (auto _ : state) {
    auto back = utilities::base64_decode_text(utilities::base64_encode(text));
    // Checks only that decoding succeeds and that the length matches; the bytes themselves are not
    // compared.
    if (!back || back->size() != text.size()) {
      state.SkipWithError("the round trip lost bytes");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_encode_click(benchmark::State& state) {
  Page page;
  page.state.url_input = text_64mib();
  // A frame with the large input before timing, so that its first layout is not counted in the
  // first click.
  page.h.frame(page.fn);
  for (auto _ : state) {
    page.encode();
  }
  // The size of the last result in MiB, the input once encoded.
  state.counters["output_MiB"] = static_cast<double>(page.state.url_output.size()) / (1 << 20);
}

// Puts the keyboard focus at the end of the URL input.
void focus_input(Page& page) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(page.h.context());
  // Rebuilds the id the input gets inside the "page" window and the "qn-utilities" scope by
  // chaining the hashes as seeds. The id is computed with the harness context current, and the
  // previous context is put back afterwards.
  const ImGuiID id = ImHashStr("qn-url-input", 0, ImHashStr("qn-utilities", 0, ImHashStr("page")));
  ImGui::SetCurrentContext(previous);
  // Cursor and anchor both at the end give an empty selection after the last byte.
  page.state.areas.url_input.cursor = page.state.url_input.size();
  page.state.areas.url_input.anchor = page.state.url_input.size();
  page.state.areas.url_input.focus_request = true;
  page.h.frame(page.fn);
  // If the field is not yet the active item after one frame, a second frame is drawn.
  if (page.h.context()->ActiveId != id) {
    page.h.frame(page.fn);
  }
}

// Both fields are large: the input, and the encoded output from the click. Each iteration draws a
// frame with no input events.
void BM_idle_frame(benchmark::State& state) {
  Page page;
  page.state.url_input = text_64mib();
  page.encode();
  focus_input(page);
  for (auto _ : state) {
    page.h.frame(page.fn);
  }
}

void BM_keystroke_frame(benchmark::State& state) {
  Page page;
  page.state.url_input = text_64mib();
  page.encode();
  focus_input(page);
  for (auto _ : state) {
    page.h.type_text("a");
    page.h.frame(page.fn);
  }
  // Each iteration types one byte at the end, so the field must have grown by exactly the number
  // of iterations.
  if (page.state.url_input.size() != text_64mib().size() + state.iterations()) {
    state.SkipWithError("the keystrokes did not reach the field");
  }
}

BENCHMARK(BM_percent_encode)->Name("utilities/percent_encode_64MiB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_base64_round_trip)
    ->Name("utilities/base64_round_trip_64MiB")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_encode_click)
    ->Name("utilities/encode_click_64MiB")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_idle_frame)->Name("utilities/idle_frame_64MiB_fields")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_keystroke_frame)
    ->Name("utilities/keystroke_frame_64MiB_fields")
    ->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
