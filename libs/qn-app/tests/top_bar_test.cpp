// The top bar (title, tool picker, tool search, command bar with the recent files), the theme,
// language and font-size menus, and the settings, about and shortcuts windows, driven through
// the whole application frame in the headless harness.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "shell/layout.hpp"
#include "shell/top_bar.hpp"
#include "shell/windows.hpp"
#include "ui/appearance_menus.hpp"
#include "ui/command_bar.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_platform/config.hpp>

namespace {

namespace fs = std::filesystem;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Item;
using qn_app::theme::ThemeChoice;
using qn_app::ui::ToastKind;
using qn_i18n::Locale;
using testing::HasSubstr;
using testing::Not;

// Ids that end the labels of the recent-files combo and of each of its entries. Every entry
// carries only RECENT_ENTRY as its label, so entries are told apart by the order they were
// recorded in, never by label.
constexpr const char* RECENT_COMBO = "##qn-recent-files";
constexpr const char* RECENT_ENTRY = "##qn-recent-entry";

// Text up to the first line break, or all of it when there is none: find returns npos and substr
// clamps that count to the string's end.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Runs the whole application's ui through the headless harness. The helpers read h.items() and the
// draw data of the last frame drawn, so each step that changes state draws at least one frame
// before it reads anything.
class TopBar : public AppFixture {
protected:
  TopBar() {
    // Two frames before any test step, so that the items and window sizes a test reads come from a
    // frame laid out after a previous one.
    frame();
    frame();
  }
  void click(std::string_view label) {
    // An ASSERT in a void helper only returns from the helper: the calling test goes on after a
    // missed label, with the failure recorded.
    ASSERT_TRUE(h.click(label, [&](Gui& g) { app->ui(g); })) << label;
  }
  // Clicks an item of the last frame (entries of a list share one label).
  void click_item(const Item& it) {
    // Hover, press and release each get their own frame, so the item is hovered before the button
    // goes down and the release completes the click. Clicking by label could not pick one of
    // several entries that share a label.
    h.move_mouse(it.center_x(), it.center_y());
    frame();
    h.mouse_button(ImGuiMouseButton_Left, true);
    frame();
    h.mouse_button(ImGuiMouseButton_Left, false);
    frame();
  }
  // Moves the pointer off every widget and draws a frame.
  void rest() {
    // A point in the bottom-left corner, away from the widgets, so that no hover fill or hover
    // text from the last pointer position is left in the next frame's draw data.
    h.move_mouse(5.0f, 790.0f);
    frame();
  }
  std::optional<Item> item(std::string_view label) const { return h.find(label); }
  // The first item whose label ends with the fixed id.
  std::optional<Item> with_id(std::string_view id) const {
    // Scans in item order and returns the first match. When two items share an id (the command
    // bar's and the settings window's language buttons), the one recorded earlier wins.
    for (const Item& i : h.items()) {
      if (i.label.ends_with(id)) {
        return i;
      }
    }
    return std::nullopt;
  }
  void click_id(std::string_view id) {
    const auto it = with_id(id);
    ASSERT_TRUE(it) << id;
    click(it->label);
  }
  // Opens a window where nothing else is drawn (no tab is active, the notice stands in the
  // middle of the central area), so that the text read in it is its own.
  void show_alone(bool qn_app::App::*flag, const char* id) {
    // With no active tab, only the notice is drawn in the central area, so that no page text is
    // read as part of the window.
    app->tabs.active.reset();
    (*app).*flag = true;
    frame();
    // SetWindowPos by name needs the harness's context to be current and the window to exist from
    // the frame before. The two frames that follow draw it at the fixed spot with its settled
    // size.
    ImGui::SetCurrentContext(h.context());
    ImGui::SetWindowPos(id, ImVec2(800.0f, 120.0f));
    frame();
    frame();
  }
  // The text drawn inside a framework window, or inside its part above `bottom`.
  std::string window_text(const char* name, float bottom = 1e9f) const {
    ImGui::SetCurrentContext(h.context());
    // A missing window gives a marker text instead of a null dereference, so the assertion that
    // follows fails with a readable message.
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w != nullptr ? text_within(h, *w, bottom) : std::string("(no window)");
  }
  std::vector<Item> recent_entries() const {
    std::vector<Item> out;
    // Exact match: entries carry only the id. The order is that of h.items(), which the tests take
    // as the list's order.
    for (const Item& i : h.items()) {
      if (i.label == RECENT_ENTRY) {
        out.push_back(i);
      }
    }
    return out;
  }
  // With no tab shown, so that no page text lies under the list at the right end of the bar.
  void open_recent_list() {
    // The combo's popup shows from the frame after the click, so one more frame is drawn before
    // its entries can be read.
    app->tabs.active.reset();
    frame();
    click(RECENT_COMBO);
    frame();
  }
  // The visible label of the item with this id (the part before "##").
  std::string face(std::string_view id_label) const {
    auto it = with_id(id_label);
    // visible_label is the part before "##", which for these buttons is the icon glyph and the
    // text.
    return it ? std::string(it->visible_label()) : std::string("(none)");
  }
  // Whether the item is drawn with the framework's selected-entry background (a rectangle of
  // that colour from its top left to its bottom right corner) by a window whose name holds
  // `owner`: other windows may draw that colour behind it.
  bool highlighted(const Item& it, std::string_view owner = "##Popup") const {
    // The colour is read from the current style, so the check follows a theme change.
    ImGui::SetCurrentContext(h.context());
    const ImU32 header = ImGui::GetColorU32(ImGuiCol_Header);
    const ImDrawData* data = ImGui::GetDrawData();
    // A tolerance of 3 points on each axis. Example: an item at (100, 50)-(200, 70) matches
    // vertices at (102, 48) and (199, 72).
    const auto near = [](const ImDrawVert& v, float x, float y) {
      return std::fabs(v.pos.x - x) <= 3.0f && std::fabs(v.pos.y - y) <= 3.0f;
    };
    for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      // Draw lists without an owner, or owned by other windows, are skipped, so a fill of the same
      // colour drawn behind the item by another window does not count.
      if (list->_OwnerName == nullptr ||
          std::string_view(list->_OwnerName).find(owner) == std::string_view::npos) {
        continue;
      }
      // Both corners must be found in the same draw list; corners found in two different lists do
      // not make a match.
      bool top_left = false;
      bool bottom_right = false;
      for (const ImDrawVert& v : list->VtxBuffer) {
        top_left |= v.col == header && near(v, it.x0, it.y0);
        bottom_right |= v.col == header && near(v, it.x1, it.y1);
      }
      if (top_left && bottom_right) {
        return true;
      }
    }
    return false;
  }
  std::string saved_settings_text() const { return read(qn_platform::config::settings_path()); }

  // The visible part is the icon plus the translated title. "###" makes the stored id alone the
  // entry's id, so the id stays the same when the language changes.
  static std::string tool_entry(ToolKind kind, const qn_i18n::Catalog& catalog) {
    return qn_app::ui::icon_label(kind.icon(), catalog.tr(kind.title_key())) + "###" +
           std::string(kind.stored_id());
  }
};

// ---- the row ------------------------------------------------------------------------------

TEST_F(TopBar, TheToolPickerStandsInForTheSidebarBelowNineHundredPoints) {
  // 899 and 900 lie on either side of the threshold: the picker is shown at 899 points and is gone
  // from 900 up.
  const std::pair<float, bool> cases[] = {{899.0f, true}, {900.0f, false}, {1280.0f, false}};
  for (const auto& [width, picker] : cases) {
    SCOPED_TRACE(width);
    // Two frames after the resize, so that h.items() holds the layout at the new width.
    h.set_window_size(width, 700.0f);
    frame();
    frame();
    EXPECT_EQ(item(qn_app::shell::TOOL_PICKER_ID).has_value(), picker);
    // The search box is there either way.
    EXPECT_TRUE(item(qn_app::shell::TOOL_SEARCH_ID));
  }
}

TEST_F(TopBar, ThePickersFaceIsTheActiveTitleAsWrittenAndEmptyWithoutATab) {
  // Below 900 points, so that the picker is drawn. The "##" and "%s" in the title check that it is
  // drawn as plain text, neither cut as an id nor read as a format.
  h.set_window_size(899.0f, 700.0f);
  tab(0).title = "a##b %s.json";
  frame();
  frame();
  auto picker = item(qn_app::shell::TOOL_PICKER_ID);
  ASSERT_TRUE(picker);
  EXPECT_EQ(h.text_of(*picker), "a##b %s.json");
  // A title longer than the face is cut with "…" before the arrow.
  tab(0).title = "quarterly-customer-orders-export-2024.json";
  frame();
  picker = item(qn_app::shell::TOOL_PICKER_ID);
  ASSERT_TRUE(picker);
  EXPECT_THAT(h.text_of(*picker), testing::StartsWith("quarterly"));
  EXPECT_THAT(h.text_of(*picker), testing::EndsWith("…"));
  EXPECT_EQ(h.clipped_text_of(*picker), "");
  // With no active tab, the face is empty.
  app->tabs.active.reset();
  frame();
  picker = item(qn_app::shell::TOOL_PICKER_ID);
  ASSERT_TRUE(picker);
  EXPECT_EQ(h.text_of(*picker), "");

  // With no tab, the menu lists the nine tools with none selected.
  click(qn_app::shell::TOOL_PICKER_ID);
  // The pointer is moved off the list, so that highlighted() sees only a selection fill and not a
  // hover fill.
  rest();
  // Home is the one kind the picker leaves out. The picker's popup is a combo window, hence the
  // "##Combo" owner.
  for (ToolKind kind : ToolKind::ALL) {
    auto entry = item(tool_entry(kind, app->i18n));
    EXPECT_EQ(entry.has_value(), kind != ToolKind::Home) << kind.stored_id();
    if (entry) {
      EXPECT_FALSE(highlighted(*entry, "##Combo")) << kind.stored_id();
    }
  }
}

TEST_F(TopBar, PickingAToolActivatesItsFirstTab) {
  h.set_window_size(899.0f, 700.0f);
  // Two Diff tabs after the fixture's first tab; the newest one, at index 2, becomes active.
  app->tabs.new_tab(ToolKind::Diff, "first diff", qn_app::IndentStyle::TwoSpaces, false);
  app->tabs.new_tab(ToolKind::Diff, "second diff", qn_app::IndentStyle::TwoSpaces, false);
  ASSERT_EQ(app->tabs.active, std::optional<std::size_t>(2));
  frame();
  frame();
  click(qn_app::shell::TOOL_PICKER_ID);
  rest();
  auto diff = item(tool_entry(ToolKind::Diff, app->i18n));
  auto parse = item(tool_entry(ToolKind::Parse, app->i18n));
  ASSERT_TRUE(diff && parse);
  // The tool of the active tab is shown selected; the other tools are not.
  EXPECT_TRUE(highlighted(*diff, "##Combo"));
  EXPECT_FALSE(highlighted(*parse, "##Combo"));
  // Choosing Diff moves to the first Diff tab (index 1), not to the Diff tab that was active, and
  // opens no tab.
  click(tool_entry(ToolKind::Diff, app->i18n));
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(1));
  EXPECT_EQ(tab_count(), 3u);

  // A tool without a tab gets a new one.
  click(qn_app::shell::TOOL_PICKER_ID);
  // One frame for the popup to show before its entry is clicked.
  frame();
  click(tool_entry(ToolKind::Utilities, app->i18n));
  EXPECT_EQ(tab_count(), 4u);
  EXPECT_EQ(app->tabs.active_tab()->tool, ToolKind::Utilities);
}

TEST_F(TopBar, TheSearchBoxEditsTheToolSearchWhichOutlivesFocusMode) {
  // type_into drives focus and typing through the same full-app frame callback.
  ASSERT_TRUE(h.type_into(qn_app::shell::TOOL_SEARCH_ID, "diff", [&](Gui& g) { app->ui(g); }));
  EXPECT_EQ(app->tool_search, "diff");
  // Focus mode drops the search box from the row, but the typed text stays in the app.
  app->focus_mode = true;
  frame();
  EXPECT_FALSE(item(qn_app::shell::TOOL_SEARCH_ID));
  app->focus_mode = false;
  frame();
  EXPECT_EQ(app->tool_search, "diff");
}

TEST_F(TopBar, TheCommandBarEndsAtTheRightEdgeInItsScreenOrder) {
  // The theme and language buttons are found by their current full labels, and the others by fixed
  // ids.
  const std::string theme = qn_app::ui::theme_button_label(app->i18n, app->theme);
  const std::string language = qn_app::ui::language_button_label(app->i18n.locale);
  const std::vector<std::string> order = {theme,
                                          language,
                                          "###qn-cmd-open",
                                          "###qn-cmd-save",
                                          "###qn-cmd-save-as",
                                          RECENT_COMBO,
                                          "###qn-cmd-settings",
                                          "###qn-cmd-about",
                                          "###qn-cmd-shortcuts"};
  std::vector<Item> items;
  for (const std::string& id : order) {
    // The first item whose label ends with the id, as in with_id.
    const auto found = std::find_if(h.items().begin(), h.items().end(),
                                    [&](const Item& i) { return i.label.ends_with(id); });
    ASSERT_NE(found, h.items().end()) << id;
    items.push_back(*found);
  }
  // Each item starts to the right of where the previous one ends and shares its vertical centre
  // within a point, so the row reads left to right in the listed order.
  for (std::size_t i = 1; i < items.size(); ++i) {
    EXPECT_LT(items[i - 1].x1, items[i].x0) << order[i];
    EXPECT_NEAR(items[i - 1].center_y(), items[i].center_y(), 1.0f);
  }
  // FindWindowByName works on the current context, which has to be the harness's.
  ImGui::SetCurrentContext(h.context());
  const ImGuiWindow* top = ImGui::FindWindowByName(qn_app::shell::TOP_BAR_ID);
  // The last button ends at the top bar's inner right edge: the window's right edge less its
  // padding.
  EXPECT_NEAR(items.back().x1, top->Pos.x + top->Size.x - top->WindowPadding.x, 1.0f);
  // Index 5 is RECENT_COMBO in the order above, and it keeps its fixed width.
  EXPECT_NEAR(items[5].x1 - items[5].x0, qn_app::ui::RECENT_FILES_COMBO_WIDTH, 1.0f);
  EXPECT_EQ(std::string(items[2].visible_label()),
            qn_app::ui::icon_label(qn_app::ui::Open, "Open"));
  EXPECT_EQ(std::string(items.back().visible_label()),
            qn_app::ui::icon_label(qn_app::ui::Shortcuts, "Keyboard shortcuts"));
  // The title comes first on the row.
  EXPECT_THAT(h.drawn_text(), testing::StartsWith("Quillnest"));
}

TEST_F(TopBar, TheWindowButtonsOnlyOpen) {
  // Pointers to App's flags, so that one loop drives all three buttons.
  const std::pair<const char*, bool qn_app::App::*> cases[] = {
      {"###qn-cmd-settings", &qn_app::App::settings_open},
      {"###qn-cmd-about", &qn_app::App::about_open},
      {"###qn-cmd-shortcuts", &qn_app::App::shortcuts_open}};
  for (const auto& [id, flag] : cases) {
    SCOPED_TRACE(id);
    const auto button = std::find_if(h.items().begin(), h.items().end(),
                                     [&](const Item& i) { return i.label.ends_with(id); });
    ASSERT_NE(button, h.items().end());
    const std::string label = button->label;
    click(label);
    EXPECT_TRUE((*app).*flag);
    // The buttons set the flag rather than toggling it.
    click(label); // a second click leaves it open
    EXPECT_TRUE((*app).*flag);
    (*app).*flag = false;
    frame();
  }
}

TEST_F(TopBar, OpenRunsTheDialogAndOpensTheChosenFile) {
  write(files() / "a.json", R"({"a": 1})");
  // The fake dialog answers with this path. The arguments it was run with are checked below.
  dialog_answers(files() / "a.json");
  click(qn_app::ui::icon_label(qn_app::ui::Open, "Open"));
  EXPECT_EQ(tab(0).title, "a.json");
  EXPECT_EQ(app->settings.recent_files.front(), (files() / "a.json").string());
  EXPECT_THAT(dialog_arguments(), testing::Contains("--file-selection"));
}

// ---- recent files ---------------------------------------------------------------------------

TEST(RecentFileLabel, TheLastComponentElseTheWholePath) {
  // A trailing slash gives the folder's name. Paths without a last name ("/", "//", "/home/..",
  // "") are shown whole. Ill-formed bytes in the last part come back as other bytes, while
  // ill-formed bytes in an earlier part leave the label unaffected.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/a.json", "a.json"},
      {"a.json", "a.json"},
      {"/home/u/dir/", "dir"},
      {"/", "/"},
      {"//", "//"},
      {"/home/..", "/home/.."},
      {"", ""},
      {"/x/a##b%s.json", "a##b%s.json"},
      {"/x/\xff\xfe.json", "\xEF\xBF\xBD\xEF\xBF\xBD.json"},
      {"/\xC3/b.json", "b.json"},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(qn_app::ui::recent_file_label(path), want) << path;
  }
}

TEST_F(TopBar, AnEmptyListShowsTheWeakEmptyText) {
  // Before the list is opened, the combo shows no text on its face.
  EXPECT_EQ(face(RECENT_COMBO), "");
  open_recent_list();
  EXPECT_TRUE(recent_entries().empty());
  EXPECT_THAT(h.drawn_text(), HasSubstr("No recent files"));
}

TEST_F(TopBar, EntriesShowTheFileNameAsWrittenWithThePathAsHoverText) {
  // Names holding "##", "%s" and line breaks, and a bare root path.
  app->settings.recent_files = {(files() / "one/a##b.json").string(), "/",
                                (files() / "two/%s.json").string(),
                                (files() / "two\nlines\r\n\tnamed.json").string()};
  open_recent_list();
  frame(); // the marks' glyphs join the atlas after the first
  const std::vector<Item> entries = recent_entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(h.text_of(entries[0]), "a##b.json");
  EXPECT_EQ(h.text_of(entries[1]), "/");
  EXPECT_EQ(h.text_of(entries[2]), "%s.json");
  // A name with line breaks stays on its one line, each break marked.
  EXPECT_EQ(h.text_of(entries[3]), "two↵lines↵⇥named.json");
  // No entry is shown as selected: the list marks no current file.
  for (const Item& e : entries) {
    EXPECT_FALSE(highlighted(e, "##Combo"));
  }
  // Two frames of hovering before the hover text with the full path is drawn.
  h.move_mouse(entries[2].center_x(), entries[2].center_y());
  frame();
  frame();
  EXPECT_THAT(h.drawn_text(), HasSubstr((files() / "two/%s.json").string()));
}

TEST_F(TopBar, TwoFilesOfOneNameOpenEachTheirOwn) {
  // Two files of the same name in different folders, with different contents.
  write(files() / "one/a.json", "1");
  write(files() / "two/a.json", "2");
  app->settings.recent_files = {(files() / "one/a.json").string(),
                                (files() / "two/a.json").string()};
  open_recent_list();
  const std::vector<Item> entries = recent_entries();
  ASSERT_EQ(entries.size(), 2u);
  // Shared labels but distinct ids, so a click reaches only the entry under the pointer.
  EXPECT_NE(entries[0].id, entries[1].id);
  click_item(entries[1]);
  ASSERT_TRUE(app->tabs.active_tab());
  // Content "2" proves that the second file was opened, not the first of that name.
  EXPECT_EQ(app->tabs.active_tab()->input.view(), "2");
  // Opened files move to the front.
  EXPECT_EQ(app->settings.recent_files.front(), (files() / "two/a.json").string());
}

TEST_F(TopBar, AMissingRecentFileGivesTheOpenFailedToastAndStaysListed) {
  const std::string missing = (files() / "gone.json").string();
  app->settings.recent_files = {missing};
  open_recent_list();
  const std::vector<Item> entries = recent_entries();
  ASSERT_EQ(entries.size(), 1u);
  click_item(entries[0]);
  ASSERT_FALSE(app->toasts.items().empty());
  EXPECT_EQ(app->toasts.items().back().kind, ToastKind::Error);
  EXPECT_THAT(last_toast(), testing::StartsWith("Open failed: "));
  // A failed open neither drops nor reorders the entry, and no tab is added.
  EXPECT_EQ(app->settings.recent_files, std::vector<std::string>{missing});
  EXPECT_EQ(tab_count(), 1u);
}

TEST_F(TopBar, HugeAndOddRecentListsAreDrawnInPartAndNeverOpenTheWrongFile) {
  std::vector<std::string>& recent = app->settings.recent_files;
  // 100000 entries, the first with a 100000-character name and the second with ill-formed bytes
  // and format specifiers.
  recent.assign(100000, std::string());
  for (std::size_t i = 0; i < recent.size(); ++i) {
    recent[i] = "/nowhere/" + std::to_string(i) + ".json";
  }
  recent[0] = "/nowhere/" + std::string(100000, 'x');
  recent[1] = "/nowhere/\xC0\xAF%s%n.json";
  open_recent_list();
  const std::vector<Item> entries = recent_entries();
  ASSERT_FALSE(entries.empty());
  // Only what the popup shows is laid out.
  EXPECT_LT(entries.size(), 40u);
  // The long name is cut with "…" inside the window.
  const std::string first = h.text_of(entries[0]);
  // Far shorter than the name: the text itself is cut, not just clipped while drawing.
  EXPECT_LT(first.size(), 1000u);
  EXPECT_THAT(first, testing::StartsWith("xxxx"));
  EXPECT_THAT(first_line(first), testing::EndsWith("x…"));
  EXPECT_LE(entries[0].x1, 1280.0f);
  // Its hover text is cut too.
  h.move_mouse(entries[0].x0 + 10.0f, entries[0].center_y());
  frame();
  frame();
  const std::string hover = h.drawn_text();
  EXPECT_THAT(hover, HasSubstr("/nowhere/xxxx"));
  // The hover text holds fewer than 3000 of the 100000 "x" characters.
  EXPECT_LT(std::count(hover.begin(), hover.end(), 'x'), 3000);
  // (The framework's own font draws U+FFFD as its fallback glyph.) The hover text, drawn
  // under the pointer, moves below the entry read.
  h.move_mouse(entries[2].x0 + 10.0f, entries[2].center_y());
  frame();
  frame();
  EXPECT_THAT(first_line(h.text_of(entries[1])), testing::EndsWith("%s%n.json"));
  // The odd name is opened as the path it is, fails like any missing file, and leaves the list at
  // its full length.
  click_item(entries[1]);
  EXPECT_THAT(last_toast(), HasSubstr("Open failed"));
  EXPECT_EQ(recent.size(), 100000u);
}

// ---- Escape closes menus --------------------------------------------------------------------

// Escape, pressed and let go within one poll as a quick tap delivers it, closes the open menu or
// list; the next click lands on what it hits in one go.
TEST_F(TopBar, EscapeClosesAnOpenMenuAndTheNextClickIsAClick) {
  using A = qn_app::gui::InputQueue::KeyAction;
  // Each menu or list is opened and then left by the pointer, so that only the popup stays open
  // when Escape comes.
  for (const char* menu : {"###qn-theme-button", "###qn-language-button", RECENT_COMBO}) {
    SCOPED_TRACE(menu);
    click_id(menu);
    rest();
    ASSERT_FALSE(h.context()->OpenPopupStack.empty());
    // Press and release are queued before any frame, as in one poll; run_until_idle draws frames
    // until the queue is handled.
    h.key_event(GLFW_KEY_ESCAPE, A::Press);
    h.key_event(GLFW_KEY_ESCAPE, A::Release);
    h.run_until_idle([&](Gui& g) { app->ui(g); });
    EXPECT_TRUE(h.context()->OpenPopupStack.empty());
    app->settings_open = false;
    // The first click after Escape already opens the settings: closing the popup does not swallow
    // it.
    click_id("###qn-cmd-settings");
    EXPECT_TRUE(app->settings_open);
    app->settings_open = false;
    frame();
  }
}

// Escape is taken only while a menu is open; otherwise it stays in the frame's input for the
// page (the find bar and the text fields act on it).
TEST_F(TopBar, EscapeIsLeftToThePageWhenNoMenuIsOpen) {
  using A = qn_app::gui::InputQueue::KeyAction;
  // Key presses of the last frame that no widget took.
  const auto escape_left = [&] {
    const auto presses = h.unconsumed_presses();
    return std::any_of(presses.begin(), presses.end(),
                       [](const auto& p) { return p.key == GLFW_KEY_ESCAPE; });
  };
  // With no menu open, Escape stays among the unconsumed presses.
  h.key_event(GLFW_KEY_ESCAPE, A::Press);
  frame();
  EXPECT_TRUE(escape_left());
  h.key_event(GLFW_KEY_ESCAPE, A::Release);
  frame();
  click_id("###qn-theme-button");
  rest();
  // With the theme menu open, the menu takes the press and closes.
  h.key_event(GLFW_KEY_ESCAPE, A::Press);
  frame();
  EXPECT_FALSE(escape_left());
  EXPECT_TRUE(h.context()->OpenPopupStack.empty());
  // The release is sent as well, so no held key carries over past the test.
  h.key_event(GLFW_KEY_ESCAPE, A::Release);
  frame();
}

// ---- theme, language and font size ------------------------------------------------------------

TEST(FontScaleButtons, LabelsAndTheSelectedStep) {
  using qn_app::ui::font_scale_label;
  using qn_app::ui::font_scale_selected;
  const std::pair<float, std::string> labels[] = {
      {0.85f, "85%"}, {1.0f, "100%"}, {1.15f, "115%"}, {1.3f, "130%"}};
  for (const auto& [step, want] : labels) {
    EXPECT_EQ(font_scale_label(step), want);
  }
  // Within about 0.0005 of the step it is still selected (1.1505 and 1.1495); 0.002 away it is
  // not.
  const std::pair<float, bool> cases[] = {
      {1.15f, true}, {1.1505f, true}, {1.1495f, true}, {1.152f, false}, {1.148f, false}};
  for (const auto& [scale, selected] : cases) {
    EXPECT_EQ(font_scale_selected(scale, 1.15f), selected) << scale;
  }
}

TEST_F(TopBar, TheThemeButtonShowsTheIconAndTheTranslatedName) {
  // The system theme's icon; the text next to it follows the interface language.
  const std::string glyph(qn_app::ui::ICON_GLYPHS[qn_app::ui::ThemeSystem]);
  const std::string id = "###qn-theme-button";
  // run calls the function with the app and the harness's Gui, as a step of the app would be run.
  run([](qn_app::App& a, Gui& g) { a.set_locale(Locale::ZhCn, g); });
  frame();
  EXPECT_EQ(face(id), glyph + " 跟随系统");
  run([](qn_app::App& a, Gui& g) { a.set_locale(Locale::EnUs, g); });
  frame();
  EXPECT_EQ(face(id), glyph + " System");
  // Another theme changes both the glyph and the name.
  run([](qn_app::App& a, Gui& g) { a.set_theme(ThemeChoice::Dark, g); });
  frame();
  EXPECT_EQ(face(id), std::string(qn_app::ui::ICON_GLYPHS[qn_app::ui::ThemeDark]) + " Dark");
}

TEST_F(TopBar, EveryThemeClickAppliesAndSavesAlsoTheCurrentOne) {
  // Light is chosen twice: clicking the current theme still applies it and writes the file.
  const std::pair<const char*, ThemeChoice> cases[] = {{"###qn-theme-light", ThemeChoice::Light},
                                                       {"###qn-theme-light", ThemeChoice::Light},
                                                       {"###qn-theme-dark", ThemeChoice::Dark}};
  for (const auto& [id, want] : cases) {
    // The settings file is removed first, so finding the theme in it proves this click saved it.
    fs::remove(qn_platform::config::settings_path());
    click_id("###qn-theme-button");
    // The menu's popup shows from the frame after the button's click.
    frame();
    click_id(id);
    EXPECT_EQ(app->theme, want);
    EXPECT_THAT(saved_settings_text(),
                HasSubstr(std::string("\"theme\": \"") +
                          std::string(qn_app::theme::theme_choice_text(want)) + "\""));
  }
}

TEST_F(TopBar, TheLanguageButtonAndListReadTheSameInEveryLanguage) {
  const std::string glyph(qn_app::ui::ICON_GLYPHS[qn_app::ui::Language]);
  // Every interface language shows the chosen language's own native name on the button.
  for (Locale interface : qn_i18n::catalog::LOCALES) {
    SCOPED_TRACE(std::string(interface.tag()));
    run([&](qn_app::App& a, Gui& g) { a.set_locale(interface, g); });
    frame();
    EXPECT_EQ(face("###qn-language-button"),
              glyph + " " + std::string(qn_app::ui::native_language_name(interface)));
  }
  // In English: the native names, English selected.
  click_id("###qn-language-button");
  rest();
  for (const char* name : {"简体中文", "繁體中文", "English"}) {
    auto entry = item(name);
    ASSERT_TRUE(entry) << name;
    // Only the active language has the selected-entry fill.
    EXPECT_EQ(highlighted(*entry), std::string(name) == "English") << name;
  }
}

TEST_F(TopBar, ChoosingTraditionalChineseSwitchesEveryTextAndSavesIt) {
  show_alone(&qn_app::App::settings_open, qn_app::shell::SETTINGS_WINDOW_ID);
  EXPECT_THAT(window_text(qn_app::shell::SETTINGS_WINDOW_ID), HasSubstr("Font size"));
  // The settings window's own language button (the command bar has the other).
  std::vector<Item> buttons;
  for (const Item& i : h.items()) {
    if (i.label.ends_with("###qn-language-button")) {
      buttons.push_back(i);
    }
  }
  // The command bar's button comes first in h.items(), the settings window's second.
  ASSERT_EQ(buttons.size(), 2u);
  click(buttons[1].label);
  frame();
  click("繁體中文");
  EXPECT_EQ(app->i18n.locale, Locale::ZhTw);
  // The choice is saved as its tag and is read back from the file.
  EXPECT_EQ(qn_platform::config::load_settings().locale, "zh-TW");
  // The open tab's default title is translated along with the interface.
  EXPECT_EQ(tab(0).title, "JSON 解析");
  // The new faces are read from a frame drawn after the switch.
  frame();
  EXPECT_EQ(face("###qn-cmd-settings"), qn_app::ui::icon_label(qn_app::ui::Settings, "設定"));
  EXPECT_EQ(face("###qn-language-button"),
            std::string(qn_app::ui::ICON_GLYPHS[qn_app::ui::Language]) + " 繁體中文");
  // The settings window's text is in the new language too.
  EXPECT_THAT(window_text(qn_app::shell::SETTINGS_WINDOW_ID), Not(HasSubstr("Font size")));
}

TEST_F(TopBar, FontSizeButtonsSnapStoreApplyAndSaveEvenOnTheCurrentStep) {
  show_alone(&qn_app::App::settings_open, qn_app::shell::SETTINGS_WINDOW_ID);
  for (const char* label : {"130%", "130%", "85%"}) {
    SCOPED_TRACE(label);
    // Removed each round, so the load below shows what this click saved, even when "130%" is
    // already the current step.
    fs::remove(qn_platform::config::settings_path());
    // The window takes its new size with the new fonts first.
    frame();
    frame();
    click(label);
    // A step's click stores its exact value in the app, in its settings and in the saved file.
    const float want = std::string(label) == "85%" ? 0.85f : 1.3f;
    EXPECT_FLOAT_EQ(app->font_scale, want);
    EXPECT_FLOAT_EQ(app->settings.font_scale, want);
    EXPECT_FLOAT_EQ(qn_platform::config::load_settings().font_scale, want);
  }
  // 1.15 and 1.1505 select the 115 % step, 1.152 none.
  const std::pair<float, bool> cases[] = {{1.15f, true}, {1.1505f, true}, {1.152f, false}};
  for (const auto& [scale, selected] : cases) {
    // Set directly, bypassing the buttons, to test only how the selection is drawn.
    app->font_scale = scale;
    rest();
    auto button = item("115%");
    ASSERT_TRUE(button);
    // The owner is the settings window, whose buttons draw the selected fill.
    EXPECT_EQ(highlighted(*button, "qn-settings-window"), selected) << scale;
    EXPECT_FALSE(highlighted(*item("100%"), "qn-settings-window"));
  }
}

TEST_F(TopBar, AReadOnlySettingsFolderShowsThePlatformTextAndTheChoiceStillApplies) {
  const fs::path config_dir = qn_platform::config::settings_path().parent_path();
  fs::create_directories(config_dir.parent_path());
  // A file in the folder's place makes writing the settings fail.
  write(config_dir, ""); // the folder's place is taken by a file
  click_id("###qn-theme-button");
  frame();
  click_id("###qn-theme-dark");
  // The theme is applied and kept in memory although saving failed.
  EXPECT_EQ(app->theme, ThemeChoice::Dark);
  EXPECT_EQ(app->settings.theme, "dark");
  ASSERT_FALSE(app->toasts.items().empty());
  EXPECT_EQ(app->toasts.items().back().kind, ToastKind::Error);
  // The failure message opens with the platform's own text rather than an interface translation.
  EXPECT_THAT(last_toast(), testing::StartsWith("文件读写失败："));
}

// ---- the windows ----------------------------------------------------------------------------

TEST_F(TopBar, TheSettingsWindowHasThreeLabelledControlsAndTheNoteOnly) {
  show_alone(&qn_app::App::settings_open, qn_app::shell::SETTINGS_WINDOW_ID);
  const std::string text = window_text(qn_app::shell::SETTINGS_WINDOW_ID);
  EXPECT_THAT(text, HasSubstr("Theme"));
  EXPECT_THAT(text, HasSubstr("Language"));
  EXPECT_THAT(text, HasSubstr("Font size"));
  EXPECT_THAT(text, HasSubstr("85% 100% 115% 130%"));
  EXPECT_THAT(text, HasSubstr("Settings are saved automatically"));
  // With nothing changed, the 100% step is shown selected.
  EXPECT_TRUE(highlighted(*item("100%"), "qn-settings-window"));
}

TEST_F(TopBar, TheShortcutRowsFollowTheCommandOrder) {
  show_alone(&qn_app::App::shortcuts_open, qn_app::shell::SHORTCUTS_WINDOW_ID);
  const std::string text = window_text(qn_app::shell::SHORTCUTS_WINDOW_ID);
  const std::vector<std::string> rows = {"New tab Ctrl+T",
                                         "Close tab Ctrl+W",
                                         "Next tab Ctrl+Tab",
                                         "Find Ctrl+F",
                                         "Replace Ctrl+H",
                                         "Format Shift+Alt+F",
                                         "Minify Shift+Alt+M",
                                         "Copy result Ctrl+Shift+C",
                                         "Zoom in Ctrl+=",
                                         "Zoom out Ctrl+-",
                                         "Reset zoom Ctrl+0",
                                         "Focus mode F11",
                                         "Keyboard shortcuts Ctrl+/",
                                         "Settings —",
                                         "Open Ctrl+O",
                                         "Save Ctrl+S",
                                         "Save As Ctrl+Shift+S",
                                         "About —"};
  // Each search starts after the previous match, so the rows must come in this order, not merely
  // be present.
  std::size_t at = 0;
  for (const std::string& row : rows) {
    const std::size_t found = text.find(row, at);
    ASSERT_NE(found, std::string::npos) << row << "\n" << text;
    at = found + row.size();
  }
}

TEST_F(TopBar, CtrlSlashOpensTheShortcutsWindow) {
  // Ctrl+/ alone opens the window, with no button click.
  h.press_key(GLFW_KEY_SLASH, {.ctrl = true});
  h.run_until_idle([&](Gui& g) { app->ui(g); });
  EXPECT_TRUE(app->shortcuts_open);
}

TEST_F(TopBar, TheAboutWindowFollowsALanguageSwitchAtTheNextFrame) {
  run([](qn_app::App& a, Gui& g) { a.set_locale(Locale::ZhCn, g); });
  show_alone(&qn_app::App::about_open, qn_app::shell::ABOUT_WINDOW_ID);
  // Under the Chinese interface, the English version line is absent.
  EXPECT_THAT(window_text(qn_app::shell::ABOUT_WINDOW_ID), Not(HasSubstr("Version 1.1.1")));
  run([](qn_app::App& a, Gui& g) { a.set_locale(Locale::EnUs, g); });
  // A single frame after switching back, the window reads in English.
  frame();
  EXPECT_THAT(window_text(qn_app::shell::ABOUT_WINDOW_ID),
              testing::StartsWith("About\nQuillnest\nVersion 1.1.1\nBuilt with C++ and Dear "
                                  "ImGui\nJSON parsing and formatting explained\n"));
}

TEST_F(TopBar, TheHelpScrollsBeyondItsLimitUnderAFixedHead) {
  show_alone(&qn_app::App::about_open, qn_app::shell::ABOUT_WINDOW_ID);
  ImGui::SetCurrentContext(h.context());
  ImGuiWindow* about = ImGui::FindWindowByName(qn_app::shell::ABOUT_WINDOW_ID);
  ASSERT_TRUE(about);
  ImGuiWindow* help = nullptr;
  // The help is a child of the about window, found by part of its name.
  for (ImGuiWindow* w : h.context()->Windows) {
    if (w->ParentWindow == about &&
        std::string_view(w->Name).find("qn-about-help") != std::string_view::npos) {
      help = w;
    }
  }
  ASSERT_TRUE(help);
  // The help area stops at its maximum height, and its content is taller, so it scrolls.
  EXPECT_FLOAT_EQ(help->Size.y, qn_app::shell::ABOUT_HELP_MAX_HEIGHT);
  EXPECT_GT(help->ScrollMax.y, 0.0f);
  const float head_before = about->DC.CursorStartPos.y;
  // Scrolled to the end, the about window's head stays where it was: only the help area moves.
  help->Scroll.y = help->ScrollMax.y;
  frame();
  EXPECT_FLOAT_EQ(about->DC.CursorStartPos.y, head_before);
  EXPECT_FLOAT_EQ(help->Scroll.y, help->ScrollMax.y);
  const std::string text = window_text(qn_app::shell::ABOUT_WINDOW_ID);
  EXPECT_THAT(text, testing::StartsWith("About\nQuillnest\nVersion 1.1.1\n"));
  EXPECT_THAT(text, HasSubstr("on your computer; nothing is sent over the network."));
}

TEST(AboutHelp, AnEmptyHeadingIsSkippedItsParagraphsAreNot) {
  // One heading is empty and one paragraph list is a single string.
  const std::string pack = R"({"content": {
    "parse": {"heading": "", "paragraphs": ["First paragraph.", "Second paragraph."]},
    "minify": {"heading": "Minify heading", "paragraphs": "Only one."}}})";
  // The same pack serves all three locales.
  qn_i18n::Catalog catalog(pack, pack, pack);
  qn_app::harness::Harness h;
  h.frame([&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 700));
    ImGui::Begin("help", nullptr, ImGuiWindowFlags_NoTitleBar);
    qn_app::shell::about_help_sections(g, catalog);
    ImGui::End();
  });
  const std::string text = h.drawn_text();
  // The empty heading is skipped but its paragraphs are drawn, a string paragraph is drawn once,
  // and a section missing from the pack shows its key.
  EXPECT_THAT(text, testing::StartsWith("First paragraph.\nSecond paragraph.\nMinify heading\n"
                                        "Only one.\ncontent.editor.heading"));
  // A command without a shortcut shows a dash.
  EXPECT_EQ(qn_app::shell::shortcut_text(qn_app::commands::Command::Settings), "—");
  EXPECT_EQ(qn_app::shell::shortcut_text(qn_app::commands::Command::SaveAs), "Ctrl+Shift+S");
}

} // namespace
