// The shortcuts and the commands: which key press runs which command, one per frame, the
// framework's own Ctrl+Tab switcher kept out, and the effect of every command.

#include "app_fixture.hpp"
#include "commands/commands.hpp"
#include "pages/input_editor.hpp"
#include "runtime/key_layout.hpp"
#include "ui/code_area.hpp"

#include <GLFW/glfw3.h>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_platform/config.hpp>

namespace {

namespace fs = std::filesystem;
using qn_app::App;
using qn_app::IndentStyle;
using qn_app::commands::Command;
using qn_app::gui::Gui;
using qn_app::gui::Modifiers;
using qn_app::ui::ToastKind;

// The field order is alt, ctrl, shift, then a fourth flag that is false throughout; for example,
// SHIFT_ALT sets the first and the third.
constexpr Modifiers NONE{};
constexpr Modifiers CTRL{false, true, false, false};
constexpr Modifiers SHIFT{false, false, true, false};
constexpr Modifiers CTRL_SHIFT{false, true, true, false};
constexpr Modifiers CTRL_ALT{true, true, false, false};
constexpr Modifiers SHIFT_ALT{true, false, true, false};
constexpr Modifiers CTRL_SHIFT_ALT{true, true, true, false};

class Commands : public AppFixture {
protected:
  // The command detected in the frame that delivers a press of the key.
  std::uint8_t detected(int key, Modifiers modifiers) {
    std::uint8_t byte = qn_app::commands::NO_COMMAND;
    h.press_key(key, modifiers);
    h.run_until_idle([&](Gui& g) {
      if (auto command = qn_app::commands::detect_shortcut(g)) {
        byte = qn_app::commands::command_byte(command);
      }
    });
    return byte;
  }
  void execute(Command command) {
    run([&](App& a, Gui& g) { a.execute(command, g); });
  }
  // Unlike `detected`, this runs the whole app UI, so the press goes through the app's own
  // shortcut handling.
  void press(int key, Modifiers modifiers) {
    h.press_key(key, modifiers);
    h.run_until_idle([&](Gui& g) { app->ui(g); });
  }
  // Adds tabs with NewTab until there are `count`; if there are already that many or more, it does
  // nothing.
  void add_tabs(std::size_t count) {
    while (tab_count() < count) {
      execute(Command::NewTab);
    }
  }
  // Gives the raw value of a present command, which the layout cases compare with `detected`.
  static std::uint8_t byte(Command c) { return static_cast<std::uint8_t>(c); }
};

TEST_F(Commands, EachBindingRunsItsCommandByTheModifierRule) {
  struct Case {
    int key;
    Modifiers modifiers;
    std::optional<Command> want;
  };
  // A binding that names Shift wins over one that only tolerates it: Ctrl+Shift+S gives SaveAs,
  // while Ctrl+Shift+O still gives Open. F11 with Ctrl gives nothing, and Ctrl+C without Shift
  // gives nothing because CopyResult asks for Shift.
  const Case cases[] = {
      {GLFW_KEY_O, CTRL, Command::Open},
      {GLFW_KEY_S, CTRL_SHIFT, Command::SaveAs},
      {GLFW_KEY_S, CTRL, Command::Save},
      {GLFW_KEY_TAB, CTRL, Command::NextTab},
      {GLFW_KEY_C, CTRL_SHIFT, Command::CopyResult},
      {GLFW_KEY_F, SHIFT_ALT, Command::Format},
      {GLFW_KEY_M, SHIFT_ALT, Command::Minify},
      {GLFW_KEY_T, CTRL, Command::NewTab},
      {GLFW_KEY_W, CTRL, Command::CloseTab},
      {GLFW_KEY_F, CTRL, Command::Find},
      {GLFW_KEY_H, CTRL, Command::Replace},
      {GLFW_KEY_EQUAL, CTRL, Command::ZoomIn},
      {GLFW_KEY_MINUS, CTRL, Command::ZoomOut},
      {GLFW_KEY_0, CTRL, Command::ZoomReset},
      {GLFW_KEY_SLASH, CTRL, Command::Shortcuts},
      {GLFW_KEY_F11, NONE, Command::FocusMode},
      // Alt and Shift not asked for may be down; Ctrl must match exactly.
      {GLFW_KEY_S, CTRL_ALT, Command::Save},
      {GLFW_KEY_O, CTRL_SHIFT, Command::Open},
      {GLFW_KEY_F11, SHIFT, Command::FocusMode},
      {GLFW_KEY_F11, CTRL, std::nullopt},
      {GLFW_KEY_F, CTRL_SHIFT_ALT, Command::Find},
      {GLFW_KEY_F, NONE, std::nullopt},
      {GLFW_KEY_S, NONE, std::nullopt},
      {GLFW_KEY_F, Modifiers{true, false, false, false}, std::nullopt},
      {GLFW_KEY_C, CTRL, std::nullopt},
  };
  for (const Case& c : cases) {
    // The message prints the key code and each modifier so that a failing case can be identified.
    EXPECT_EQ(detected(c.key, c.modifiers), qn_app::commands::command_byte(c.want))
        << "key " << c.key << " alt " << c.modifiers.alt << " ctrl " << c.modifiers.ctrl
        << " shift " << c.modifiers.shift;
  }
}

// Shortcuts follow the character a key types in the active layout, Shift included: the key
// press reaching the shortcuts carries the layout's key, worked out from what the window system
// says the key types alone and with Shift.
TEST_F(Commands, ShortcutsFollowTheCharacterTheKeyTypes) {
  using qn_app::gui::layout_key;
  constexpr auto NO = qn_app::commands::NO_COMMAND;
  const struct {
    const char* layout;
    int physical;
    std::optional<std::string_view> plain;
    std::optional<std::string_view> shifted;
    Modifiers modifiers;
    std::uint8_t command;
  } cases[] = {
      {"US: Ctrl+=", GLFW_KEY_EQUAL, "=", "+", CTRL, byte(Command::ZoomIn)},
      {"US: Ctrl+Shift+= types '+', which has no key", GLFW_KEY_EQUAL, "=", "+", CTRL_SHIFT,
       byte(Command::ZoomIn)},
      {"US: Ctrl+-", GLFW_KEY_MINUS, "-", "_", CTRL, byte(Command::ZoomOut)},
      {"US: Ctrl+0", GLFW_KEY_0, "0", ")", CTRL, byte(Command::ZoomReset)},
      {"US: Ctrl+Shift+0 types ')', which has no key", GLFW_KEY_0, "0", ")", CTRL_SHIFT,
       byte(Command::ZoomReset)},
      {"US: Ctrl+/", GLFW_KEY_SLASH, "/", "?", CTRL, byte(Command::Shortcuts)},
      {"US: Ctrl+Shift+S", GLFW_KEY_S, "s", "S", CTRL_SHIFT, byte(Command::SaveAs)},
      {"US: Shift+Alt+F", GLFW_KEY_F, "f", "F", SHIFT_ALT, byte(Command::Format)},
      {"German: Shift+0 types '='", GLFW_KEY_0, "0", "=", CTRL_SHIFT, byte(Command::ZoomIn)},
      {"German: Ctrl+0", GLFW_KEY_0, "0", "=", CTRL, byte(Command::ZoomReset)},
      {"German: Shift+7 types '/'", GLFW_KEY_7, "7", "/", CTRL_SHIFT, byte(Command::Shortcuts)},
      {"German: Ctrl+7", GLFW_KEY_7, "7", "/", CTRL, NO},
      {"German: the key right of '.' types '-'", GLFW_KEY_SLASH, "-", "_", CTRL,
       byte(Command::ZoomOut)},
      {"German: the key right of '0' types 'ß'", GLFW_KEY_MINUS, "\xC3\x9F", "?", CTRL,
       byte(Command::ZoomOut)},
      {"German: the key at US 'Y' types 'z'", GLFW_KEY_Y, "z", "Z", CTRL, NO},
      {"German: Ctrl+Shift+C", GLFW_KEY_C, "c", "C", CTRL_SHIFT, byte(Command::CopyResult)},
      {"French: Ctrl+=", GLFW_KEY_EQUAL, "=", "+", CTRL, byte(Command::ZoomIn)},
      {"French: Shift+':' types '/'", GLFW_KEY_PERIOD, ":", "/", CTRL_SHIFT,
       byte(Command::Shortcuts)},
      {"French: Ctrl+':'", GLFW_KEY_PERIOD, ":", "/", CTRL, NO},
      {"French: the key at US '0' types 'à'", GLFW_KEY_0, "\xC3\xA0", "0", CTRL,
       byte(Command::ZoomReset)},
      {"French: Shift+'à' types '0'", GLFW_KEY_0, "\xC3\xA0", "0", CTRL_SHIFT,
       byte(Command::ZoomReset)},
      {"French: the key at US '6' types '-'", GLFW_KEY_6, "-", "6", CTRL, byte(Command::ZoomOut)},
      {"French: the key at US 'Q' types 'a'", GLFW_KEY_Q, "a", "A", CTRL, NO},
      {"French: the key at US 'W' types 'z'", GLFW_KEY_W, "z", "Z", CTRL, NO},
      {"Russian: Ctrl+=", GLFW_KEY_EQUAL, "=", "+", CTRL, byte(Command::ZoomIn)},
      {"Russian: Ctrl+0", GLFW_KEY_0, "0", ")", CTRL, byte(Command::ZoomReset)},
      {"Russian: Shift+'\\' types '/'", GLFW_KEY_BACKSLASH, "\\", "/", CTRL_SHIFT,
       byte(Command::Shortcuts)},
      {"Russian: the key at US '/' types '.'", GLFW_KEY_SLASH, ".", ",", CTRL, NO},
      {"Russian: the key at US 'S' types '\xD1\x8B'", GLFW_KEY_S, "\xD1\x8B", "\xD0\xAB", CTRL,
       byte(Command::Save)},
      {"Russian: with Shift it types '\xD0\xAB'", GLFW_KEY_S, "\xD1\x8B", "\xD0\xAB", CTRL_SHIFT,
       byte(Command::SaveAs)},
      {"Dvorak: the key at US 'L' types 's'", GLFW_KEY_L, "s", "S", CTRL, byte(Command::Save)},
      {"Dvorak: the key at US 'S' types 'o'", GLFW_KEY_S, "o", "O", CTRL, byte(Command::Open)},
      {"Greek: the key at US 'F' types '\xCF\x86'", GLFW_KEY_F, "\xCF\x86", "\xCE\xA6", CTRL,
       byte(Command::Find)},
      {"no name for the key", GLFW_KEY_T, std::nullopt, std::nullopt, CTRL, byte(Command::NewTab)},
      {"F11 keeps its code whatever it types", GLFW_KEY_F11, "x", "=", NONE,
       byte(Command::FocusMode)},
  };
  for (const auto& c : cases) {
    // layout_key picks the shifted character when Shift is down. German 0 with Shift types '=', so
    // Ctrl+Shift there detects ZoomIn just as US Ctrl+= does. Where the character is no key name,
    // the physical key stays, as the unnamed T and F11 cases show.
    const int key = layout_key(c.physical, {c.plain, c.shifted}, c.modifiers.shift);
    EXPECT_EQ(detected(key, c.modifiers), c.command) << c.layout;
  }
  using qn_app::gui::KeyCharacters;
  // Unshifted, the Y key that types "z" becomes Z; with Shift, the Z key that types "Y" becomes Y.
  EXPECT_EQ(layout_key(GLFW_KEY_Y, KeyCharacters{"z", "Z"}, false), GLFW_KEY_Z);
  EXPECT_EQ(layout_key(GLFW_KEY_Z, KeyCharacters{"y", "Y"}, true), GLFW_KEY_Y);
  // Not one character: not a key name.
  EXPECT_EQ(layout_key(GLFW_KEY_SLASH, KeyCharacters{"ab", "cd"}, true), GLFW_KEY_SLASH);
  // An empty shifted character with Shift down leaves the physical key unchanged.
  EXPECT_EQ(layout_key(GLFW_KEY_0, KeyCharacters{"0", ""}, true), GLFW_KEY_0);
}

TEST_F(Commands, OneCommandPerFrameAndTheSecondPressReachesTheWidgets) {
  using A = qn_app::gui::InputQueue::KeyAction;
  // All six events go into one frame. The fixture's single tab becomes two, showing that Ctrl+T
  // ran, while Ctrl+W stays among the unconsumed presses for the widgets.
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Press);
  h.key_event(GLFW_KEY_T, A::Press, CTRL);
  h.key_event(GLFW_KEY_W, A::Press, CTRL);
  h.key_event(GLFW_KEY_T, A::Release, CTRL);
  h.key_event(GLFW_KEY_W, A::Release, CTRL);
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Release);
  frame();
  EXPECT_EQ(tab_count(), 2u); // Ctrl+T ran, Ctrl+W did not
  std::vector<int> left;
  for (const auto& p : h.unconsumed_presses()) {
    left.push_back(p.key);
  }
  EXPECT_THAT(left, testing::Contains(GLFW_KEY_W));
  EXPECT_THAT(left, testing::Not(testing::Contains(GLFW_KEY_T)));
}

TEST_F(Commands, CtrlTabSwitchesTabsWithoutTheFrameworksWindowSwitcher) {
  add_tabs(3);
  app->tabs.active = 2;
  frame();
  frame();
  // Starting at index 2 of 3 tabs, NextTab wraps to 0 and then goes to 1. A null
  // NavWindowingTarget means the framework's Ctrl+Tab window switcher did not open.
  for (std::size_t want : {0u, 1u}) {
    press(GLFW_KEY_TAB, CTRL);
    EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(want));
    EXPECT_EQ(h.context()->NavWindowingTarget, nullptr);
  }
  // Tab held down with Ctrl repeats the command, still without the switcher.
  using A = qn_app::gui::InputQueue::KeyAction;
  // From index 1, the press moves to 2 and the repeat that follows one second later moves to 0,
  // which the check below expects.
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Press);
  h.key_event(GLFW_KEY_TAB, A::Press, CTRL);
  frame();
  h.advance(std::chrono::seconds(1));
  h.key_event(GLFW_KEY_TAB, A::Repeat, CTRL);
  frame();
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(0));
  EXPECT_EQ(h.context()->NavWindowingTarget, nullptr);
  h.key_event(GLFW_KEY_TAB, A::Release, CTRL);
  h.key_event(GLFW_KEY_LEFT_CONTROL, A::Release);
  frame();
  EXPECT_EQ(h.context()->NavWindowingTarget, nullptr);
}

TEST_F(Commands, CtrlFInAFocusedTextOpensTheBarAndTypesNothing) {
  tab(0).set_content("abc", h.now());
  // Shortcut detection runs before the editor is drawn in the same frame.
  auto page = [&](Gui& g) {
    if (auto command = qn_app::commands::detect_shortcut(g)) {
      app->execute(*command, g);
    }
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 600));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::Tab& t = *app->tabs.active_tab();
    qn_app::editor::show(g, t, app->pages.of(t).editor, app->i18n, app->toasts);
    ImGui::End();
  };
  h.frame(page);
  const auto area = h.find_id(qn_app::editor::text_area_id(tab(0).id));
  ASSERT_TRUE(area);
  // A point 40 by 5 inside the text area is pressed and released in separate frames, so the text
  // becomes the active item before the shortcut arrives.
  h.move_mouse(area->x0 + 40, area->y0 + 5);
  h.frame(page);
  h.mouse_button(ImGuiMouseButton_Left, true);
  h.frame(page);
  h.mouse_button(ImGuiMouseButton_Left, false);
  h.frame(page);
  ASSERT_NE(h.context()->ActiveId, 0u);

  // Ctrl+F with the text focused opens the bar without replace, and "abc" shows that no 'f' was
  // typed.
  h.press_key(GLFW_KEY_F, CTRL);
  h.run_until_idle(page);
  h.frame(page);
  const auto& editor = app->pages.of(tab(0)).editor;
  EXPECT_TRUE(editor.bar_open);
  EXPECT_FALSE(editor.replace_visible);
  EXPECT_EQ(tab(0).input.view(), "abc");

  // Ctrl+H then shows replace while the search stays empty and the text stays unchanged.
  h.press_key(GLFW_KEY_H, CTRL);
  h.run_until_idle(page);
  EXPECT_TRUE(editor.replace_visible);
  EXPECT_EQ(tab(0).input.view(), "abc");
  EXPECT_EQ(editor.search, "");
}

TEST_F(Commands, FindEmptiesTheReplacementAndReplaceKeepsIt) {
  auto& editor = app->pages.of(tab(0)).editor;
  editor.replacement = "kept";
  // Replace keeps the replacement text, while Find empties it.
  execute(Command::Replace);
  EXPECT_TRUE(editor.bar_open && editor.replace_visible);
  EXPECT_EQ(editor.replacement, "kept");
  execute(Command::Find);
  EXPECT_TRUE(editor.bar_open && !editor.replace_visible);
  EXPECT_EQ(editor.replacement, "");
  // Without a tab nothing happens.
  app->tabs.active.reset();
  // Passes as long as Find runs with no active tab without failing.
  execute(Command::Find);
}

TEST_F(Commands, NewTabFollowsTheSettingsNotTheActiveTab) {
  // The new tab's indent comes from the setting, 4 giving FourSpaces, and not from the active
  // tab's Tab. The fixture starts with one tab, so NewTab makes two and activates index 1.
  app->settings.indent_size = 4;
  app->settings.sort_keys = true;
  tab(0).indent = IndentStyle::Tab;
  execute(Command::NewTab);
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(1).indent, IndentStyle::FourSpaces);
  EXPECT_TRUE(tab(1).sort_keys);
  EXPECT_EQ(tab(1).title, "JSON Parse");
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(1));
}

TEST_F(Commands, CloseTabActivatesTheTabThatTookItsPlaceOrTheNewLast) {
  struct Case {
    std::size_t tabs;
    std::optional<std::size_t> active;
    std::optional<std::size_t> want_active;
    std::size_t want_tabs;
    std::uint64_t want_active_id; // 0: none
  };
  // Closing the last of three tabs (active 2) activates the new last one, index 1 with id 2;
  // closing index 1 lets the tab with id 3 take its place. An active index out of range (7) or no
  // active tab closes nothing. The ids start at 1 again after each reset, as the expected ids
  // show.
  const Case cases[] = {
      {3, 2, 1, 2, 2}, {3, 0, 0, 2, 2},
      {3, 1, 1, 2, 3}, {1, 0, std::nullopt, 0, 0},
      {3, 7, 7, 3, 0}, {3, std::nullopt, std::nullopt, 3, 0},
  };
  for (const Case& c : cases) {
    app->tabs = {};
    add_tabs(c.tabs);
    app->tabs.active = c.active;
    // Each tab gets content and a page state, so closing it has a page state to drop.
    for (auto& t : app->tabs.tabs) {
      t.set_content("{\"x\":1}", h.now());
      app->pages.of(t);
    }
    execute(Command::CloseTab);
    EXPECT_EQ(app->tabs.active, c.want_active);
    EXPECT_EQ(tab_count(), c.want_tabs);
    if (c.want_active_id != 0) {
      EXPECT_EQ(app->tabs.active_tab()->id, c.want_active_id);
    }
  }
  // The closed tab's page states are gone.
  app->tabs = {};
  add_tabs(1);
  app->pages.of(tab(0));
  // The page count before the close is compared with the count after it.
  const std::size_t before = app->pages.size();
  execute(Command::CloseTab);
  EXPECT_EQ(app->pages.size(), before - 1);
}

TEST_F(Commands, NextTabWrapsAndClearsTheIndexWithoutTabs) {
  add_tabs(3);
  app->tabs.active = 2;
  // Active index 2 of 3 wraps to 0. With no active tab it stays empty, and a stale index 0 with no
  // tabs is cleared.
  execute(Command::NextTab);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(0));
  app->tabs.active.reset();
  execute(Command::NextTab);
  EXPECT_EQ(app->tabs.active, std::nullopt);
  app->tabs.tabs.clear();
  app->tabs.active = 0;
  execute(Command::NextTab);
  EXPECT_EQ(app->tabs.active, std::nullopt);
}

TEST_F(Commands, CopyResultCopiesTheOutputOrSaysWhyNot) {
  // Five toasts are raised: nothing to copy with no output, the same for an input without a
  // result, success, failure, and no tab. Only four are kept, so the first one is gone.
  execute(Command::CopyResult); // no output yet
  tab(0).set_content("{\"in\":1}", h.now());
  execute(Command::CopyResult); // an input is not a result
  tab(0).store_output("{\n  \"out\": \"数据\"\n}");
  execute(Command::CopyResult);
  EXPECT_EQ(clipboard.text(), "{\n  \"out\": \"数据\"\n}");
  // The clipboard is made to fail as occupied, so the next copy raises the error toast.
  clipboard.fail_with(
      qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Occupied, {}});
  execute(Command::CopyResult);
  app->tabs.active.reset();
  execute(Command::CopyResult);
  // Four toasts at most: the fifth pushed out the first.
  EXPECT_THAT(toasts(),
              testing::ElementsAre(
                  std::pair{ToastKind::Info, "Nothing to copy yet"},
                  std::pair{ToastKind::Success, "Copied to clipboard"},
                  std::pair{ToastKind::Error, "Copy failed, please select the text manually"},
                  std::pair{ToastKind::Info, "No tab is open"}));
}

TEST_F(Commands, TheWindowFlagsToggle) {
  // Ctrl+/ flips the shortcuts window each time, F11 turns focus mode on, and a second About
  // closes that window again.
  press(GLFW_KEY_SLASH, CTRL);
  EXPECT_TRUE(app->shortcuts_open);
  press(GLFW_KEY_SLASH, CTRL);
  EXPECT_FALSE(app->shortcuts_open);
  press(GLFW_KEY_F11, NONE);
  EXPECT_TRUE(app->focus_mode);
  execute(Command::Settings);
  execute(Command::About);
  EXPECT_TRUE(app->settings_open && app->about_open);
  execute(Command::About);
  EXPECT_FALSE(app->about_open);
}

TEST_F(Commands, ZoomResetGoesBackToExactlyOneAndSaves) {
  // After two ZoomIn steps, Ctrl+0 must give exactly 1.0 in the app, in its settings and in the
  // settings loaded back from disk.
  execute(Command::ZoomIn);
  execute(Command::ZoomIn);
  EXPECT_NE(app->font_scale, 1.0f);
  press(GLFW_KEY_0, CTRL);
  EXPECT_EQ(app->font_scale, 1.0f);
  EXPECT_EQ(app->settings.font_scale, 1.0f);
  EXPECT_EQ(qn_platform::config::load_settings().font_scale, 1.0f);
}

TEST_F(Commands, FormatNeedsATabWithText) {
  // On an empty tab, Format does nothing, so the status stays Idle.
  press(GLFW_KEY_F, SHIFT_ALT); // an empty tab
  EXPECT_EQ(tab(0).status.kind, qn_app::TabStatusKind::Idle);
  tab(0).set_content("{\"b\":1}", h.now());
  press(GLFW_KEY_F, SHIFT_ALT);
  // Started at once; a fast worker may already have answered.
  EXPECT_THAT(tab(0).status.kind,
              testing::AnyOf(qn_app::TabStatusKind::Processing, qn_app::TabStatusKind::Done));
  // Removes every tab.
  app->tabs = {};
  press(GLFW_KEY_F, SHIFT_ALT); // no tab: nothing to do, nothing breaks
  EXPECT_EQ(tab_count(), 0u);
}

TEST_F(Commands, CtrlSSavesAndCtrlShiftSSavesAs) {
  // The dialog is set to answer with `first`. Save As passes "--save" to it and writes the file.
  // The recorded arguments are then deleted, so an empty list afterwards shows that Ctrl+S wrote
  // to the same file without opening a dialog.
  const fs::path first = files() / "first.json";
  tab(0).set_content("[1]", h.now());
  dialog_answers(first);
  press(GLFW_KEY_S, CTRL_SHIFT);
  EXPECT_EQ(read(first), "[1]");
  EXPECT_THAT(dialog_arguments(), testing::Contains("--save"));
  fs::remove(env.root() / "zenity-args.txt");
  tab(0).set_content("[2]", h.now());
  press(GLFW_KEY_S, CTRL);
  EXPECT_EQ(read(first), "[2]");
  EXPECT_TRUE(dialog_arguments().empty());
  EXPECT_EQ(last_toast(), "Saved to " + first.string());
}

} // namespace
