// The status bar in the headless harness: sizes, job state, the parse-error position, the
// indent and key-sorting controls, and the focus-mode button.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "drawn_colours.hpp"
#include "shell/layout.hpp"
#include "ui/editor_paint.hpp"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using qn_app::TabStatus;
using qn_core::IndentStyle;
using testing::HasSubstr;
using testing::Not;

// A trailing comma at line 3, column 7.
constexpr std::string_view TRAILING_COMMA = "[\n1,\n[1, 2,],\n]";

class StatusBarTest : public AppFixture {
protected:
  StatusBarTest() = default;
  explicit StatusBarTest(qn_app::harness::Harness::Options options) : AppFixture(options) {}
  void SetUp() override {
    frame();
    frame();
  }
  std::string bar() { return window_text(h, qn_app::shell::STATUS_BAR_ID); }
  using AppFixture::click;
  void click(std::string_view label) { ASSERT_TRUE(AppFixture::click(label)) << label; }
  // The indent combo box (the framework gives a combo box no label of its own to find).
  std::optional<qn_app::harness::Item> indent_combo() {
    const ImGuiWindow* status = shown_window(h, qn_app::shell::STATUS_BAR_ID);
    return status != nullptr ? h.find_id(ImHashStr("##qn-indent", 0, status->ID))
                             : std::nullopt;
  }
  // Opens the indent menu and picks an item.
  void choose_indent(std::string_view item) {
    const auto combo = indent_combo();
    ASSERT_TRUE(combo.has_value());
    click(*combo);
    frame(); // the popup shows from the frame after the click
    click(item);
  }
  // Frames (the workers running on real time) until the condition holds.
  bool pump_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      frame();
    }
    return true;
  }
  std::string face() {
    const auto combo = indent_combo();
    return combo ? h.text_of(*combo) : "(none)";
  }
};

TEST_F(StatusBarTest, ShowsTheSizesOfTextAndResult) {
  struct Case {
    std::size_t input;
    std::size_t output;
    std::string want;
  };
  const Case cases[] = {
      {1536, 0, "1.50 KB"},
      {1023, 0, "1023.00 B"},
      {1'048'576, 0, "1.00 MB"},
      {0, 0, "0.00 B"},
      {10, 2048, "10.00 B → 2.00 KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    tab(0).set_content(std::string(c.input, 'x'), h.now());
    if (c.output != 0) {
      tab(0).store_output(std::string(c.output, 'y'));
    }
    frame();
    const std::string text = bar();
    EXPECT_THAT(text, HasSubstr("JSON Parse " + c.want));
    if (c.output == 0) {
      EXPECT_THAT(text, Not(HasSubstr("→")));
    }
  }
}

TEST_F(StatusBarTest, ShowsTheJobState) {
  struct Case {
    TabStatus status;
    std::string want;
  };
  const Case cases[] = {
      {TabStatus::idle(), "Ready"},
      {TabStatus::pending(), "Processing…"},
      {TabStatus::processing(), "Processing…"},
      {TabStatus::done(12), "12 ms"},
      // A failure's text as it stands, never as a format or with its "##" taken for an id.
      {TabStatus::failed("broken %s ##x {value}\nsecond line"), "broken %s ##x {value} second line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    tab(0).status = c.status;
    frame();
    EXPECT_THAT(bar(), testing::EndsWith(" " + c.want));
  }
}

// A job that ran out of memory is the program's own failure: its text follows the interface
// language, also after a switch, where the texts of the engines stay as they are written.
class StatusBarInEveryScript : public StatusBarTest {
protected:
  StatusBarInEveryScript() : StatusBarTest({.program_fonts = true}) {}
};

TEST_F(StatusBarInEveryScript, AJobOutOfMemoryIsToldInTheInterfaceLanguage) {
  using qn_app::jobs::JobError;
  const struct {
    qn_i18n::Locale locale;
    std::string want;
  } cases[] = {
      {qn_i18n::Locale::EnUs, "Out of memory; the task could not be completed"},
      {qn_i18n::Locale::ZhTw, "記憶體不足，任務未能完成"},
      {qn_i18n::Locale::ZhCn, "内存不足，任务未能完成"},
  };
  tab(0).set_content("[1]", h.now());
  tab(0).apply_failure(JobError{JobError::OutOfMemory{}}, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    app->i18n.locale = c.locale;
    frame();
    EXPECT_THAT(bar(), testing::EndsWith(" " + c.want));
  }
  app->i18n.locale = qn_i18n::Locale::EnUs;
  tab(0).apply_failure(JobError{JobError::UnknownConverter{"nope"}}, {});
  frame();
  EXPECT_THAT(bar(), testing::EndsWith(" 未知的转换器标识：nope"));
}

TEST_F(StatusBarTest, ATabWaitingForItsValidationShowsTheProcessingText) {
  tab(0).set_content("{}", h.now());
  tab(0).mark_edited(h.now());
  frame();
  EXPECT_THAT(bar(), HasSubstr("Processing…"));
  EXPECT_THAT(bar(), Not(HasSubstr("Ready")));
}

TEST_F(StatusBarTest, AParseErrorShowsItsPositionAndKindInTheErrorColour) {
  const auto parsed = qn_core::parse::parse_json(TRAILING_COMMA, false, false);
  ASSERT_FALSE(parsed.has_value());
  tab(0).set_content(std::string(TRAILING_COMMA), h.now());
  tab(0).store_validation(std::nullopt, parsed.error());
  tab(0).status = TabStatus::idle();
  ImU32 error = 0;
  run([&](qn_app::App&, qn_app::gui::Gui& g) { error = qn_app::editor::error_color(g); });
  frame();
  EXPECT_THAT(bar(), testing::EndsWith("Ready Line 3, column 7: TrailingComma"));
  EXPECT_TRUE(drawn_colours(h).contains(error));
  tab(0).store_validation(std::nullopt, std::nullopt);
  frame();
  EXPECT_FALSE(drawn_colours(h).contains(error));
}

TEST_F(StatusBarTest, ChoosingTabWritesTheSettingsAndReformats) {
  tab(0).set_content("{\"b\": [1], \"a\": 2}", h.now());
  frame();
  EXPECT_EQ(face(), "2");
  choose_indent("Tab");
  EXPECT_EQ(tab(0).indent, IndentStyle::Tab);
  EXPECT_EQ(qn_platform::config::load_settings().indent_size, 0);
  ASSERT_TRUE(pump_until([&] { return !tab(0).output.empty(); }));
  EXPECT_EQ(tab(0).output.view(), "{\n\t\"b\": [\n\t\t1\n\t],\n\t\"a\": 2\n}");
  EXPECT_EQ(face(), "Tab");
  // A new tab from the strip follows the settings.
  click(qn_app::ui::icon_text(qn_app::ui::NewTab));
  EXPECT_EQ(tab(1).indent, IndentStyle::Tab);
}

TEST_F(StatusBarTest, SortKeysWritesTheSettingsAndReformats) {
  tab(0).set_content("{\"b\": 1, \"a\": 2}", h.now());
  frame();
  click("Sort keys");
  EXPECT_TRUE(tab(0).sort_keys);
  EXPECT_TRUE(qn_platform::config::load_settings().sort_keys);
  ASSERT_TRUE(pump_until([&] { return !tab(0).output.empty(); }));
  EXPECT_EQ(tab(0).output.view(), "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

TEST_F(StatusBarTest, ASettingsFileThatCannotBeWrittenStillAppliesTheIndent) {
  // The config folder is a file: the settings cannot be written below it.
  const std::filesystem::path folder = qn_platform::config::settings_path().parent_path();
  std::filesystem::remove_all(folder);
  write(folder, "not a folder");
  tab(0).set_content("[1]", h.now());
  frame();
  choose_indent("4");
  EXPECT_EQ(tab(0).indent, IndentStyle::FourSpaces);
  EXPECT_EQ(app->settings.indent_size, 4);
  ASSERT_FALSE(toasts().empty());
  EXPECT_EQ(toasts().back().first, qn_app::ui::ToastKind::Error);
  ASSERT_TRUE(pump_until([&] { return !tab(0).output.empty(); }));
  EXPECT_EQ(tab(0).output.view(), "[\n    1\n]");
}

TEST_F(StatusBarTest, AnIndentSizeOfEightShowsTwo) {
  app->settings.indent_size = 8;
  click(qn_app::ui::icon_text(qn_app::ui::NewTab));
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(1).indent, IndentStyle::TwoSpaces);
  frame();
  EXPECT_EQ(face(), "2");
}

TEST_F(StatusBarTest, FocusModeCarriesItsButtonAtTheRightEndOnlyWithATab) {
  app->focus_mode = true;
  frame();
  frame();
  const auto button = h.find("Focus mode");
  ASSERT_TRUE(button.has_value());
  ImGuiWindow* status = shown_window(h, qn_app::shell::STATUS_BAR_ID);
  ASSERT_NE(status, nullptr);
  EXPECT_NEAR(button->x1, status->Pos.x + status->Size.x - status->WindowPadding.x, 1.0f);
  click(*button);
  EXPECT_FALSE(app->focus_mode);
  frame();
  EXPECT_FALSE(h.find("Focus mode").has_value());

  // Without a tab: the no-tab text alone, also in focus mode.
  app->focus_mode = true;
  run([](qn_app::App& a, qn_app::gui::Gui&) { a.close_tab(0); });
  frame();
  EXPECT_EQ(bar(), "No tab is open");
  EXPECT_FALSE(h.find("Focus mode").has_value());
}

} // namespace
