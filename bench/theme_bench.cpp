// Theme and zoom: an atlas rebuild for a HiDPI screen at the largest zoom with 5,000 CJK
// characters, the frame that applies a theme switch or a zoom step (with its atlas rebuild at
// scale 1 and the settings write), and the frames after it. Headless, with the program's fonts.

#include "app/app.hpp"
#include "runtime/harness.hpp"
#include "theme/fonts.hpp"
#include "theme/theme.hpp"

#include <benchmark/benchmark.h>
#include <qn_json/unicode.hpp>
#include <qn_platform/clipboard.hpp>
#include <cstdlib>
#include <filesystem>
#include <imgui.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fonts = qn_app::theme::fonts;

std::string cjk_text(char32_t first, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    qn_json::append_utf8(out, static_cast<char32_t>(first + i));
  }
  return out;
}

void BM_AtlasRebuildCjkZoom130Scale2(benchmark::State& state) {
  ImFontAtlas imgui_atlas;
  fonts::FontAtlas atlas(&imgui_atlas);
  fonts::InstallSources sources;
  sources.bundled_cjk = fonts::embedded_cjk_font();
  sources.icon_font = fonts::embedded_icon_font();
  atlas.set_definitions(fonts::build_definitions(sources));
  atlas.set_max_texture_size(static_cast<int>(state.range(0)));
  atlas.set_scale(1.3f);
  atlas.set_content_scale(2.0f);
  atlas.cover_text(cjk_text(0x4E00, 5000));
  bool ok = true;
  for (auto _ : state) {
    ok = atlas.rebuild() && ok;
  }
  state.counters["ok"] = ok ? 1 : 0;
  state.counters["tex_w"] = atlas.texture_width();
  state.counters["tex_h"] = atlas.texture_height();
  state.counters["oversample"] = atlas.oversample();
  state.counters["px_per_pt"] = atlas.pixels_per_point();
  state.counters["MiB_rgba"] =
      static_cast<double>(atlas.texture_width()) * atlas.texture_height() * 4.0 / (1 << 20);
}
BENCHMARK(BM_AtlasRebuildCjkZoom130Scale2)
    ->Arg(8192)
    ->Arg(4096)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The application with one Parse tab holding a document, drawn headless with the program's
// fonts; the settings go to a scratch folder.
class AppFixture {
public:
  AppFixture()
      : scratch_(std::filesystem::temp_directory_path() /
                 ("qn-theme-bench-" + std::to_string(::getpid()))),
        harness_(qn_app::harness::Harness::Options{.program_fonts = true}) {
    ::setenv("XDG_DATA_HOME", (scratch_ / "roaming").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (scratch_ / "local").c_str(), 1);
    qn_platform::config::Settings settings;
    settings.history.enabled = false;
    app_ = qn_app::App::build(qn_i18n::Catalog::load(), settings,
                              qn_platform::config::WindowState{}, clipboard_, harness_.now(), 1);
    std::string doc = "{\n";
    for (int i = 0; i < 200; ++i) {
      doc += "  \"key" + std::to_string(i) + "\": [1, 2.5, \"文本\", true, null],\n";
    }
    doc += "  \"end\": 0\n}\n";
    app_->tabs.tabs.front().set_content(doc, harness_.now());
    harness_.frame([&](qn_app::gui::Gui& g) { qn_app::theme::apply(g, app_->theme, 1.0f); });
    for (int i = 0; i < 3; ++i) {
      frame();
    }
  }
  ~AppFixture() {
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }
  void frame(const std::function<void(qn_app::App&, qn_app::gui::Gui&)>& before = {}) {
    harness_.advance(std::chrono::milliseconds(16));
    harness_.frame([&](qn_app::gui::Gui& g) {
      if (before) {
        before(*app_, g);
      }
      app_->ui(g);
    });
  }

private:
  std::filesystem::path scratch_;
  qn_app::harness::Harness harness_;
  qn_platform::FakeClipboard clipboard_;
  std::unique_ptr<qn_app::App> app_;
};

// The frame that switches the theme, then the frame that shows it.
void BM_ThemeSwitchFrames(benchmark::State& state) {
  AppFixture f;
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    f.frame([&](qn_app::App& app, qn_app::gui::Gui& g) {
      app.set_theme(dark ? qn_app::theme::ThemeChoice::Dark : qn_app::theme::ThemeChoice::Light,
                    g);
    });
    f.frame();
  }
}
BENCHMARK(BM_ThemeSwitchFrames)->Unit(benchmark::kMillisecond);

// The frame that zooms one step, then the frame that rebuilds the atlas and shows it.
void BM_ZoomStepFrames(benchmark::State& state) {
  AppFixture f;
  bool in = true;
  for (auto _ : state) {
    in = !in;
    f.frame([&](qn_app::App& app, qn_app::gui::Gui& g) {
      if (in) {
        app.zoom_in(g);
      } else {
        app.zoom_out(g);
      }
    });
    f.frame();
  }
}
BENCHMARK(BM_ZoomStepFrames)->Unit(benchmark::kMillisecond);

// A frame once the switch has settled.
void BM_FrameAfterSwitch(benchmark::State& state) {
  AppFixture f;
  f.frame([](qn_app::App& app, qn_app::gui::Gui& g) {
    app.set_theme(qn_app::theme::ThemeChoice::Dark, g);
    app.zoom_in(g);
  });
  f.frame();
  for (auto _ : state) {
    f.frame();
  }
}
BENCHMARK(BM_FrameAfterSwitch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
