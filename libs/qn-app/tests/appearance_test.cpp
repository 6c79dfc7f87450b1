// Theme, zoom and language: the choice texts, snapping and zoom steps, the palettes, the theme
// in use (also under System with the desktop's preference injected), and the App operations
// and their saving.

#include "app/app.hpp"
#include "drawn_colours.hpp"
#include "model/tab.hpp"
#include "pages/input_editor.hpp"
#include "runtime/harness.hpp"
#include "theme/fonts.hpp"
#include "theme/system_theme.hpp"
#include "theme/theme.hpp"
#include "ui/code_area.hpp"
#include "ui/editor_paint.hpp"
#include "ui/selectable.hpp"
#include "user_env.hpp"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <qn_platform/clipboard.hpp>
#include <qn_platform/config.hpp>
#include <set>

namespace {

namespace fs = std::filesystem;
using qn_app::App;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::theme::SystemTheme;
using qn_app::theme::ThemeChoice;
using qn_i18n::Locale;
using qn_platform::config::Settings;
using qn_platform::config::WindowState;
namespace theme = qn_app::theme;

// Builds an opaque colour from 0–255 channels by dividing each by 255, so rgb(255, 255, 255) is
// (1, 1, 1, 1); alpha is always 1.
ImVec4 rgb(int r, int g, int b) {
  return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                static_cast<float>(b) / 255.0f, 1.0f);
}

// Compares all four channels within 1e-6 rather than exactly, so a palette entry and an rgb()
// value that differ only by float rounding still match.
bool same(const ImVec4& a, const ImVec4& b) {
  return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f &&
         std::fabs(a.z - b.z) < 1e-6f && std::fabs(a.w - b.w) < 1e-6f;
}

// Reads the colour from the harness's live context, i.e. the style the frames actually used, not a
// freshly built light_style() or dark_style().
ImVec4 style_colour(const Harness& h, ImGuiCol col) {
  return h.context()->Style.Colors[col];
}

// A desktop preference the test sets.
class FakeSystemTheme final : public theme::SystemThemeSource {
public:
  // Loads the atomic on each call, so the next frame sees whatever the test last stored without
  // any notification.
  SystemTheme current() const override { return value.load(); }
  // Starts as Unknown, which under System resolves to the light theme (see the resolves_dark table
  // below).
  std::atomic<SystemTheme> value{SystemTheme::Unknown};
};

// ---- choice texts, snapping, zoom steps ------------------------------------------------------

TEST(ThemeChoice, OnlyExactLightAndDarkNameThem) {
  // Only the exact lowercase words map to Light and Dark; other casing, surrounding whitespace, a
  // trailing newline, the empty text and non-Latin text all fall back to System.
  const std::pair<std::string, ThemeChoice> cases[] = {
      {"light", ThemeChoice::Light}, {"dark", ThemeChoice::Dark},
      {"system", ThemeChoice::System}, {"Light", ThemeChoice::System},
      {"DARK", ThemeChoice::System}, {" dark", ThemeChoice::System},
      {"dark\n", ThemeChoice::System}, {"", ThemeChoice::System},
      {"黑", ThemeChoice::System}};
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(theme::theme_choice_from_text(text), want);
  }
  // Round trip: each choice's text must read back as the same choice.
  for (ThemeChoice c : {ThemeChoice::Light, ThemeChoice::Dark, ThemeChoice::System}) {
    EXPECT_EQ(theme::theme_choice_from_text(theme::theme_choice_text(c)), c);
  }
  // "system" is also the text that set_theme later stores in the settings.
  EXPECT_EQ(theme::theme_choice_text(ThemeChoice::System), "system");
}

TEST(FontScale, SnapsToTheNearestStepLowerOnATie) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Zero, negatives, infinities and NaN give the default 1.0; 1e39 overflows float to infinity on
  // the cast and so also gives 1.0. A positive value past an end snaps to that end step, however
  // large or small.
  const std::pair<float, float> cases[] = {
      {1.1505f, 1.15f}, {1.152f, 1.15f}, {1.07f, 1.0f},   {1.1f, 1.15f},  {0.925f, 0.85f},
      {1.075f, 1.0f},   {1.225f, 1.15f}, {0.85f, 0.85f},  {1.3f, 1.3f},   {5.0f, 1.3f},
      {0.1f, 0.85f},    {0.0f, 1.0f},    {-0.0f, 1.0f},   {-1.15f, 1.0f}, {inf, 1.0f},
      {-inf, 1.0f},     {nan, 1.0f},     {static_cast<float>(1e39), 1.0f},
      // Far beyond the ends the distances to the steps round to one float.
      {1.6e7f, 1.3f},   {1.7e7f, 1.3f},  {1e38f, 1.3f},   {FLT_MAX, 1.3f}, {1e-30f, 0.85f},
      {std::numeric_limits<float>::denorm_min(), 0.85f}};
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(theme::snap_font_scale(in), want);
  }
}

TEST(FontScale, ZoomStepsFromStepsAndFromValuesBetweenThem) {
  struct Case {
    float from, in, out;
  };
  // Worked case: 1.07 is nearest to 1.0, so the next step is 1.15 and the previous one is 0.85. At
  // the top end, next from 1.3 stays 1.3.
  const Case cases[] = {
      {0.85f, 1.0f, 0.85f},   {1.0f, 1.15f, 0.85f},  {1.15f, 1.3f, 1.0f},
      {1.3f, 1.3f, 1.15f},
      // Within 0.001 of a step counts as that step.
      {1.1505f, 1.3f, 1.0f},  {1.2995f, 1.3f, 1.15f}, {0.8505f, 1.0f, 0.85f},
      // Off the steps: the step after (before) the nearest one.
      {1.152f, 1.3f, 1.0f},   {1.07f, 1.15f, 0.85f},  {0.925f, 1.0f, 0.85f},
      // Beyond the ends: the value stays, then snaps to the end step.
      {1.4f, 1.3f, 1.15f},    {0.5f, 1.0f, 0.85f},    {9.0f, 1.3f, 1.15f},
      {1e38f, 1.3f, 1.15f},   {1e-30f, 1.0f, 0.85f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(theme::next_font_scale(c.from), c.in);
    EXPECT_EQ(theme::previous_font_scale(c.from), c.out);
  }
}

// ---- palettes and the theme in use ----------------------------------------------------------

TEST(Palette, TheSixteenElementsOverTheFrameworkDefaults) {
  // One palette element with its expected light and dark colours.
  struct Case {
    ImGuiCol col;
    ImVec4 light, dark;
  };
  const Case cases[] = {
      {ImGuiCol_Text, rgb(31, 35, 41), rgb(231, 233, 236)},
      {ImGuiCol_FrameBg, rgb(245, 247, 250), rgb(34, 35, 39)},
      {ImGuiCol_Border, rgb(220, 220, 220), rgb(58, 61, 68)},
      {ImGuiCol_Separator, rgb(220, 220, 220), rgb(58, 61, 68)},
      {ImGuiCol_ButtonHovered, rgb(238, 241, 245), rgb(43, 45, 49)},
      {ImGuiCol_SeparatorHovered, rgb(0, 82, 217), rgb(75, 135, 255)},
      {ImGuiCol_ButtonActive, rgb(238, 241, 245), rgb(43, 45, 49)},
      {ImGuiCol_TextSelectedBg, rgb(0, 82, 217), rgb(75, 135, 255)},
      {ImGuiCol_CheckMark, rgb(0, 82, 217), rgb(75, 135, 255)},
      {ImGuiCol_TableRowBgAlt, rgb(245, 247, 250), rgb(34, 35, 39)},
      {ImGuiCol_ScrollbarBg, rgb(255, 255, 255), rgb(24, 25, 28)},
      {ImGuiCol_WindowBg, rgb(255, 255, 255), rgb(24, 25, 28)},
      {ImGuiCol_ChildBg, rgb(255, 255, 255), rgb(24, 25, 28)},
  };
  // Both styles are built directly; no frame or context is needed to check their colours.
  const ImGuiStyle light = theme::light_style();
  const ImGuiStyle dark = theme::dark_style();
  for (const Case& c : cases) {
    SCOPED_TRACE(ImGui::GetStyleColorName(c.col));
    EXPECT_TRUE(same(light.Colors[c.col], c.light));
    EXPECT_TRUE(same(dark.Colors[c.col], c.dark));
  }
  // Everything else keeps the framework's default of that theme.
  ImGuiStyle default_light, default_dark;
  // The framework's own defaults, used to show that elements outside the table are left untouched.
  ImGui::StyleColorsLight(&default_light);
  ImGui::StyleColorsDark(&default_dark);
  // A sample of elements the palette does not set.
  for (ImGuiCol col : {ImGuiCol_PlotHistogram, ImGuiCol_ModalWindowDimBg, ImGuiCol_ScrollbarGrab,
                       ImGuiCol_TextDisabled}) {
    EXPECT_TRUE(same(light.Colors[col], default_light.Colors[col]));
    EXPECT_TRUE(same(dark.Colors[col], default_dark.Colors[col]));
  }
  // Light frames carry a one-pixel border, which the accent-outline test below depends on.
  EXPECT_EQ(light.FrameBorderSize, 1.0f);
}

// An explicit choice ignores the desktop; System follows it and treats Unknown as light.
TEST(ThemeInUse, FollowsThePreferenceAndUnderSystemTheDesktop) {
  const std::tuple<ThemeChoice, SystemTheme, bool> cases[] = {
      {ThemeChoice::Light, SystemTheme::Dark, false},
      {ThemeChoice::Dark, SystemTheme::Light, true},
      {ThemeChoice::System, SystemTheme::Dark, true},
      {ThemeChoice::System, SystemTheme::Light, false},
      {ThemeChoice::System, SystemTheme::Unknown, false},
  };
  for (const auto& [choice, system, dark] : cases) {
    EXPECT_EQ(theme::resolves_dark(choice, system), dark);
  }

  FakeSystemTheme desktop;
  // The harness asks the injected source for the desktop preference, so the test controls what
  // System resolves to.
  Harness h(Harness::Options{.system_theme = &desktop});
  h.frame([&](Gui& g) { theme::apply(g, ThemeChoice::System, 1.0f); });
  // The colours are checked after a further frame, as everywhere in this file, once the applied
  // choice is in the context's style.
  h.frame([](Gui&) {});
  EXPECT_TRUE(same(style_colour(h, ImGuiCol_WindowBg), rgb(255, 255, 255)));
  // The desktop turns dark: the next frame is dark without any action of the program.
  desktop.value = SystemTheme::Dark;
  bool dark_seen = false;
  // dark_in_use is asked in the first frame after the store, with no apply call in between.
  h.frame([&](Gui& g) { dark_seen = theme::dark_in_use(g); });
  EXPECT_TRUE(dark_seen);
  EXPECT_TRUE(same(style_colour(h, ImGuiCol_WindowBg), rgb(24, 25, 28)));
  EXPECT_TRUE(same(style_colour(h, ImGuiCol_Text), rgb(231, 233, 236)));
  // An explicit choice no longer follows it.
  h.frame([&](Gui& g) { theme::apply(g, ThemeChoice::Light, 1.0f); });
  h.frame([&](Gui& g) { dark_seen = theme::dark_in_use(g); });
  EXPECT_FALSE(dark_seen);
  EXPECT_TRUE(same(style_colour(h, ImGuiCol_WindowBg), rgb(255, 255, 255)));
}

// Edits made directly to the dark style (a colour and the rounding) must be overwritten by the
// second apply, which also takes the new font scale 1.15.
TEST(ThemeApply, ReplacesBothStylesWhole) {
  Harness h;
  h.frame([&](Gui& g) {
    theme::apply(g, ThemeChoice::Dark, 1.0f);
    g.visuals().dark.Colors[ImGuiCol_PlotLines] = rgb(1, 2, 3);
    g.visuals().dark.WindowRounding = 17.0f;
    theme::apply(g, ThemeChoice::Dark, 1.15f);
  });
  h.frame([](Gui&) {});
  const ImGuiStyle& style = h.context()->Style;
  EXPECT_FALSE(same(style.Colors[ImGuiCol_PlotLines], rgb(1, 2, 3)));
  EXPECT_NE(style.WindowRounding, 17.0f);
  EXPECT_EQ(h.fonts().scale(), 1.15f);
}

// ---- the application's operations ------------------------------------------------------------

class AppearanceTest : public ::testing::Test {
protected:
  // The catalog is set to Chinese (Simplified) so that error toasts use Chinese text, which the
  // failed-save test checks by its prefix. History is disabled in the settings passed in.
  AppearanceTest() {
    qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
    catalog.locale = Locale::ZhCn;
    Settings s;
    s.history.enabled = false;
    app = App::build(std::move(catalog), s, WindowState{}, clipboard, h.now(), 1);
  }
  // The optional callback runs before app->ui in the same frame, so anything it changes is drawn
  // in that frame.
  void frame(const std::function<void(Gui&)>& fn = {}) {
    h.frame([&](Gui& g) {
      if (fn) {
        fn(g);
      }
      app->ui(g);
    });
  }
  // Reads the settings back from disk, so checks see what was written rather than App's in-memory
  // copy.
  Settings saved() const { return qn_platform::config::load_settings(); }
  fs::path settings_file() const { return qn_platform::config::settings_path(); }

  UserEnv env;
  Harness h;
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<App> app;
};

// Each step first deletes the settings file, so finding it again proves that this very step saved;
// zooming in at 1.3 stays at 1.3 and still saves.
TEST_F(AppearanceTest, ZoomWalksTheStepsAndSavesEveryTime) {
  frame([&](Gui& g) { app->set_font_scale(0.85f, g); });
  const float ins[] = {1.0f, 1.15f, 1.3f, 1.3f};
  for (float want : ins) {
    fs::remove(settings_file());
    frame([&](Gui& g) { app->zoom_in(g); });
    EXPECT_EQ(app->font_scale, want);
    EXPECT_EQ(app->settings.font_scale, want);
    ASSERT_TRUE(fs::exists(settings_file())) << "saved at " << want;
    EXPECT_EQ(saved().font_scale, want);
    frame();
    // Fonts are checked a frame later, after the new scale has been taken up; Body is 14 points
    // times the scale.
    EXPECT_EQ(h.fonts().font(theme::TextStyle::Body)->FontSize, 14.0f * want);
  }
  const float outs[] = {1.15f, 1.0f, 0.85f, 0.85f};
  for (float want : outs) {
    fs::remove(settings_file());
    frame([&](Gui& g) { app->zoom_out(g); });
    EXPECT_EQ(app->font_scale, want);
    ASSERT_TRUE(fs::exists(settings_file())) << "saved at " << want;
    EXPECT_EQ(saved().font_scale, want);
  }
  frame();
  // 8.5 equals 10 × 0.85, and the 13 for Small at the largest zoom equals 10 × 1.3.
  EXPECT_EQ(h.fonts().font(theme::TextStyle::Small)->FontSize, 8.5f);
  frame([&](Gui& g) { app->zoom_reset(g); });
  EXPECT_EQ(app->font_scale, 1.0f);
  EXPECT_EQ(saved().font_scale, 1.0f);
}

TEST_F(AppearanceTest, TextStyleSizesAtTheLargestZoom) {
  frame([&](Gui& g) { app->set_font_scale(1.3f, g); });
  frame();
  // Heading is 24 × 1.3 = 31.2; the float check below confirms the product against the written
  // value.
  const std::pair<theme::TextStyle, float> sizes[] = {
      {theme::TextStyle::Heading, 24.0f * 1.3f}, {theme::TextStyle::Body, 14.0f * 1.3f},
      {theme::TextStyle::Small, 13.0f},          {theme::TextStyle::Button, 14.0f * 1.3f},
      {theme::TextStyle::Monospace, 14.0f * 1.3f}};
  for (const auto& [style, size] : sizes) {
    EXPECT_EQ(h.fonts().font(style)->FontSize, size);
  }
  EXPECT_FLOAT_EQ(h.fonts().font(theme::TextStyle::Heading)->FontSize, 31.2f);
}

TEST_F(AppearanceTest, SetThemeStoresItsTextAppliesAndSaves) {
  // Dark appears twice, so choosing it again after System must still store, save and apply it.
  const std::tuple<ThemeChoice, std::string, bool> cases[] = {
      {ThemeChoice::Dark, "dark", true},
      {ThemeChoice::Light, "light", false},
      {ThemeChoice::System, "system", false}, // the desktop's preference is unknown here
      {ThemeChoice::Dark, "dark", true},
  };
  for (const auto& [choice, text, dark] : cases) {
    SCOPED_TRACE(text);
    frame([&](Gui& g) { app->set_theme(choice, g); });
    EXPECT_EQ(app->theme, choice);
    EXPECT_EQ(app->settings.theme, text);
    EXPECT_EQ(saved().theme, text);
    frame();
    EXPECT_TRUE(same(style_colour(h, ImGuiCol_WindowBg),
                     dark ? rgb(24, 25, 28) : rgb(255, 255, 255)));
  }
}

// App::build already opened one tab, so four tabs follow. A tab with a path keeps its file name;
// the others take the translated title of their tool, and Home takes the application title.
TEST_F(AppearanceTest, LanguageSwitchRetitlesOnlyTabsWithoutAFile) {
  auto& tabs = app->tabs;
  tabs.new_tab(ToolKind::Parse, "data.json", qn_core::IndentStyle::TwoSpaces, false);
  tabs.tabs.back().path = env.root() / "data.json";
  tabs.new_tab(ToolKind::Minify, "历史记录 12:00", qn_core::IndentStyle::TwoSpaces, false);
  tabs.new_tab(ToolKind::Home, "Quillnest", qn_core::IndentStyle::TwoSpaces, false);
  frame([&](Gui& g) { app->set_locale(Locale::EnUs, g); });
  // A language change asks for an immediate repaint.
  EXPECT_TRUE(h.repaint_request().immediate);
  EXPECT_EQ(app->i18n.locale, Locale::EnUs);
  EXPECT_EQ(app->settings.locale, "en-US");
  EXPECT_EQ(saved().locale, "en-US");
  ASSERT_EQ(tabs.tabs.size(), 4u);
  EXPECT_EQ(tabs.tabs[0].title, "JSON Parse");
  EXPECT_EQ(tabs.tabs[1].title, "data.json");
  EXPECT_EQ(tabs.tabs[2].title, app->i18n.tr("titles.minify"));
  EXPECT_NE(tabs.tabs[2].title, "历史记录 12:00");
  EXPECT_EQ(tabs.tabs[3].title, app->i18n.tr("app.title"));
  // Latin punctuation from the Latin fonts while the interface is English.
  EXPECT_EQ(h.fonts().punctuation(), theme::fonts::Punctuation::Latin);

  // Switching to Chinese (Traditional) retitles the same tabs again and saves the new locale.
  frame([&](Gui& g) { app->set_locale(Locale::ZhTw, g); });
  EXPECT_EQ(tabs.tabs[0].title, app->i18n.tr("titles.parse"));
  EXPECT_NE(tabs.tabs[0].title, "JSON Parse");
  EXPECT_EQ(tabs.tabs[1].title, "data.json");
  EXPECT_EQ(saved().locale, "zh-TW");
  frame();
  EXPECT_EQ(h.fonts().punctuation(), theme::fonts::Punctuation::Chinese);
}

TEST_F(AppearanceTest, AFailedSaveShowsThePlatformErrorAloneAndTheChoiceStillApplies) {
  // A file where the settings folder should be: nothing can be written under it.
  const fs::path folder = settings_file().parent_path();
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "not a folder";
  Settings expected = app->settings;
  expected.theme = "dark";
  // Saving directly first yields the exact platform error that the toast must show unchanged.
  const auto failure = qn_platform::config::save_settings(expected);
  ASSERT_FALSE(failure.has_value());

  frame([&](Gui& g) { app->set_theme(ThemeChoice::Dark, g); });
  ASSERT_EQ(app->toasts.items().size(), 1u);
  const qn_app::ui::Toast& toast = app->toasts.items().front();
  EXPECT_EQ(toast.kind, qn_app::ui::ToastKind::Error);
  EXPECT_EQ(toast.message, failure.error().display());
  // The toast is in Chinese because the fixture's catalog is.
  EXPECT_THAT(toast.message, testing::StartsWith("文件读写失败："));
  EXPECT_EQ(app->theme, ThemeChoice::Dark);
  EXPECT_EQ(app->settings.theme, "dark");
  frame();
  EXPECT_TRUE(same(style_colour(h, ImGuiCol_WindowBg), rgb(24, 25, 28)));

  // Zoom and language fail the same way and keep their change for the run.
  frame([&](Gui& g) {
    app->zoom_in(g);
    app->set_locale(Locale::EnUs, g);
  });
  EXPECT_EQ(app->font_scale, 1.15f);
  EXPECT_EQ(app->i18n.locale, Locale::EnUs);
  // One error toast for each failed save: the theme, the zoom and the language.
  EXPECT_EQ(app->toasts.items().size(), 3u);
}

TEST_F(AppearanceTest, ToastAndEditorColoursFollowATheSwitch) {
  qn_app::Tab& tab = app->tabs.tabs.front();
  tab.set_content("{\n  \"a\": 1,\n}\n", h.now());
  tab.parse_error = qn_core::ParseError{};
  tab.parse_error->line = 3;
  // Draws the editor inside a fixed 800 × 600 window, then the toasts above it.
  auto draw = [&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::editor::show(g, tab, app->pages_of(tab).editor, app->i18n, app->toasts);
    ImGui::End();
    app->toasts.show(g);
  };
  using qn_app::editor::color;
  const std::pair<ThemeChoice, bool> switches[] = {{ThemeChoice::Light, false},
                                                  {ThemeChoice::Dark, true}};
  for (const auto& [choice, dark] : switches) {
    h.frame([&](Gui& g) {
      app->set_theme(choice, g);
      app->toasts.push(g, qn_app::ui::ToastKind::Error, "x");
    });
    // Drawn twice, so the colours read from the last frame come from a settled layout.
    h.frame(draw);
    h.frame(draw);
    const auto colours = drawn_colours(h);
    const auto& toast_text = dark ? qn_app::ui::TOAST_TEXT_DARK : qn_app::ui::TOAST_TEXT_LIGHT;
    const auto& other_text = dark ? qn_app::ui::TOAST_TEXT_LIGHT : qn_app::ui::TOAST_TEXT_DARK;
    EXPECT_TRUE(colours.contains(color(toast_text[2])));
    EXPECT_FALSE(colours.contains(color(other_text[2])));
    EXPECT_TRUE(colours.contains(
        color(dark ? qn_app::editor::LINE_NUMBER_DARK : qn_app::editor::LINE_NUMBER_LIGHT)));
    EXPECT_FALSE(colours.contains(
        color(dark ? qn_app::editor::LINE_NUMBER_LIGHT : qn_app::editor::LINE_NUMBER_DARK)));
  }

  // Selected text is drawn once, in the selection's text colour, in the light theme too.
  h.frame([&](Gui& g) { app->set_theme(ThemeChoice::Light, g); });
  h.frame(draw);
  h.frame([&](Gui& g) {
    // In "{\n  \"a\": 1,\n}\n", offsets 4 to 7 begin at the opening quote of "a".
    qn_app::editor::select_range(tab, app->pages_of(tab).editor, 4, 7, g, true);
    draw(g);
  });
  h.frame(draw);
  EXPECT_TRUE(drawn_colours(h).contains(theme::SELECTED_TEXT));
  const auto area = h.find_id(qn_app::editor::text_area_id(tab.id));
  ASSERT_TRUE(area);
  EXPECT_EQ(h.text_of(*area), "1 {\n2 \"a\": 1,\n3 }\n4");
}

// WCAG contrast between two opaque colours.
double relative_luminance(ImU32 c) {
  // Turns a 0–255 channel into linear light with the sRGB curve; for example 255 gives 1.0 and 0
  // gives 0.
  const auto channel = [](unsigned v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  // The channels are taken out with the framework's shift constants, so the result does not depend
  // on how ImU32 packs them.
  return 0.2126 * channel((c >> IM_COL32_R_SHIFT) & 0xFF) +
         0.7152 * channel((c >> IM_COL32_G_SHIFT) & 0xFF) +
         0.0722 * channel((c >> IM_COL32_B_SHIFT) & 0xFF);
}

// Ratio of the lighter luminance to the darker, each plus 0.05: 1 for equal colours, (1 + 0.05) /
// (0 + 0.05) = 21 for white against black.
double contrast(ImU32 a, ImU32 b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A selected item under the pointer, and held, keeps its light text on a selection fill a
// shade darker, never on the light hover fill: in both themes the text reads at least as well
// as on the selection itself. The active tab of the window does the same.
TEST_F(AppearanceTest, HoveredSelectedItemsKeepTheSelectedTextReadable) {
  for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
    SCOPED_TRACE(theme::theme_choice_text(choice));
    frame([&](Gui& g) { app->set_theme(choice, g); });
    const ImGuiStyle style = choice == ThemeChoice::Dark ? theme::dark_style()
                                                         : theme::light_style();
    // The plain selection fill and the hover fill, packed as the drawing lists hold them.
    const ImU32 selection = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Header]);
    const ImU32 hover = ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_HeaderHovered]);
    ImU32 hovered_selected = 0;
    const auto draw = [&](Gui&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 200));
      ImGui::Begin("list", nullptr, ImGuiWindowFlags_NoDecoration);
      qn_app::ui::selectable("Selected item##qn-test", true);
      // Read after drawing the item, so it is the fill this frame actually used.
      hovered_selected = qn_app::ui::selected_hovered_fill();
      ImGui::End();
    };
    h.frame(draw);
    const auto item = h.find("Selected item##qn-test");
    ASSERT_TRUE(item);
    // The hover shows only after the pointer move is seen, hence two frames before the check.
    h.move_mouse(item->center_x(), item->center_y());
    h.frame(draw);
    h.frame(draw);
    auto colours = drawn_colours(h);
    EXPECT_TRUE(colours.contains(hovered_selected));
    EXPECT_FALSE(colours.contains(hover));
    EXPECT_NE(hovered_selected, selection); // the pointer still shows
    EXPECT_GE(contrast(theme::SELECTED_TEXT, hovered_selected),
              contrast(theme::SELECTED_TEXT, selection));
    // Apart from beating the plain selection, the hovered fill must reach a contrast of at least
    // 3:1 with the selected text.
    EXPECT_GE(contrast(theme::SELECTED_TEXT, hovered_selected), 3.0);
    // Pressing must keep the same fill as hovering.
    h.mouse_button(0, true);
    h.frame(draw);
    EXPECT_TRUE(drawn_colours(h).contains(hovered_selected));
    h.mouse_button(0, false);
    h.frame(draw);

    // The active tab of the window.
    frame();
    // The active tab of the application window, drawn by app->ui in the fixture's frame.
    const auto tab = h.find("##qn-tab");
    ASSERT_TRUE(tab);
    h.move_mouse(tab->center_x(), tab->center_y());
    frame();
    frame();
    colours = drawn_colours(h);
    EXPECT_TRUE(colours.contains(hovered_selected));
    EXPECT_TRUE(colours.contains(theme::SELECTED_TEXT));
    // Moves the pointer out of the window so that the next theme starts with nothing hovered.
    h.move_mouse(-100, -100);
  }
}

// Buttons and fields keep the grey outline until the pointer is on them, then take the accent
// stroke, also while pressed; a text field is filled with the text-edit background, not the
// fill of other frames. The colours are laid on only for that item.
TEST(Palette, AccentOutlinesOnHoverAndPressAndTheTextEditFillInFields) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Harness h;
    h.frame([&](Gui& g) { theme::apply(g, dark ? ThemeChoice::Dark : ThemeChoice::Light, 1.0f); });
    const ImGuiStyle style = dark ? theme::dark_style() : theme::light_style();
    const auto u32 = [](const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); };
    const ImU32 grey = u32(style.Colors[ImGuiCol_Border]);
    const ImU32 accent = u32(style.Colors[ImGuiCol_SeparatorHovered]);
    const ImU32 pressed = u32(style.Colors[ImGuiCol_SeparatorActive]);
    const ImU32 frame_fill = u32(style.Colors[ImGuiCol_FrameBg]);
    // The fill of text fields, which differs from the FrameBg of other frames.
    const ImU32 edit_fill = u32(theme::text_edit_background(dark));
    EXPECT_EQ(accent, u32(rgb(dark ? 75 : 0, dark ? 135 : 82, dark ? 255 : 217)));
    EXPECT_EQ(edit_fill, u32(dark ? rgb(24, 25, 28) : rgb(255, 255, 255)));

    std::string field = "text";
    bool field_only = false;
    const auto draw = [&](Gui&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 200));
      ImGui::Begin("frames", nullptr, ImGuiWindowFlags_NoDecoration);
      if (field_only) {
        // The size includes the terminator; the read-only flag keeps the widget from writing into
        // the string.
        ImGui::InputText("##qn-field", field.data(), field.size() + 1,
                         ImGuiInputTextFlags_ReadOnly);
      } else {
        ImGui::Button("Press me");
      }
      ImGui::End();
    };
    h.frame(draw);
    EXPECT_TRUE(drawn_colours(h).contains(grey));
    EXPECT_FALSE(drawn_colours(h).contains(accent));
    const auto button = h.find("Press me");
    ASSERT_TRUE(button);
    h.move_mouse(button->center_x(), button->center_y());
    h.frame(draw);
    h.frame(draw);
    EXPECT_TRUE(drawn_colours(h).contains(accent));
    h.mouse_button(0, true);
    h.frame(draw);
    h.frame(draw);
    EXPECT_TRUE(drawn_colours(h).contains(pressed));
    h.mouse_button(0, false);
    // A spot inside the window but away from the button, so nothing is hovered.
    h.move_mouse(390, 190);
    h.frame(draw);
    h.frame(draw);
    EXPECT_FALSE(drawn_colours(h).contains(accent)); // given back after the item
    // After the frames, the context's Border colour equals the palette's again, so the accent was
    // pushed only around the item.
    EXPECT_EQ(h.context()->Style.Colors[ImGuiCol_Border].x, style.Colors[ImGuiCol_Border].x);

    field_only = true;
    h.frame(draw);
    h.frame(draw);
    EXPECT_TRUE(drawn_colours(h).contains(edit_fill));
    EXPECT_FALSE(drawn_colours(h).contains(frame_fill));
  }
}

TEST(AppStart, BadFontScalesInTheSettingsFileGiveTheDefaultZoom) {
  // Zero, a negative value, 1e39 (beyond float) and a string give 1.0; a readable positive value
  // snaps as snap_font_scale does, so 1.1 gives 1.15, 1e38 gives the top step and 1e-40 the bottom
  // one.
  const std::pair<std::string, float> cases[] = {
      {"0", 1.0f},    {"-1.15", 1.0f}, {"1e39", 1.0f},  {"\"big\"", 1.0f},
      {"1.1", 1.15f}, {"1e38", 1.3f},  {"3.4e38", 1.3f}, {"1e-40", 0.85f}};
  for (const auto& [value, want] : cases) {
    SCOPED_TRACE(value);
    UserEnv env;
    // The settings file under the test's own root, with a valid theme beside the font scale under
    // test.
    const fs::path file = env.root() / "roaming/korvex/Quillnest/config/settings.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << R"({"theme": "dark", "fontScale": )" << value << "}";
    Harness h;
    std::unique_ptr<App> app;
    qn_platform::FakeClipboard clipboard;
    // App::create needs the frame's Gui, so it runs inside a frame, where it also sets the fonts'
    // scale.
    h.frame([&](Gui& g) { app = App::create(g, clipboard); });
    EXPECT_EQ(app->font_scale, want);
    EXPECT_EQ(h.fonts().scale(), want);
  }
}

} // namespace
