// The application object in the headless harness: building it, the frame, the window-size
// tracking, the layout of the window and the choice of page.

#include "app/app.hpp"
#include "area_text.hpp"
#include "log_capture.hpp"
#include "runtime/harness.hpp"
#include "shell/layout.hpp"
#include "ui/floating_window.hpp"
#include "user_env.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <qn_platform/config.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qn_app::App;
using qn_app::ToolKind;
using qn_i18n::Locale;
using qn_platform::config::Settings;
using qn_platform::config::WindowState;
using testing::HasSubstr;

// Loads the catalog and fixes it to US English, so literal English titles such as "JSON Parse" and
// the window names below hold on any machine.
qn_i18n::Catalog english() {
  qn_i18n::Catalog c = qn_i18n::Catalog::load();
  c.locale = Locale::EnUs;
  return c;
}

// Default settings with history switched off; the builds in this file start from these unless a
// test sets fields itself.
Settings quiet_settings() {
  Settings s;
  s.history.enabled = false;
  return s;
}

// Turns an ImVec2 into a pair so EXPECT_EQ can compare a position in one check and print both
// coordinates on failure.
std::pair<float, float> xy(ImVec2 v) {
  return {v.x, v.y};
}

// Parent folders are created first, so a test can place a file anywhere under the user root;
// binary mode keeps the bytes exactly as given, which the exact read-back in AppCreate relies on.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// ---- building ------------------------------------------------------------------------------

TEST(ChooseLocale, SettingsTagElseSystemLanguageElseSimplifiedChinese) {
  // One row: the tag stored in settings, the language the system reports (nullopt when none), the
  // locale wanted, and whether the chosen tag must be written back into the settings.
  struct Case {
    std::string settings;
    std::optional<std::string> system;
    Locale want;
    bool write_back;
  };
  // A supported settings tag wins whatever the system says; otherwise the system decides
  // ("zh-Hant-TW" gives ZhTw, "en-GB" gives EnUs, "de-DE" or none gives ZhCn), and write_back is
  // true in exactly those rows.
  const Case cases[] = {
      {"en-US", "zh-CN", Locale::EnUs, false},
      {"zh-TW", std::nullopt, Locale::ZhTw, false},
      {"zh-CN", "en-US", Locale::ZhCn, false},
      {"fr", "zh-Hant-TW", Locale::ZhTw, true},
      {"fr", "en-GB", Locale::EnUs, true},
      {"fr", "de-DE", Locale::ZhCn, true},
      {"fr", std::nullopt, Locale::ZhCn, true},
      // Tags are compared exactly.
      {"EN-US", "zh-CN", Locale::ZhCn, true},
      {"", "x", Locale::ZhCn, true},
  };
  for (const Case& c : cases) {
    // Failures name both inputs, with "(none)" standing for a missing system language.
    SCOPED_TRACE(c.settings + " / " + c.system.value_or("(none)"));
    const qn_app::LocaleChoice got = qn_app::choose_locale(c.settings, c.system);
    EXPECT_EQ(got.locale, c.want);
    EXPECT_EQ(got.write_back, c.write_back);
  }
}

TEST(AppCreate, ReadsTheUserFilesAndTakesTheSystemLanguageIntoTheWorkingSettingsOnly) {
  // The system language is zh_TW while the file asks for "fr", so the choice falls through to the
  // system and gives ZhTw.
  UserEnv env("zh_TW.UTF-8");
  const fs::path settings_file = env.root() / "roaming/korvex/Quillnest/config/settings.json";
  const std::string settings_text = R"({"locale": "fr", "theme": "dark", "fontScale": 1.2})";
  write_file(settings_file, settings_text);
  // The file has no "y", which must stay unset rather than become a default.
  write_file(env.root() / "roaming/korvex/Quillnest/data/state/window.json",
             R"({"width": 1000, "height": 700, "x": 5})");
  LogCapture log;
  qn_app::harness::Harness h;
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<App> app;
  // App::create needs a Gui, so it runs inside one harness frame; the app outlives the frame
  // through the captured pointer.
  h.frame([&](qn_app::gui::Gui& g) { app = App::create(g, clipboard); });

  EXPECT_EQ(app->i18n.locale, Locale::ZhTw);
  EXPECT_EQ(app->settings.locale, "zh-TW");
  EXPECT_EQ(app->theme, qn_app::theme::ThemeChoice::Dark);
  // The 1.2 in the file comes out as 1.15, the same result the 1.2 row of AppBuild expects from
  // build.
  EXPECT_FLOAT_EQ(app->font_scale, 1.15f);
  EXPECT_EQ(app->window.width, 1000.0f);
  EXPECT_FALSE(app->window.y.has_value());
  ASSERT_EQ(app->tabs.tabs.size(), 1u);
  // The single first tab takes its title from the catalog in the chosen language, not a fixed
  // string.
  EXPECT_EQ(app->tabs.tabs[0].title, app->i18n.tr("titles.parse"));
  // Not saved: the file is as the user left it.
  std::ifstream in(settings_file);
  // The whole file is read back into one string; equality shows the corrected "zh-TW" stayed in
  // the working settings and was not saved.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), settings_text);
  // The log line is compared whole, including the locale tag and theme name it reports.
  EXPECT_THAT(log.lines(),
              testing::Contains("info qn_app::app: 应用初始化完成 locale=zh-TW theme=dark"));
}

// Wrong value types in the settings and out-of-range or NaN numbers in the window state must not
// stop the build.
TEST(AppCreate, BrokenUserFilesGiveDefaults) {
  // With no system language given, the locale falls to zh-CN.
  UserEnv env;
  write_file(env.root() / "roaming/korvex/Quillnest/config/settings.json",
             R"({"locale": 5, "fontScale": "big"})");
  write_file(env.root() / "roaming/korvex/Quillnest/data/state/window.json",
             R"({"width": 1e30, "height": -50, "x": NaN})");
  qn_app::harness::Harness h;
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<App> app;
  h.frame([&](qn_app::gui::Gui& g) { app = App::create(g, clipboard); });
  EXPECT_EQ(app->settings.locale, "zh-CN");
  EXPECT_EQ(app->i18n.locale, Locale::ZhCn);
  // Every field in the window file is bad here, and the loaded state equals a default WindowState.
  EXPECT_EQ(app->window, WindowState{});
  EXPECT_EQ(app->tabs.tabs.size(), 1u);
}

TEST(AppBuild, ThemeZoomAndTheFirstTabFollowTheSettings) {
  struct Case {
    std::string theme;
    float scale;
    std::uint8_t indent;
    qn_app::theme::ThemeChoice want_theme;
    float want_scale;
    qn_core::IndentStyle want_indent;
  };
  using qn_app::theme::ThemeChoice;
  using IS = qn_core::IndentStyle;
  // Non-finite scales check that build does not pass NaN or infinity on as a zoom.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Theme names match exactly ("Dark" and "dark " fall back to System); indent 2 and 4 give
  // spaces, 0 gives Tab, 8 gives TwoSpaces; zero, negative and non-finite scales give 1.0, 5.0
  // gives 1.3, and 0.925 gives 0.85.
  const Case cases[] = {
      {"dark", 1.0f, 2, ThemeChoice::Dark, 1.0f, IS::TwoSpaces},
      {"light", 1.2f, 4, ThemeChoice::Light, 1.15f, IS::FourSpaces},
      {"Dark", 0.0f, 0, ThemeChoice::System, 1.0f, IS::Tab},
      {"system", -2.0f, 8, ThemeChoice::System, 1.0f, IS::TwoSpaces},
      {"", 5.0f, 2, ThemeChoice::System, 1.3f, IS::TwoSpaces},
      {"dark ", nan, 2, ThemeChoice::System, 1.0f, IS::TwoSpaces},
      {"light", inf, 2, ThemeChoice::Light, 1.0f, IS::TwoSpaces},
      {"light", 1.07f, 2, ThemeChoice::Light, 1.0f, IS::TwoSpaces},
      {"light", 0.925f, 2, ThemeChoice::Light, 0.85f, IS::TwoSpaces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme + " " + std::to_string(c.scale));
    Settings s = quiet_settings();
    s.theme = c.theme;
    s.font_scale = c.scale;
    s.indent_size = c.indent;
    s.sort_keys = true;
    qn_platform::FakeClipboard clipboard;
    // The last two arguments are a start time and the processor count (1 here, giving one worker).
    auto app = App::build(english(), s, WindowState{}, clipboard, {}, 1);
    EXPECT_EQ(app->theme, c.want_theme);
    EXPECT_FLOAT_EQ(app->font_scale, c.want_scale);
    ASSERT_EQ(app->tabs.tabs.size(), 1u);
    const qn_app::Tab& tab = app->tabs.tabs[0];
    EXPECT_EQ(tab.indent, c.want_indent);
    EXPECT_TRUE(tab.sort_keys);
    EXPECT_EQ(tab.tool, ToolKind::Parse);
    EXPECT_EQ(tab.title, "JSON Parse");
    // The first tab made by build has id 1 and is the active one.
    EXPECT_EQ(tab.id, 1u);
    EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(0));
    EXPECT_FALSE(app->focus_mode || app->shortcuts_open || app->settings_open || app->about_open);
    // A built app holds no instance guard.
    EXPECT_FALSE(app->instance_guard.has_value());
  }
}

TEST(AppBuild, OneToFourWorkers) {
  // The processor count is clamped into 1..4: 0 gives 1, 16 gives 4, values in between pass
  // unchanged.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {3, 3}, {4, 4}, {16, 4}};
  for (const auto& [processors, workers] : cases) {
    EXPECT_EQ(qn_app::worker_count_for(processors), workers);
  }
  qn_platform::FakeClipboard clipboard;
  // Building with 16 processors gives a pool of 4, so build applies the same clamp.
  auto app = App::build(english(), quiet_settings(), WindowState{}, clipboard, {}, 16);
  EXPECT_EQ(app->jobs.worker_count(), 4u);
}

// ---- the frame and the window size ----------------------------------------------------------

class ShellTest : public ::testing::Test {
protected:
  // The window state carries a position and the maximised flag, so the save test can check that a
  // size write keeps them as loaded.
  void SetUp() override {
    WindowState window;
    window.x = 10.0f;
    window.y = 20.0f;
    window.maximized = true;
    // The harness time is the build time; the two-second write limit counts from this moment.
    app = App::build(english(), quiet_settings(), window, clipboard, h.now(), 1);
    // Two frames: the panels measure their contents in the first.
    frame();
    frame();
  }
  void frame() {
    // One harness frame that draws the whole application.
    h.frame([&](qn_app::gui::Gui& g) { app->ui(g); });
  }
  // A framework window drawn in the last frame.
  ImGuiWindow* shown(const char* name) {
    // ImGui lookups work on the current context, so the harness context is made current first.
    ImGui::SetCurrentContext(h.context());
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    // Active is set only for windows begun in the last frame, so a window left over from earlier
    // frames counts as not shown (nullptr).
    return w != nullptr && w->Active ? w : nullptr;
  }
  // The scroll areas the central page drew in the last frame (a page's own regions, such as
  // the columns of the diff page, are not the dispatch's scroll areas).
  int central_children() {
    // If the central window is not shown, no child can match and the count stays 0.
    ImGuiWindow* central = shown(qn_app::shell::CENTRAL_ID);
    int count = 0;
    for (ImGuiWindow* w : h.context()->Windows) {
      const std::string_view name(w->Name);
      const bool dispatch_scroll = name.find("qn-home-scroll") != std::string_view::npos ||
                                   name.find("qn-utilities-scroll") != std::string_view::npos;
      // Each bool adds 0 or 1, so only active dispatch scroll areas directly inside the central
      // window are counted.
      count += w->Active && w->ParentWindow == central && central != nullptr && dispatch_scroll;
    }
    return count;
  }
  // No file means nothing has been written yet, so EXPECT_FALSE(saved_window()) reads as "not
  // saved".
  std::optional<WindowState> saved_window() {
    const fs::path p = qn_platform::config::window_state_path();
    if (!fs::exists(p)) {
      return std::nullopt;
    }
    return qn_platform::config::load_window_state(p);
  }

  // Members are built in this order and destroyed in reverse, so the user environment outlives the
  // app that writes into it.
  UserEnv env;
  qn_app::harness::Harness h;
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<App> app;
};

// Without the fixture's two warm-up frames, the first frame must ask for an immediate repaint.
TEST(AppFrame, TheFirstFramesAskForTheFramesThatSettleTheLayout) {
  UserEnv env;
  qn_app::harness::Harness h;
  qn_platform::FakeClipboard clipboard;
  auto app = App::build(english(), quiet_settings(), WindowState{}, clipboard, h.now(), 1);
  h.frame([&](qn_app::gui::Gui& g) { app->ui(g); });
  EXPECT_TRUE(h.repaint_request().immediate);
  int frames = 1;
  // The cap of 10 stops a loop that never settles; the real bound of three frames is checked after
  // it.
  while (h.repaint_request().immediate && frames < 10) {
    h.frame([&](qn_app::gui::Gui& g) { app->ui(g); });
    ++frames;
  }
  EXPECT_LE(frames, 3);
}

// After the warm-up frames, each idle frame one second apart asks for neither an immediate nor a
// timed repaint.
TEST_F(ShellTest, AnIdleApplicationAsksForNoRepaint) {
  for (int i = 0; i < 3; ++i) {
    h.advance(1s);
    frame();
    EXPECT_FALSE(h.repaint_request().immediate);
    EXPECT_FALSE(h.repaint_request().at.has_value());
  }
}

TEST_F(ShellTest, ASizeChangeIsWrittenAtMostEveryTwoSeconds) {
  // The harness window is 1280 by 800, as the state says: nothing to write.
  h.advance(5s);
  // Under half a point from the stored 1280 by 800 counts as no change, so nothing is marked dirty
  // or written.
  h.set_window_size(1280.4f, 799.6f);
  frame();
  EXPECT_FALSE(app->window_dirty);
  EXPECT_FALSE(saved_window());

  // At least 2 seconds since the last write (the build): written at once.
  h.set_window_size(1000.0f, 700.0f);
  // Five seconds have passed since the build, so the new size is written in this same frame.
  frame();
  EXPECT_FALSE(app->window_dirty);
  ASSERT_TRUE(saved_window());
  EXPECT_EQ(saved_window()->width, 1000.0f);
  EXPECT_EQ(saved_window()->height, 700.0f);
  // Position and maximised flag as loaded.
  EXPECT_EQ(saved_window()->x, std::optional<float>(10.0f));
  EXPECT_EQ(saved_window()->y, std::optional<float>(20.0f));
  EXPECT_TRUE(saved_window()->maximized);
  // No repaint is asked for the write.
  EXPECT_FALSE(h.repaint_request().at.has_value());

  // Within 2 seconds of that write: kept for later.
  h.advance(1999ms);
  h.set_window_size(1100.0f, 750.0f);
  frame();
  EXPECT_TRUE(app->window_dirty);
  EXPECT_EQ(saved_window()->width, 1000.0f);
  // The first frame after the 2 seconds writes it.
  h.advance(1ms);
  frame();
  EXPECT_FALSE(app->window_dirty);
  EXPECT_EQ(saved_window()->width, 1100.0f);
}

// The clock is put back to before the manual write: elapsed time is negative, the change stays
// dirty, and the file keeps the 1280 written at 10 s.
TEST_F(ShellTest, AClockBeforeTheLastWriteDoesNotWrite) {
  h.advance(10s);
  // Writes the current state at once and takes this time as the last write.
  app->save_window_state(h.now());
  h.advance(-5s);
  h.set_window_size(1000.0f, 700.0f);
  frame();
  EXPECT_TRUE(app->window_dirty);
  EXPECT_EQ(saved_window()->width, 1280.0f);
}

TEST_F(ShellTest, AFailedWindowStateWriteIsLoggedAndTheFrameGoesOn) {
  // The data folder is a file: nothing can be written below it.
  write_file(env.root() / "roaming/korvex/Quillnest/data", "x");
  LogCapture log;
  h.advance(3s);
  h.set_window_size(1000.0f, 700.0f);
  frame();
  // The dirty flag is cleared even though the write failed.
  EXPECT_FALSE(app->window_dirty);
  // (The frame's look for a second start's hand-over file below it warns too.)
  std::vector<std::string> lines = log.lines();
  // Only lines from the qn_app::state target are kept, dropping the other warning the frame logs.
  std::erase_if(lines,
                [](const std::string& l) { return l.find("qn_app::state") == std::string::npos; });
  ASSERT_EQ(lines.size(), 1u);
  // Matched as a substring because the error text after "error=" comes from the filesystem.
  EXPECT_THAT(lines[0], HasSubstr("warning qn_app::state: 窗口状态保存失败 error="));
}

// ---- layout -------------------------------------------------------------------------------

TEST(SidebarShown, FromNinehundredPointsOutsideFocusMode) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 900 itself shows the sidebar, so the threshold is inclusive.
  EXPECT_TRUE(qn_app::shell::sidebar_shown(900.0f, false));
  EXPECT_TRUE(qn_app::shell::sidebar_shown(4000.0f, false));
  EXPECT_FALSE(qn_app::shell::sidebar_shown(899.5f, false));
  // NaN shows no sidebar, since any comparison with NaN is false.
  EXPECT_FALSE(qn_app::shell::sidebar_shown(nan, false));
  // Focus mode hides the sidebar at any width.
  EXPECT_FALSE(qn_app::shell::sidebar_shown(1200.0f, true));
}

TEST_F(ShellTest, FiveAreasFillTheWindow) {
  using namespace qn_app::shell;
  ImGuiWindow* top = shown(TOP_BAR_ID);
  ImGuiWindow* strip = shown(TAB_STRIP_ID);
  ImGuiWindow* status = shown(STATUS_BAR_ID);
  ImGuiWindow* side = shown(SIDEBAR_ID);
  ImGuiWindow* central = shown(CENTRAL_ID);
  ASSERT_TRUE(top && strip && status && side && central);
  // Top bar: 6 points, a control-high row, 6 points, and nothing more; the tab strip and the
  // status bar: their row and 2 points below it.
  const float row = ImGui::GetFrameHeight();
  // 12 is the 6 points of padding above the row plus the 6 below it.
  EXPECT_EQ(top->Size.y, 12.0f + row);
  EXPECT_EQ(strip->Size.y, row + 2.0f);
  EXPECT_EQ(status->Size.y, row + 2.0f);
  EXPECT_EQ(xy(top->Pos), xy(ImVec2(0, 0)));
  EXPECT_EQ(top->Size.x, 1280.0f);
  EXPECT_EQ(strip->Pos.y, top->Size.y);
  EXPECT_GE(strip->Size.y, EDGE_PANEL_MIN_HEIGHT);
  EXPECT_EQ(status->Pos.y + status->Size.y, 800.0f);
  EXPECT_GE(status->Size.y, EDGE_PANEL_MIN_HEIGHT);
  // The sidebar starts at the left edge right under the tab strip and ends at the status bar.
  EXPECT_EQ(xy(side->Pos), xy(ImVec2(0.0f, strip->Pos.y + strip->Size.y)));
  EXPECT_EQ(side->Size.x, SIDEBAR_DEFAULT_WIDTH);
  EXPECT_EQ(side->Pos.y + side->Size.y, status->Pos.y);
  EXPECT_EQ(xy(central->Pos), xy(ImVec2(SIDEBAR_DEFAULT_WIDTH, side->Pos.y)));
  EXPECT_EQ(central->Pos.x + central->Size.x, 1280.0f);
  EXPECT_EQ(central->Pos.y + central->Size.y, status->Pos.y);
  EXPECT_EQ(xy(central->WindowPadding), xy(ImVec2(CENTRAL_MARGIN, CENTRAL_MARGIN)));
  // The check below needs these bits set; other flags may be set too.
  const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus;
  for (ImGuiWindow* w : {top, strip, status, side, central}) {
    EXPECT_EQ(w->Flags & fixed, fixed) << w->Name;
  }
  // Laid out in this order every frame.
  EXPECT_LT(top->BeginOrderWithinContext, strip->BeginOrderWithinContext);
  EXPECT_LT(strip->BeginOrderWithinContext, status->BeginOrderWithinContext);
  EXPECT_LT(status->BeginOrderWithinContext, side->BeginOrderWithinContext);
  EXPECT_LT(side->BeginOrderWithinContext, central->BeginOrderWithinContext);
}

TEST_F(ShellTest, BelowNinehundredPointsTheSidebarGoesAndTheCentralPageWidens) {
  h.set_window_size(900.0f, 600.0f);
  frame();
  ASSERT_TRUE(shown(qn_app::shell::SIDEBAR_ID));
  // At exactly 900 the sidebar is there and the page starts after its default width.
  EXPECT_EQ(shown(qn_app::shell::CENTRAL_ID)->Pos.x, qn_app::shell::SIDEBAR_DEFAULT_WIDTH);
  h.set_window_size(899.5f, 600.0f);
  frame();
  EXPECT_FALSE(shown(qn_app::shell::SIDEBAR_ID));
  ImGuiWindow* central = shown(qn_app::shell::CENTRAL_ID);
  ASSERT_TRUE(central);
  EXPECT_EQ(central->Pos.x, 0.0f);
  // The framework sizes windows in whole points.
  EXPECT_EQ(central->Size.x, 899.0f);
}

TEST_F(ShellTest, FocusModeKeepsTheTabStripTheStatusBarAndThePage) {
  app->focus_mode = true;
  frame();
  // Two frames as in the setup, for the panels to re-measure without the top bar.
  frame();
  using namespace qn_app::shell;
  EXPECT_FALSE(shown(TOP_BAR_ID));
  EXPECT_FALSE(shown(SIDEBAR_ID));
  ImGuiWindow* strip = shown(TAB_STRIP_ID);
  ImGuiWindow* central = shown(CENTRAL_ID);
  ASSERT_TRUE(strip && shown(STATUS_BAR_ID) && central);
  EXPECT_EQ(strip->Pos.y, 0.0f);
  // With no top bar, the strip sits at the top and the page fills the full width just below it.
  EXPECT_EQ(xy(central->Pos), xy(ImVec2(0.0f, strip->Size.y)));
  EXPECT_EQ(central->Size.x, 1280.0f);
}

TEST_F(ShellTest, TheThreeWindowsInOrderWithTranslatedTitlesAndTheirOwnCloseButtons) {
  app->shortcuts_open = app->settings_open = app->about_open = true;
  frame();
  frame();
  using namespace qn_app::shell;
  ImGuiWindow* shortcuts = shown(SHORTCUTS_WINDOW_ID);
  ImGuiWindow* settings = shown(SETTINGS_WINDOW_ID);
  ImGuiWindow* about = shown(ABOUT_WINDOW_ID);
  ASSERT_TRUE(shortcuts && settings && about);
  // Text after "###" is the ImGui id, so a translated title changes what is shown but not which
  // window it is.
  EXPECT_EQ(std::string(shortcuts->Name), "Keyboard shortcuts###qn-shortcuts-window");
  EXPECT_EQ(std::string(settings->Name), "Settings###qn-settings-window");
  EXPECT_EQ(std::string(about->Name), "About###qn-about-window");
  // The floating windows are begun after the central page and in this order.
  EXPECT_LT(shown(CENTRAL_ID)->BeginOrderWithinContext, shortcuts->BeginOrderWithinContext);
  EXPECT_LT(shortcuts->BeginOrderWithinContext, settings->BeginOrderWithinContext);
  EXPECT_LT(settings->BeginOrderWithinContext, about->BeginOrderWithinContext);
  for (ImGuiWindow* w : {shortcuts, settings, about}) {
    EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoCollapse);
    EXPECT_FALSE(w->Flags & ImGuiWindowFlags_NoTitleBar);
  }
  // Only Settings cannot be resized.
  EXPECT_TRUE(settings->Flags & ImGuiWindowFlags_NoResize);
  EXPECT_TRUE(settings->Flags & ImGuiWindowFlags_AlwaysAutoResize);
  EXPECT_FALSE(shortcuts->Flags & ImGuiWindowFlags_NoResize);
  EXPECT_FALSE(about->Flags & ImGuiWindowFlags_NoResize);

  // Settings' close button clears its flag only.
  ImGui::SetWindowPos(SHORTCUTS_WINDOW_ID, ImVec2(100.0f, 100.0f));
  ImGui::SetWindowPos(SETTINGS_WINDOW_ID, ImVec2(600.0f, 100.0f));
  ImGui::SetWindowPos(ABOUT_WINDOW_ID, ImVec2(100.0f, 500.0f));
  frame();
  // ImGui derives a window's close-button id by hashing "#CLOSE" with the window's id as seed;
  // computing it lets the harness find its rectangle.
  const ImGuiID close = ImHashStr("#CLOSE", 0, settings->ID);
  const auto button = h.find_id(close);
  ASSERT_TRUE(button);
  // Move, press and release go in separate frames: ImGui counts a click on release over the item
  // that took the press.
  h.move_mouse(button->center_x(), button->center_y());
  frame();
  h.mouse_button(0, true);
  frame();
  h.mouse_button(0, false);
  frame();
  EXPECT_FALSE(app->settings_open);
  EXPECT_TRUE(app->shortcuts_open);
  EXPECT_TRUE(app->about_open);
  // One more frame: the cleared flag means the window is no longer begun, so it reads as not
  // shown.
  frame();
  EXPECT_FALSE(shown(SETTINGS_WINDOW_ID));
  EXPECT_TRUE(shown(SHORTCUTS_WINDOW_ID));
}

TEST(KeepTitleBarInside, MovesAndNarrowsWindowsIntoTheMainWindow) {
  using qn_app::ui::keep_title_bar_inside;
  using P = qn_app::ui::TitleBarPlacement;
  struct Case {
    float x, y, width;
    P want;
  };
  // Main window 900 by 600, title bar 20 high.
  const Case cases[] = {
      {100, 100, 300, {100, 100, 300}}, {-50, -10, 300, {0, 0, 300}},
      {800, 590, 300, {600, 580, 300}}, {5000, 5000, 300, {600, 580, 300}},
      {30, 40, 1200, {0, 40, 900}},
  };
  for (const Case& c : cases) {
    // Arguments: position, window width, title bar height, main width and height. In row three x
    // is clamped to 900 - 300 = 600 and y to 600 - 20 = 580; in the last row the width narrows to
    // 900 and x moves to 0.
    EXPECT_EQ(keep_title_bar_inside(c.x, c.y, c.width, 20, 900, 600), c.want);
  }
}

TEST_F(ShellTest, AWindowLeftOutsideIsBroughtBackWithItsTitleBar) {
  app->about_open = true;
  frame();
  ImGui::SetCurrentContext(h.context());
  // Far right and above the top: the next frame must pull it back so its title bar is inside.
  ImGui::SetWindowPos(qn_app::shell::ABOUT_WINDOW_ID, ImVec2(3000.0f, -400.0f));
  frame();
  ImGuiWindow* about = shown(qn_app::shell::ABOUT_WINDOW_ID);
  ASSERT_TRUE(about);
  EXPECT_EQ(about->Pos.y, 0.0f);
  EXPECT_LE(about->Pos.x + about->Size.x, 1280.0f);
  EXPECT_GE(about->Pos.x, 0.0f);

  // The main window shrinks under a window near its corner.
  ImGui::SetWindowPos(qn_app::shell::ABOUT_WINDOW_ID, ImVec2(1200.0f, 780.0f));
  // The window is now well outside the shrunken 900 by 600 area, and one frame must bring its
  // title bar back inside.
  h.set_window_size(900.0f, 600.0f);
  frame();
  about = shown(qn_app::shell::ABOUT_WINDOW_ID);
  EXPECT_LE(about->Pos.x + about->Size.x, 900.0f);
  EXPECT_LE(about->Pos.y + ImGui::GetFrameHeight(), 600.0f);
}

// ---- page dispatch --------------------------------------------------------------------------

TEST_F(ShellTest, WithoutAnActiveTabOnlyTheNoticeIsDrawn) {
  // No active index and an index past the single tab must both show only the notice.
  for (std::optional<std::size_t> active :
       {std::optional<std::size_t>(), std::optional<std::size_t>(7)}) {
    app->tabs.active = active;
    frame();
    EXPECT_EQ(window_text(h, qn_app::shell::CENTRAL_ID), "No tab is open");
    // Nothing is drawn but the notice: no dispatch scroll area appears.
    EXPECT_EQ(central_children(), 0);
  }
}

TEST_F(ShellTest, HomeAndUtilitiesScrollTheOtherPagesScrollThemselves) {
  for (ToolKind kind : ToolKind::ALL) {
    SCOPED_TRACE(static_cast<int>(kind.value()));
    // Each new tab becomes the active one, so the next frame draws that tool's page.
    app->tabs.new_tab(kind, "t", qn_core::IndentStyle::TwoSpaces, false);
    frame();
    const bool scrolls = kind == ToolKind::Home || kind == ToolKind::Utilities;
    // Home and Utilities sit in one page-wide scroll area; the other pages lay out their own
    // panes and lists.
    ImGuiWindow* central = shown(qn_app::shell::CENTRAL_ID);
    int page_scrolls = 0;
    for (ImGuiWindow* w : h.context()->Windows) {
      const std::string_view name = w->Name;
      if (w->Active && w->ParentWindow == central &&
          (name.find("qn-home-scroll") != name.npos ||
           name.find("qn-utilities-scroll") != name.npos)) {
        ++page_scrolls;
        // The shared scroll area spans the page's full content width and never scrolls sideways.
        EXPECT_EQ(w->Size.x, central->ContentRegionRect.GetWidth());
        EXPECT_FALSE(w->Flags & ImGuiWindowFlags_HorizontalScrollbar);
      }
    }
    EXPECT_EQ(page_scrolls, scrolls ? 1 : 0);
  }
}

TEST_F(ShellTest, TheConvertPageMergesTheConverterDefaultsEveryFrame) {
  app->tabs.new_tab(ToolKind::Convert, "Convert", qn_core::IndentStyle::TwoSpaces, false);
  qn_app::Tab& tab = *app->tabs.active_tab();
  tab.select_converter("csv");
  // Emptied options show that the frame itself fills them back from the converter's defaults.
  tab.options = {};
  frame();
  EXPECT_FALSE(tab.options.values().empty());
  const std::size_t count = tab.options.values().size();
  // A converter nobody knows: no options, the page is drawn all the same.
  tab.converter_id = "nope";
  tab.options = {};
  frame();
  EXPECT_TRUE(tab.options.values().empty());
  EXPECT_TRUE(shown(qn_app::shell::CENTRAL_ID));
  tab.converter_id = "csv";
  frame();
  // Going back to csv refills the same number of defaults as before.
  EXPECT_EQ(tab.options.values().size(), count);
}

} // namespace
