// The whole application driven as the window drives it: input that arrives several events at a
// time (a click's press and release together, quick keys) and the window's frame rule on the
// injected clock, with no input after the events; the test then reads what the last frame drew.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "pages/tool_page.hpp"
#include "shell/layout.hpp"
#include "ui/code_area.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <cstdio>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>

namespace {

using namespace std::chrono_literals;
using qn_app::TabStatusKind;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::gui::Modifiers;
using qn_app::harness::Item;

constexpr Modifiers CTRL{false, true, false, false};

class InputFramesTest : public AppFixture {
protected:
  InputFramesTest() {
    fn = [this](Gui& g) { app->ui(g); };
  }

  // The window's frames after the input queued so far, until it would sleep longer than
  // `horizon`; the number of frames drawn.
  int settle(qn_app::gui::Duration horizon = 5s) { return h.run_as_window(fn, horizon); }
  // A quick click: press and release arrive together.
  void tap(const Item& item) {
    h.advance(1s); // never a double click
    h.tap(item.center_x(), item.center_y());
  }
  bool tap(std::string_view label) {
    const auto item = h.find(label);
    if (item) {
      tap(*item);
    }
    return item.has_value();
  }
  qn_app::Tab& active() { return *app->tabs.active_tab(); }
  void clipboard_text(const char* text) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    ImGui::SetClipboardText(text);
    ImGui::SetCurrentContext(previous);
  }
  qn_app::ui::EditorState& editor() { return app->pages_of(active()).editor; }
  template <class Fn> void in_context(Fn&& fn) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    fn(ImGui::GetIO());
    ImGui::SetCurrentContext(previous);
  }
  std::string result_pane_text() {
    for (ImGuiWindow* w : h.context()->Windows) {
      if (w->Active && std::string_view(w->Name).find("qn-result-pane") != std::string_view::npos) {
        return text_within(h, *w);
      }
    }
    return {};
  }
  // The scroll area holding the active tab's text.
  ImGuiWindow* text_scroll_area() {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "/%08X",
                  static_cast<unsigned>(qn_app::editor::scroll_area_id(active().id)));
    for (ImGuiWindow* w : h.context()->Windows) {
      const std::string_view name(w->Name);
      if (w->Active && name.ends_with(suffix)) {
        return w;
      }
    }
    return nullptr;
  }
  // Puts the text into a fresh tab of the tool and lets its validation finish.
  void open_text(ToolKind tool, std::string text) {
    app->tabs.new_tab(tool, "Doc", qn_app::IndentStyle::TwoSpaces, false);
    app->tabs.tabs.back().set_content(std::move(text), h.now());
    settle();
    ASSERT_TRUE(active().status.kind == TabStatusKind::Done ||
                active().status.kind == TabStatusKind::Failed);
  }
  // Clicks into the text at its end, where typing then goes.
  void focus_text_end() {
    const auto area = h.find_id(qn_app::editor::text_area_id(active().id));
    ASSERT_TRUE(area);
    tap(*area);
    h.press_key(GLFW_KEY_END, CTRL);
    settle();
  }

  qn_app::harness::Harness::FrameFn fn;
};

TEST_F(InputFramesTest, AQuickClickThatStartsAJobIsFollowedByFramesUntilTheResultIsDrawn) {
  open_text(ToolKind::Parse, R"({"key":[1,2]})");
  EXPECT_EQ(result_pane_text().find("\"key\""), std::string::npos);
  ASSERT_TRUE(tap(qn_app::ui::icon_label(qn_app::ui::Format, "Format")));
  settle();
  EXPECT_EQ(active().status.kind, TabStatusKind::Done);
  EXPECT_EQ(active().output, "{\n  \"key\": [\n    1,\n    2\n  ]\n}");
  // Drawn without any further input.
  EXPECT_NE(result_pane_text().find("\"key\": ["), std::string::npos) << result_pane_text();
  // And then the window sleeps: nothing is left to draw.
  EXPECT_EQ(h.run_as_window(fn, 10min), qn_app::runner::MIN_SETTLE_FRAMES);
}

TEST_F(InputFramesTest, AQuickClickThatSwitchesThePageRedrawsTheStripAndTheSidebar) {
  settle();
  const std::string diff = app->i18n.tr(ToolKind(ToolKind::Diff).title_key());
  ASSERT_TRUE(tap(qn_app::ui::icon_label(ToolKind(ToolKind::Diff).icon(), diff)));
  settle();
  ASSERT_EQ(active().tool, ToolKind::Diff);
  // The strip shows the new tab as well as the page below it does.
  EXPECT_NE(window_text(h, qn_app::shell::TAB_STRIP_ID).find(active().title), std::string::npos)
      << window_text(h, qn_app::shell::TAB_STRIP_ID);
  // What a frame after more input would draw is drawn already.
  const std::string strip = window_text(h, qn_app::shell::TAB_STRIP_ID);
  const std::string sidebar = window_text(h, qn_app::shell::SIDEBAR_ID);
  h.press_key(GLFW_KEY_LEFT_SHIFT); // input that changes nothing
  h.run_as_window(fn);
  EXPECT_EQ(window_text(h, qn_app::shell::TAB_STRIP_ID), strip);
  EXPECT_EQ(window_text(h, qn_app::shell::SIDEBAR_ID), sidebar);
}

TEST_F(InputFramesTest, QuickKeysAreEachSeen) {
  open_text(ToolKind::Editor, "[1234567890]");
  focus_text_end();
  // Six Backspaces, then two taps of "x" with their characters, all in one poll.
  for (int i = 0; i < 6; ++i) {
    h.press_key(GLFW_KEY_BACKSPACE);
  }
  for (int i = 0; i < 2; ++i) {
    h.key_event(GLFW_KEY_X, qn_app::gui::InputQueue::KeyAction::Press);
    h.type_text("x");
    h.key_event(GLFW_KEY_X, qn_app::gui::InputQueue::KeyAction::Release);
  }
  settle();
  EXPECT_EQ(active().input, "[12345xx");
  // Ctrl+Z right after, Ctrl let go before the Z.
  using A = qn_app::gui::InputQueue::KeyAction;
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Press);
  h.key_event(GLFW_KEY_Z, A::Press, CTRL);
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Release);
  h.key_event(GLFW_KEY_Z, A::Release);
  settle();
  EXPECT_EQ(active().input, "[12345");
}

TEST_F(InputFramesTest, CtrlFThenTypingFillsTheFindFieldAndLeavesTheTextAlone) {
  open_text(ToolKind::Parse, R"({"alpha": 1, "beta": 2})");
  focus_text_end();
  const std::string before(active().input.view());
  h.press_key(GLFW_KEY_F, CTRL);
  h.type_text("beta");
  settle();
  EXPECT_EQ(active().input, before);
  EXPECT_TRUE(editor().bar_open);
  EXPECT_EQ(editor().search, "beta");
  // Ctrl+H goes to the same field, with the replace row.
  h.press_key(GLFW_KEY_H, CTRL);
  h.press_key(GLFW_KEY_BACKSPACE);
  settle();
  EXPECT_TRUE(editor().replace_visible);
  EXPECT_EQ(editor().search, "bet");
  EXPECT_EQ(active().input, before);
  // Escape closes the bar and gives the keyboard back to the text, search kept.
  h.press_key(GLFW_KEY_ESCAPE);
  settle();
  EXPECT_FALSE(editor().bar_open);
  EXPECT_EQ(editor().search, "bet");
  h.press_key(GLFW_KEY_END, CTRL);
  h.type_text(" ");
  settle();
  EXPECT_EQ(active().input, before + " ");
}

TEST_F(InputFramesTest, AClickUnderTheTextPutsTheCaretAtItsEnd) {
  open_text(ToolKind::Editor, "[1,\n 2]");
  const ImGuiWindow* scroll = text_scroll_area();
  ASSERT_NE(scroll, nullptr);
  const auto area = h.find_id(qn_app::editor::text_area_id(active().id));
  ASSERT_TRUE(area);
  // Near the left edge, on the fourth row (inside the rows the area asks for) and in the
  // empty box below them.
  const float x = area->x0 + 4.0f;
  const float row = (area->y1 - area->y0) / static_cast<float>(qn_app::editor::MIN_DESIRED_ROWS);
  const float ys[] = {area->y0 + row * 3.5f, scroll->InnerRect.Max.y - 4.0f};
  ASSERT_GT(ys[1], area->y1);
  std::string expected(active().input.view());
  for (const float y : ys) {
    h.advance(1s);
    h.tap(x, y);
    h.type_text("x");
    settle();
    expected += "x";
    EXPECT_EQ(active().input, expected) << y;
  }
}

TEST_F(InputFramesTest, AClickInAnEmptyFieldFocusesIt) {
  app->tabs.new_tab(ToolKind::Editor, "Doc", qn_app::IndentStyle::TwoSpaces, false);
  settle();
  const ImGuiWindow* scroll = text_scroll_area();
  ASSERT_NE(scroll, nullptr);
  h.advance(1s);
  h.tap(scroll->InnerRect.GetCenter().x, scroll->InnerRect.Max.y - 4.0f);
  h.type_text("{}");
  settle();
  EXPECT_EQ(active().input, "{}");
}

TEST_F(InputFramesTest, ALongFrameDoesNotRepeatAHeldPaste) {
  open_text(ToolKind::Editor, "[]");
  focus_text_end();
  clipboard_text("中文😀");
  using A = qn_app::gui::InputQueue::KeyAction;
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Press);
  h.key_event(GLFW_KEY_V, A::Press, CTRL);
  h.frame(fn);
  // The pasted characters are new to the font atlas: the next frame rebuilds it, slowly.
  h.advance(1500ms);
  h.frame(fn);
  h.advance(16ms);
  h.key_event(GLFW_KEY_V, A::Release, CTRL);
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Release);
  settle();
  EXPECT_EQ(active().input, "[]中文😀");
}

// What is typed or clicked into the window while the Open dialog holds it was meant for the
// dialog: none of it reaches the page after the dialog closes, also when the window system hands
// it over only on a later poll, and the keys let go meanwhile are up afterwards.
TEST_F(InputFramesTest, InputThatArrivesWhileAFileDialogIsOpenIsDropped) {
  using A = qn_app::gui::InputQueue::KeyAction;
  using Poll = std::function<void(qn_app::harness::Harness&)>;
  open_text(ToolKind::Parse, "[1]");
  focus_text_end();
  const auto format = h.find(qn_app::ui::icon_label(qn_app::ui::Format, "Format"));
  ASSERT_TRUE(format);
  const std::size_t tabs = app->tabs.tabs.size();
  // The keys of Ctrl+O let go while the dialog is up.
  const Poll ctrl_o_up = [](qn_app::harness::Harness& window) {
    window.key_event(GLFW_KEY_O, A::Release, CTRL);
    window.key_event(GLFW_KEY_LEFT_CONTROL, A::Release);
  };
  const Poll typed = [](qn_app::harness::Harness& window) { window.type_text("xyz"); };
  const Poll shortcut = [](qn_app::harness::Harness& window) {
    window.press_key(GLFW_KEY_T, CTRL);
  };
  const Poll clicked = [&](qn_app::harness::Harness& window) {
    window.tap(format->center_x(), format->center_y());
  };
  const Poll nothing = [](qn_app::harness::Harness&) {};
  const struct {
    const char* name;
    std::vector<Poll> polls;
  } cases[] = {
      {"all on the first poll", {[&](qn_app::harness::Harness& window) {
         ctrl_o_up(window);
         typed(window);
         shortcut(window);
         clicked(window);
       }}},
      {"the typing on the second and third poll", {ctrl_o_up, nothing, typed, shortcut, clicked}},
  };
  for (const auto& c : cases) {
    h.during_dialogs_over_polls(c.polls);
    h.advance(1s);
    h.key_event(GLFW_KEY_LEFT_CONTROL, A::Press);
    h.key_event(GLFW_KEY_O, A::Press, CTRL); // the fixture's dialog is cancelled
    settle();
    ASSERT_THAT(dialog_arguments(), testing::Contains("--title=Open JSON file")) << c.name;
    EXPECT_EQ(active().input, "[1]") << c.name;
    EXPECT_EQ(app->tabs.tabs.size(), tabs) << c.name;
    EXPECT_TRUE(active().output.empty()) << c.name; // no Format
    in_context([&](ImGuiIO& io) {
      EXPECT_FALSE(io.KeysDown[GLFW_KEY_O]) << c.name;
      EXPECT_FALSE(io.KeysDown[GLFW_KEY_LEFT_CONTROL]) << c.name;
      EXPECT_FALSE(io.MouseDown[0]) << c.name;
    });
  }

  // Input after the dialog is the page's again.
  h.during_dialogs(nullptr);
  h.type_text("0");
  settle();
  EXPECT_EQ(active().input, "[1]0");
}

// A conversion that fails right after an edit keeps its error in view: the strict validation that
// the edit scheduled brings no "0 ms" and no error of its own over it, and the output of the
// previous text stays beside the new one.
TEST_F(InputFramesTest, AConversionFailureIsNotReplacedByTheValidationOfTheSameText) {
  using A = qn_app::gui::InputQueue::KeyAction;
  const struct {
    ToolKind::Value tool;
    std::string good;
    std::string output;
    std::string broken;
    std::string failure; // the start of the status text
    std::string shown;   // a part of it the harness's font draws
  } cases[] = {
      {ToolKind::Convert, "a: 1\n", "{\n  \"a\": 1\n}", "a: [1\n", "YAML 解析失败",
       "flow sequence without a closing bracket"},
      {ToolKind::Json5, "{a: 1}", "{\n  \"a\": 1\n}", "{a: }", "JSON5 解析失败：",
       "expected value at line 1 column 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.broken);
    app->tabs.new_tab(c.tool, "Doc", qn_app::IndentStyle::TwoSpaces, false);
    active().options.set("direction", qn_convert::OptionValue(std::string("text-to-json")));
    active().set_content(c.good, h.now());
    settle();
    const std::string convert = qn_app::ui::icon_label(qn_app::ui::Convert, "Convert");
    ASSERT_TRUE(tap(convert));
    settle();
    ASSERT_EQ(active().status.kind, TabStatusKind::Done);
    ASSERT_EQ(active().output, c.output);

    // Paste the broken text over the whole document and convert at once.
    focus_text_end();
    clipboard_text(c.broken.c_str());
    h.press_key(GLFW_KEY_A, CTRL);
    h.key_event(GLFW_KEY_LEFT_CONTROL, A::Press);
    h.key_event(GLFW_KEY_V, A::Press, CTRL);
    h.key_event(GLFW_KEY_V, A::Release, CTRL);
    h.key_event(GLFW_KEY_LEFT_CONTROL, A::Release);
    ASSERT_TRUE(tap(convert));
    settle(); // past the validation's deadline, until the window would sleep
    ASSERT_EQ(active().input, c.broken);
    EXPECT_FALSE(active().deadline);
    EXPECT_FALSE(active().waits_for_job());
    EXPECT_EQ(active().status.kind, TabStatusKind::Failed);
    EXPECT_THAT(active().status.message, testing::StartsWith(c.failure));
    EXPECT_THAT(window_text(h, qn_app::shell::STATUS_BAR_ID), testing::HasSubstr(c.shown));
    EXPECT_THAT(window_text(h, qn_app::shell::STATUS_BAR_ID),
                testing::Not(testing::HasSubstr(" ms")));
    // A JSON5 failure points into the JSON5 text; a YAML one at no strict-JSON position.
    EXPECT_EQ(active().parse_error.has_value(), c.tool == ToolKind::Json5);
    EXPECT_EQ(active().output, c.output);
    EXPECT_FALSE(active().output_is_current());

    // The next edit ends it.
    focus_text_end();
    h.type_text(" ");
    settle(0s);
    EXPECT_NE(active().status.kind, TabStatusKind::Failed);
  }
}

} // namespace

namespace {

// Each button of a tool page starts its own job once the page has been drawn: the step from the
// page's request to the action runs in the application's own page dispatch.
TEST_F(InputFramesTest, EachActionButtonOfAToolPageRunsItsOwnAction) {
  using qn_app::ui::icon_label;
  namespace ui = qn_app::ui;
  const struct {
    ToolKind::Value tool;
    std::string input;
    std::string button;
    TabStatusKind status;
    std::string output;
  } cases[] = {
      {ToolKind::Parse, R"({"b": [1]})", icon_label(ui::Format, "Format"), TabStatusKind::Done,
       "{\n  \"b\": [\n    1\n  ]\n}"},
      {ToolKind::Parse, R"({"b": [1]})", icon_label(ui::Minify, "Minify"), TabStatusKind::Done,
       R"({"b":[1]})"},
      {ToolKind::Json5, "{a: 1}", icon_label(ui::Convert, "Convert"), TabStatusKind::Done,
       "{\n  \"a\": 1\n}"},
      {ToolKind::Json5, "{a: 1}", icon_label(ui::Format, "Format"), TabStatusKind::Failed, ""},
      {ToolKind::Json5, "{a: 1}", icon_label(ui::Minify, "Minify"), TabStatusKind::Failed, ""},
      {ToolKind::Convert, R"({"a": 1})", icon_label(ui::Convert, "Convert"), TabStatusKind::Done,
       "a: 1\n"},
  };
  for (const auto& c : cases) {
    open_text(c.tool, c.input);
    ASSERT_TRUE(tap(c.button)) << c.button;
    settle();
    EXPECT_EQ(active().status.kind, c.status) << c.button << " on " << c.input;
    EXPECT_EQ(active().output, c.output) << c.button << " on " << c.input;
  }
  // Copy result puts the output on the clipboard.
  open_text(ToolKind::Parse, "[1]");
  ASSERT_TRUE(tap(icon_label(ui::Format, "Format")));
  settle();
  ASSERT_TRUE(tap(icon_label(ui::Copy, "Copy result")));
  settle(0s); // the toast is still up
  EXPECT_EQ(clipboard.text(), "[\n  1\n]");
  EXPECT_EQ(last_toast(), "Copied to clipboard");
}

} // namespace

namespace {

// A change made by the frame after the areas above the page were drawn asks for the frame
// that shows it, and a job started by the page asks for the job repaint at once.
TEST_F(InputFramesTest, TheFrameOfAClickAsksForTheFramesItsChangesNeed) {
  open_text(ToolKind::Parse, "[1]");
  ASSERT_TRUE(tap(qn_app::ui::icon_label(qn_app::ui::Format, "Format")));
  h.frame(fn); // pressed
  h.frame(fn); // released: the job starts
  ASSERT_EQ(active().status.kind, TabStatusKind::Processing);
  ASSERT_TRUE(h.repaint_request().at);
  EXPECT_EQ(*h.repaint_request().at, h.now() + qn_app::JOB_REPAINT_INTERVAL);
  settle();

  const std::string diff = app->i18n.tr(ToolKind(ToolKind::Diff).title_key());
  ASSERT_TRUE(tap(qn_app::ui::icon_label(ToolKind(ToolKind::Diff).icon(), diff)));
  h.frame(fn);
  h.frame(fn);
  ASSERT_EQ(active().tool, ToolKind::Diff);
  EXPECT_TRUE(h.repaint_request().immediate);
  settle();
  // A frame that changes nothing asks for nothing.
  h.frame(fn);
  EXPECT_FALSE(h.repaint_request().immediate);
  EXPECT_FALSE(h.repaint_request().at);
}

} // namespace

namespace {

// A long result is indexed a part per frame: the frames go on by themselves until it is shown.
TEST_F(InputFramesTest, AResultStillBeingIndexedIsShownWithoutFurtherInput) {
  open_text(ToolKind::Parse, "[1]");
  std::string output = "[\n";
  while (output.size() < 5 * qn_app::pages::OUTPUT_SCAN_BYTES_PER_FRAME) {
    output += "  \"first rows of a long result\",\n";
  }
  output += "  0\n]";
  active().store_output(std::move(output));
  h.press_key(GLFW_KEY_LEFT_SHIFT); // the frame that takes the result in
  const int frames = settle(0s);
  EXPECT_GT(frames, 5);
  EXPECT_NE(result_pane_text().find("first rows of a long result"), std::string::npos);
}

} // namespace

namespace {

// Leaving focus mode by the status bar's button, drawn after the top bar: the top bar and the
// sidebar come back without further input.
TEST_F(InputFramesTest, LeavingFocusModeByItsButtonBringsBackTheTopBar) {
  h.press_key(GLFW_KEY_F11);
  settle();
  ASSERT_TRUE(app->focus_mode);
  EXPECT_EQ(shown_window(h, qn_app::shell::TOP_BAR_ID), nullptr);
  ASSERT_TRUE(tap(app->i18n.tr("desktop.commands.focusMode")));
  settle();
  EXPECT_FALSE(app->focus_mode);
  EXPECT_NE(shown_window(h, qn_app::shell::TOP_BAR_ID), nullptr);
  EXPECT_NE(shown_window(h, qn_app::shell::SIDEBAR_ID), nullptr);
  EXPECT_NE(window_text(h, qn_app::shell::TOP_BAR_ID).find("Keyboard shortcuts"),
            std::string::npos);
}

} // namespace

namespace {

// Replace all, clicked in the find bar below the status bar: the sizes the status bar shows
// and the match counter follow without further input.
TEST_F(InputFramesTest, ReplaceAllUpdatesTheBarsWithoutFurtherInput) {
  open_text(ToolKind::Editor, R"(["aa", "aa", "aa"])");
  const std::string status_before = window_text(h, qn_app::shell::STATUS_BAR_ID);
  ASSERT_NE(status_before.find("18.00 B"), std::string::npos) << status_before;
  h.press_key(GLFW_KEY_H, CTRL);
  h.type_text("aa");
  settle();
  const auto replace_all = h.find("Replace all");
  ASSERT_TRUE(replace_all);
  tap(*replace_all);
  settle();
  EXPECT_EQ(active().input, R"(["", "", ""])");
  const std::string status = window_text(h, qn_app::shell::STATUS_BAR_ID);
  EXPECT_NE(status.find("12.00 B"), std::string::npos) << status;
  EXPECT_NE(window_text(h, qn_app::shell::CENTRAL_ID).find("No match"), std::string::npos);
}

} // namespace
