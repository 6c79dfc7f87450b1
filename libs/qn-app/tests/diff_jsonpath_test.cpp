// The diff page with its toolbar and the JSONPath page drawn headless: what the rows show
// before and after a run, stepping through differences, the detail and copy texts, the
// failures' toasts and error lines, and what a new text of the tab clears or keeps.

#include "pages/diff_page.hpp"
#include "pages/jsonpath_page.hpp"
#include "pages/tab_pages.hpp"
#include "runtime/harness.hpp"
#include "ui/diff_toolbar.hpp"
#include "ui/display_text.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <set>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_core/parse.hpp>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <vector>

namespace {

using qn_app::Tab;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::harness::Item;
using qn_core::DiffKind;
namespace pages = qn_app::pages;
namespace ui = qn_app::ui;

// Shared fixture for the Diff and JSONPath pages, run headless. Each frame, `fn` draws the page of
// the subclass inside one full-size window. The subclass's `draw` reads its page state from
// `store` for the single tab the constructor opens. Toasts, the catalog and the fake clipboard are
// members, so the page writes into the same objects the assertions read.
class PageTest : public ::testing::Test {
protected:
  // The catalog locale is set to EnUs, so every `catalog.tr` in an assertion gives the same
  // English text the page draws with this catalog.
  explicit PageTest(ToolKind tool) {
    catalog.locale = qn_i18n::Locale::EnUs;
    // One tab of the given tool is opened and becomes the active tab. `tab()` relies on this
    // without a check.
    tabs.new_tab(tool, "Doc", qn_app::IndentStyle::TwoSpaces, false);
  }

  Tab& tab() { return *tabs.active_tab(); }
  // The page state kept for this tab in the same store that `draw` uses. A value set here is what
  // the next frame draws.
  pages::TabPages& state() { return store.of(tab()); }
  // Every frame and click goes through `fn`, so the harness always draws the subclass's page.
  void frame() { h.frame(fn); }
  bool click(std::string_view label) { return h.click(label, fn); }
  bool has(std::string_view label) { return h.find(label).has_value(); }
  // The items carrying `label`, top to bottom.
  std::vector<Item> all(std::string_view label) {
    // Matches labels exactly, so a label that only contains `label` is not included.
    std::vector<Item> out;
    for (const Item& item : h.items()) {
      if (item.label == label) {
        out.push_back(item);
      }
    }
    return out;
  }
  // Hover, press and release each get their own frame. The item is therefore hovered before the
  // button goes down, and it sees the release as a separate event.
  void click_at(const Item& item) {
    h.move_mouse(item.center_x(), item.center_y());
    frame();
    h.mouse_button(0, true);
    frame();
    h.mouse_button(0, false);
    frame();
  }
  // `back` counts from the newest toast, so 0 is the latest. With two toasts, `toast(1)` is the
  // older one and `toast(2)` is an empty string.
  std::string toast(std::size_t back = 0) {
    const auto& items = toasts.items();
    return items.size() > back ? items[items.size() - 1 - back].message : std::string();
  }
  // Builds the button text the toolbar draws: the icon with the translated key. Buttons can then
  // be found by what is actually shown.
  std::string label(ui::IconId icon, std::string_view key) {
    return ui::icon_label(icon, catalog.tr(key));
  }
  std::string drawn() { return h.drawn_text(); }
  // The text drawn inside the first child window whose name holds `part`.
  std::string drawn_in(std::string_view part) {
    // Only active windows count, so a child left over from an earlier frame but not drawn now is
    // skipped. The window's rectangle, from Pos to Pos plus Size, becomes the area passed to
    // `text_of`.
    for (ImGuiWindow* w : h.context()->Windows) {
      if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) {
        Item item;
        item.x0 = w->Pos.x;
        item.y0 = w->Pos.y;
        item.x1 = w->Pos.x + w->Size.x;
        item.y1 = w->Pos.y + w->Size.y;
        return h.text_of(item);
      }
    }
    // Returns an empty string when no drawn child window matches.
    return {};
  }
  // Makes the harness context current while `fn` runs, then puts the previous context back. Calls
  // made between frames then act on the harness's context.
  template <class Fn> void in_context(Fn&& fn) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    fn();
    ImGui::SetCurrentContext(previous);
  }

  // Called by `fn` inside the "page" window on every frame. It must draw the whole page under
  // test.
  virtual void draw(Gui& g) = 0;

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  ui::Toasts toasts;
  qn_app::TabList tabs;
  pages::TabPageStore store;
  qn_platform::FakeClipboard clipboard;
  // Wide enough, when widened, for texts of a thousand characters on one line.
  float width = 1100;
  void widen() {
    width = 16000;
    h.set_window_size(width, 700);
  }
  // Pins the window at the origin at `width` by 700 on every frame. `width` is read when the frame
  // runs, so a call to `widen` takes effect on the next frame.
  Harness::FrameFn fn = [this](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 700));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    draw(g);
    ImGui::End();
  };
};

// ---------------------------------------------------------------------------------------------
// Diff page

class DiffPageTest : public PageTest {
protected:
  DiffPageTest() : PageTest(ToolKind::Diff) {}
  // The same store entry is passed twice: its diff part, and the whole `TabPages` for this tab.
  void draw(Gui& g) override {
    pages::TabPages& p = store.of(tab());
    pages::diff_page(g, tab(), p.diff, p, catalog, toasts, clipboard);
  }
  pages::DiffPageState& diff() { return state().diff; }
  // The left text goes in through `set_content`, as an edit of the tab would. The right text is
  // written into the page state directly. The first frame draws the Compare button so it can be
  // clicked. An ASSERT inside this void helper returns only from the helper, and the test goes on.
  void compare(std::string left, std::string right) {
    tab().set_content(std::move(left), h.now());
    diff().right_text = std::move(right);
    frame();
    ASSERT_TRUE(click(label(ui::Run, "actions.compare")));
    // The toolbar shows the new count from the next frame on.
    frame();
  }
  // True when any of Previous, Next or Copy is drawn. A false result means the toolbar offers
  // Compare alone.
  bool stepping_buttons_shown() {
    return has(label(ui::Previous, "actions.previous")) || has(label(ui::Next, "actions.next")) ||
           has(label(ui::Copy, "actions.copyResult"));
  }
};

// With no comparison yet, the tab title, the hint and the no-selection line are drawn, and the
// identical line is not.
TEST_F(DiffPageTest, BeforeCompareOnlyTitleCompareHintAndNoSelection) {
  frame();
  EXPECT_TRUE(has(label(ui::Run, "actions.compare")));
  EXPECT_FALSE(stepping_buttons_shown());
  const std::string text = drawn();
  EXPECT_NE(text.find("Doc"), std::string::npos);
  EXPECT_NE(text.find(catalog.tr("desktop.diff.hint")), std::string::npos);
  EXPECT_NE(text.find(catalog.tr("desktop.diff.noSelection")), std::string::npos);
  EXPECT_EQ(text.find(catalog.tr("desktop.diff.identical")), std::string::npos);
}

// The two sides differ only in member order and in 2 against 2.0. An empty entry list means the
// comparison counts them as equal. The identical line then takes the hint's place, and no toast
// appears.
TEST_F(DiffPageTest, EqualDocumentsShowIdenticalAndStillOnlyCompare) {
  compare(R"({"a":1,"b":[1,2]})", R"({"b":[1,2.0],"a":1})");
  EXPECT_TRUE(diff().compared);
  EXPECT_TRUE(diff().entries.empty());
  EXPECT_FALSE(stepping_buttons_shown());
  const std::string text = drawn();
  EXPECT_NE(text.find(catalog.tr("desktop.diff.identical")), std::string::npos);
  EXPECT_EQ(text.find(catalog.tr("desktop.diff.hint")), std::string::npos);
  EXPECT_NE(text.find(catalog.tr("desktop.diff.noSelection")), std::string::npos);
  EXPECT_TRUE(toasts.items().empty());
}

// A root difference is drawn with the path "$" in the row and in the detail. Its copy text writes
// the root as an empty path after "modify · ", followed by the minus and plus lines.
TEST_F(DiffPageTest, OneAgainstTwoListsTheRootDetailsItAndCopiesExactly) {
  compare("1", "2");
  ASSERT_EQ(diff().entries.size(), 1u);
  EXPECT_TRUE(stepping_buttons_shown());
  const std::string text = drawn();
  EXPECT_NE(text.find(catalog.tr("desktop.diff.changed") + " · $"), std::string::npos) << text;
  EXPECT_NE(text.find(catalog.tr("desktop.diff.path", {{"path", "$"}})), std::string::npos);
  EXPECT_NE(text.find("- 1"), std::string::npos);
  EXPECT_NE(text.find("+ 2"), std::string::npos);
  EXPECT_NE(text.find("1/1"), std::string::npos);
  EXPECT_NE(text.find(catalog.tr("desktop.diff.summary", {{"count", "1"}})), std::string::npos);

  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  EXPECT_EQ(clipboard.text(), "modify · \n- 1\n+ 2");
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Success);
  EXPECT_EQ(toast(), catalog.tr("actions.copyResult"));
}

// An added member has no left value. No "- " line is drawn, and the copy holds only the kind line
// and the whole added value.
TEST_F(DiffPageTest, AnAddedMemberHasOnlyThePlusLineAndCopiesTheWholeValue) {
  compare(R"({"a":1})", R"({"a":1,"b":[1,2]})");
  ASSERT_EQ(diff().entries.size(), 1u);
  EXPECT_EQ(diff().entries[0].kind, DiffKind::Added);
  const std::string text = drawn();
  EXPECT_NE(text.find(catalog.tr("desktop.diff.added") + " · b"), std::string::npos);
  EXPECT_NE(text.find("+ [1,2]"), std::string::npos);
  EXPECT_EQ(text.find("- "), std::string::npos);
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  EXPECT_EQ(clipboard.text(), "add · b\n+ [1,2]");
}

TEST_F(DiffPageTest, PreviousAndNextStopAtBothEnds) {
  compare("[1,2,3]", "[4,5,6]");
  ASSERT_EQ(diff().entries.size(), 3u);
  const std::string previous = label(ui::Previous, "actions.previous");
  const std::string next = label(ui::Next, "actions.next");
  // Each step names the button to click, the index expected afterwards and the position text
  // drawn. The selection starts at 0, so the first Previous stays at 0. The fourth step, a Next at
  // index 2, stays at 2 because there are three entries.
  const struct {
    const std::string* button;
    std::uint64_t selected;
    const char* position;
  } steps[] = {{&previous, 0, "1/3"}, {&next, 1, "2/3"},     {&next, 2, "3/3"},
               {&next, 2, "3/3"},     {&previous, 1, "2/3"}, {&previous, 0, "1/3"},
               {&previous, 0, "1/3"}};
  for (const auto& s : steps) {
    ASSERT_TRUE(click(*s.button));
    // The toolbar shows the new position only from the frame after the click.
    frame();
    EXPECT_EQ(diff().selected, s.selected) << *s.button;
    EXPECT_NE(drawn().find(s.position), std::string::npos) << s.position;
  }
}

TEST_F(DiffPageTest, AClickOnARowSelectsItAndItsDetailShows) {
  // b changes, c is removed and d is added. The entries come in that order, so the second row is
  // c's removal, shown by "- 3" and position 2/3.
  compare(R"({"a":1,"b":2,"c":3})", R"({"a":1,"b":5,"d":4})");
  ASSERT_EQ(diff().entries.size(), 3u);
  const std::vector<Item> rows = all("##qn-diff-row");
  ASSERT_EQ(rows.size(), 3u);
  // Clicking a row selects it at once. The extra frame afterwards lets the detail and position
  // catch up.
  click_at(rows[1]);
  EXPECT_EQ(diff().selected, 1u);
  frame();
  const std::string text = drawn();
  EXPECT_NE(text.find(catalog.tr("desktop.diff.path", {{"path", "c"}})), std::string::npos);
  EXPECT_NE(text.find("- 3"), std::string::npos);
  EXPECT_NE(text.find("2/3"), std::string::npos);
}

TEST_F(DiffPageTest, InvalidSidesGiveTheParseErrorToastAndClearTheList) {
  // Each case names the text whose own parse error the toast must show. That is the left side when
  // it is invalid, otherwise the right side. The empty left text is invalid in its own right.
  const struct {
    std::string left, right;
    std::string error_of; // the text whose parse error the toast shows
  } cases[] = {{"[1]", "{", "{"}, {"[", "{", "["}, {"", "1", ""}};
  for (const auto& c : cases) {
    // A valid two-difference comparison with the selection moved to 1 comes first. This makes
    // visible that a failed compare clears both the entries and the selection.
    compare("[1,2]", "[1,3,4]");
    ASSERT_TRUE(click(label(ui::Next, "actions.next")));
    ASSERT_EQ(diff().selected, 1u);
    compare(c.left, c.right);
    // The expected message comes from parsing the failing side with the same arguments the page is
    // expected to use.
    const auto expected = qn_core::parse::parse_json(c.error_of, false, false);
    ASSERT_FALSE(expected.has_value());
    EXPECT_EQ(toast(), expected.error().display()) << c.left << " | " << c.right;
    EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Error);
    EXPECT_TRUE(diff().entries.empty());
    EXPECT_EQ(diff().selected, 0u);
    ASSERT_TRUE(diff().error.has_value());
    EXPECT_FALSE(stepping_buttons_shown());
    const std::string text = drawn();
    EXPECT_EQ(text.find(catalog.tr("desktop.diff.identical")), std::string::npos);
    EXPECT_EQ(text.find(catalog.tr("desktop.diff.hint")), std::string::npos);
    EXPECT_NE(text.find(catalog.tr("desktop.diff.noSelection")), std::string::npos);
  }
}

TEST_F(DiffPageTest, ANewTextClearsTheComparisonButKeepsTheRightText) {
  compare("[1]", "[2]");
  ASSERT_EQ(diff().entries.size(), 1u);
  // A new left text drops the comparison on the next frame, while the right text is kept.
  tab().set_content("[3]", h.now());
  frame();
  EXPECT_TRUE(diff().entries.empty());
  EXPECT_FALSE(diff().compared);
  EXPECT_EQ(diff().right_text, "[2]");
  EXPECT_NE(drawn().find(catalog.tr("desktop.diff.hint")), std::string::npos);
}

TEST_F(DiffPageTest, TypingInTheRightColumnEditsTheRightText) {
  frame();
  // The right column's field sits inside a scrolling child window, found by part of its name.
  ImGuiWindow* field = nullptr;
  for (ImGuiWindow* w : h.context()->Windows) {
    if (w->Active &&
        std::string_view(w->Name).find("qn-diff-right-scroll") != std::string_view::npos) {
      field = w;
      break;
    }
  }
  ASSERT_NE(field, nullptr);
  // The field's id is fixed, the same for every Diff tab.
  ImGuiID id = 0;
  // Hashing the field's name with the child's ID as seed gives the id ImGui assigns to that widget
  // inside the child. `in_context` makes the harness context current around the call.
  in_context([&] { id = ImHashStr("qn-diff-right-text", 0, field->ID); });
  const std::optional<Item> area = h.find_id(id);
  ASSERT_TRUE(area.has_value());
  click_at(*area);
  h.type_text("[7]");
  // Draws frames until the harness reports idle, so every typed character reaches the field.
  h.run_until_idle(fn);
  EXPECT_EQ(diff().right_text, "[7]");
}

// The vertex colours of the last frame inside an item's rectangle.
std::set<ImU32> colours_within(const Harness& h, const Item& item) {
  // Collects the colour of each vertex of the last frame inside the item's rectangle. The
  // rectangle reaches 8 pixels further left, so marks drawn just before the row's start count. It
  // is cut by 1 pixel at top and bottom, so vertices on the edge shared with a neighbouring row do
  // not count.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  std::set<ImU32> out;
  if (const ImDrawData* data = ImGui::GetDrawData()) {
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        if (v.pos.x >= item.x0 - 8 && v.pos.x <= item.x1 && v.pos.y > item.y0 + 1 &&
            v.pos.y < item.y1 - 1) {
          out.insert(v.col);
        }
      }
    }
  }
  ImGui::SetCurrentContext(previous);
  return out;
}

ImU32 opaque(ui::Rgb c) {
  // `diff_kind_color` gives RGB only. Vertex colours are compared as packed colours with full
  // alpha.
  return IM_COL32(c.r, c.g, c.b, 255);
}

// The selected row's text takes the selection's text colour, its kind a bar of its colour;
// other rows keep their text in their kind's colour.
TEST_F(DiffPageTest, TheSelectedRowIsDrawnInTheSelectionColourWithItsKindBeside) {
  // a changes and b is removed, in that order. The selection starts at the first entry, so the
  // first row is the selected one.
  compare(R"({"a":1,"b":2})", R"({"a":2})");
  ASSERT_EQ(diff().entries.size(), 2u);
  ASSERT_EQ(diff().entries[0].kind, qn_core::DiffKind::Changed);
  ASSERT_EQ(diff().entries[1].kind, qn_core::DiffKind::Removed);
  frame();
  const auto rows = all("##qn-diff-row");
  ASSERT_EQ(rows.size(), 2u);
  // Light-theme colours, since the second argument is false.
  const ImU32 changed = opaque(pages::diff_kind_color(qn_core::DiffKind::Changed, false));
  const ImU32 removed = opaque(pages::diff_kind_color(qn_core::DiffKind::Removed, false));
  const auto first = colours_within(h, rows[0]);
  EXPECT_TRUE(first.contains(qn_app::theme::SELECTED_TEXT));
  EXPECT_TRUE(first.contains(changed)); // the bar
  const auto second = colours_within(h, rows[1]);
  EXPECT_TRUE(second.contains(removed));
  EXPECT_FALSE(second.contains(qn_app::theme::SELECTED_TEXT));
}

// Previous and Next bring the selected row into the list's view.
TEST_F(DiffPageTest, PreviousAndNextScrollTheListToTheSelectedRow) {
  std::string left = "{", right = "{";
  // Forty members, k00 to k39, each changing from 1 to 2, give forty Changed entries in key order.
  for (int i = 0; i < 40; ++i) {
    left += (i ? "," : "") + fmt::format(R"("k{:02}":1)", i);
    right += (i ? "," : "") + fmt::format(R"("k{:02}":2)", i);
  }
  compare(left + "}", right + "}");
  ASSERT_EQ(diff().entries.size(), 40u);
  const auto list = [&]() -> ImGuiWindow* {
    for (ImGuiWindow* w : h.context()->Windows) {
      if (w->Active && std::string_view(w->Name).find("qn-diff-list") != std::string_view::npos) {
        return w;
      }
    }
    return nullptr;
  };
  // Draws one frame, then looks for the selected index's key, for example "k07" for index 7, in
  // the text inside the list window's rectangle.
  const auto selected_row_shown = [&] {
    frame();
    ImGuiWindow* w = list();
    const std::string shown = drawn_in("qn-diff-list");
    return w != nullptr &&
           shown.find(fmt::format("k{:02}", diff().selected)) != std::string::npos;
  };
  const std::string next = label(ui::Next, "actions.next");
  // Thirty Next clicks from index 0 reach index 30. With forty rows that far down, the list must
  // have scrolled, which the check on `Scroll.y` confirms. Thirty Previous clicks return to 0 and
  // to a list scrolled back to the top.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(click(next));
    EXPECT_TRUE(selected_row_shown()) << "row " << diff().selected;
  }
  EXPECT_EQ(diff().selected, 30u);
  EXPECT_GT(list()->Scroll.y, 0.0f);
  const std::string previous = label(ui::Previous, "actions.previous");
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(click(previous));
    EXPECT_TRUE(selected_row_shown()) << "row " << diff().selected;
  }
  EXPECT_EQ(diff().selected, 0u);
  EXPECT_EQ(list()->Scroll.y, 0.0f);
}

TEST_F(DiffPageTest, ALineBreakInAKeyShowsAsAMarkOnTheRowAndInTheDetail) {
  // The window is widened so the row and detail hold the whole key uncut.
  widen();
  compare(R"({"two\nlines\tkey":1})", R"({"two\nlines\tkey":2})");
  ASSERT_EQ(diff().entries.size(), 1u);
  EXPECT_NE(drawn_in("qn-diff-list").find("· two↵lines⇥key"), std::string::npos)
      << drawn_in("qn-diff-list");
  EXPECT_NE(drawn().find(catalog.tr("desktop.diff.path", {{"path", "two↵lines⇥key"}})),
            std::string::npos)
      << drawn();
  // The copy keeps the key as written.
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  // The line break and the tab are drawn as marks, but the copy keeps the original characters.
  EXPECT_EQ(clipboard.text(), "modify · two\nlines\tkey\n- 1\n+ 2");
}

TEST_F(DiffPageTest, PathsAndValuesAreDrawnAsWrittenAndLongOnesCutButCopiedWhole) {
  widen();
  const std::string long_key(3000, 'k');
  // "##%s" shows that a key is drawn as written and not read as a widget id or a format. The
  // 3000-character key tests the cut.
  compare(R"({"##%s":1,")" + long_key + R"(":2})", R"({"##%s":2,")" + long_key + R"(":3})");
  ASSERT_EQ(diff().entries.size(), 2u);
  std::string text = drawn();
  EXPECT_NE(text.find("· ##%s"), std::string::npos) << text;
  // The first entry starts selected. Next moves to the long key, whose detail and row are then
  // checked.
  ASSERT_TRUE(click(label(ui::Next, "actions.next")));
  frame();
  text = drawn();
  // A drawn path keeps its first 1000 characters and then the mark. A run of 1001 k's must
  // therefore never appear in the list.
  const std::string cut = std::string(1000, 'k') + "…";
  EXPECT_NE(text.find(catalog.tr("desktop.diff.path", {{"path", cut}})), std::string::npos);
  EXPECT_NE(drawn_in("qn-diff-list").find("· " + cut), std::string::npos);
  EXPECT_EQ(drawn_in("qn-diff-list").find(std::string(1001, 'k')), std::string::npos);
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  // The copy holds the full 3000-character key.
  EXPECT_EQ(clipboard.text(), "modify · " + long_key + "\n- 2\n+ 3");
}

TEST_F(DiffPageTest, AFailingClipboardShowsThePlatformErrorAndKeepsTheSelection) {
  compare("[1,2]", "[3,4]");
  ASSERT_TRUE(click(label(ui::Next, "actions.next")));
  // From this point, every clipboard write fails with the Occupied kind.
  clipboard.fail_with(
      qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Occupied, {}});
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Error);
  // `rfind` at position 0 returns 0 only when the toast starts with this text, so this is a
  // starts-with check.
  EXPECT_EQ(toast().rfind("剪贴板不可用：", 0), 0u) << toast();
  EXPECT_EQ(diff().selected, 1u);
}

TEST(DiffKindColor, FollowsKindAndTheme) {
  const struct {
    DiffKind kind;
    bool dark;
    ui::Rgb rgb;
  } cases[] = {
      {DiffKind::Added, false, {43, 164, 113}},   {DiffKind::Added, true, {53, 196, 138}},
      {DiffKind::Removed, false, {213, 73, 65}},  {DiffKind::Removed, true, {240, 107, 99}},
      {DiffKind::Changed, false, {227, 115, 24}}, {DiffKind::Changed, true, {240, 138, 60}}};
  // The colour depends on the kind and on whether the theme is dark.
  for (const auto& c : cases) {
    EXPECT_EQ(pages::diff_kind_color(c.kind, c.dark), c.rgb);
  }
}

// ---------------------------------------------------------------------------------------------
// Diff toolbar alone: each button sets only its own flag.

TEST(DiffToolbar, EachButtonSetsOnlyItsFlag) {
  // The toolbar is drawn alone in a harness of its own, with fixed texts. The count passed is 5.
  Harness h;
  ui::DiffToolbarRequests requests;
  std::vector<ui::DiffToolbarRequests> seen;
  const Harness::FrameFn fn = [&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 200));
    ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
    // Requests are reset before each draw, so a flag seen belongs to this frame. A frame is
    // recorded only when at least one flag is set.
    requests = {};
    ui::diff_toolbar(g, {"T", "Compare", "Previous", "Next", "Copy", "2/5", "5 differences"}, 5,
                     requests);
    if (requests.compare || requests.previous || requests.next || requests.copy) {
      seen.push_back(requests);
    }
    ImGui::End();
  };
  const struct {
    ui::IconId icon;
    const char* text;
    // Each button is tied to a pointer to the member flag it must set.
    bool ui::DiffToolbarRequests::*flag;
  } buttons[] = {{ui::Run, "Compare", &ui::DiffToolbarRequests::compare},
                 {ui::Previous, "Previous", &ui::DiffToolbarRequests::previous},
                 {ui::Next, "Next", &ui::DiffToolbarRequests::next},
                 {ui::Copy, "Copy", &ui::DiffToolbarRequests::copy}};
  // A first frame draws the buttons, so the clicks can find them.
  h.frame(fn);
  for (const auto& b : buttons) {
    seen.clear();
    ASSERT_TRUE(h.click(ui::icon_label(b.icon, b.text), fn));
    // A click must produce exactly one frame with a request, with exactly one flag set, and that
    // flag must be the button's own.
    ASSERT_EQ(seen.size(), 1u) << b.text;
    const ui::DiffToolbarRequests& r = seen[0];
    EXPECT_EQ(int(r.compare) + int(r.previous) + int(r.next) + int(r.copy), 1) << b.text;
    EXPECT_TRUE(r.*b.flag) << b.text;
  }
  const std::string text = h.drawn_text();
  // The position text is drawn before the summary.
  EXPECT_LT(text.find("2/5"), text.find("5 differences"));
}

// ---------------------------------------------------------------------------------------------
// JSONPath page

constexpr const char* STORE = R"({"store":{"book":[
  {"author":"Nigel Rees","title":"Sayings","price":8.95},
  {"author":"Evelyn Waugh","title":"Sword","price":12.99},
  {"author":"Herman Melville","title":"Moby Dick","price":1.50,"meta":{"z":1,"a":"##%s"}}]}})";

// Same frame setup as the Diff tests, drawing the JSONPath page. `document` and `validated` stand
// in for the tab's validation finishing.
class JsonPathPageTest : public PageTest {
protected:
  JsonPathPageTest() : PageTest(ToolKind::JsonPath) {}
  void draw(Gui& g) override {
    pages::TabPages& p = store.of(tab());
    pages::jsonpath_page(g, tab(), p.jsonpath, p, catalog, toasts, clipboard);
  }
  pages::JsonPathPageState& jp() { return state().jsonpath; }
  // The tab's text and, when it is JSON, the value its validation would give.
  void document(std::string text) {
    tab().set_content(text, h.now());
    // Without `validated`, the tab would hold the text but not the value a run needs.
    validated();
  }
  // The validation of the tab's text lands.
  void validated() {
    // The text is parsed the way validation is expected to, and the value is stored when parsing
    // succeeds, or nothing when it fails. Clearing the deadline and setting the status stop the
    // tab from waiting for a validation of its own.
    auto value = qn_core::parse::parse_json(tab().input.view(), false, false);
    tab().store_validation(
        value ? std::optional<qn_json::JsonValue>(std::move(*value)) : std::nullopt, std::nullopt);
    tab().deadline.reset();
    tab().status = qn_app::TabStatus::done(1);
  }
  // A change typed in the editor: the text changed in place, then marked.
  void type_over(std::string text) {
    // The text is changed in place and only marked as edited. Until `validated` is called, the tab
    // has no value for the new text.
    tab().input.edit() = std::move(text);
    tab().mark_edited(h.now());
  }
  // One frame draws the query, the click runs it, and one more frame draws the results.
  void run(std::string query) {
    jp().query = std::move(query);
    frame();
    ASSERT_TRUE(click(label(ui::Run, "actions.execute")));
    frame();
  }
  std::string count(std::size_t n) {
    return catalog.tr("desktop.jsonpath.count", {{"count", std::to_string(n)}});
  }
};

TEST_F(JsonPathPageTest, BeforeAnyRunNoMatchAndNoCount) {
  document(STORE);
  frame();
  const std::string text = drawn();
  EXPECT_NE(text.find(catalog.tr("desktop.jsonpath.noMatch")), std::string::npos);
  EXPECT_EQ(text.find(count(0)), std::string::npos);
  EXPECT_TRUE(has("##qn-jsonpath-query"));
}

TEST_F(JsonPathPageTest, AuthorsAreListedInDocumentOrderWithTheCount) {
  document(STORE);
  // Leading spaces and a trailing tab around the query do not stop it from running.
  run("  $.store.book[*].author\t");
  EXPECT_EQ(jp().results, (std::vector<std::string>{"\"Nigel Rees\"", "\"Evelyn Waugh\"",
                                                    "\"Herman Melville\""}));
  EXPECT_FALSE(jp().error.has_value());
  EXPECT_TRUE(toasts.items().empty());
  const std::string text = drawn();
  EXPECT_NE(text.find(count(3)), std::string::npos);
  EXPECT_NE(text.find("\"Evelyn Waugh\""), std::string::npos);
}

TEST_F(JsonPathPageTest, AnObjectResultKeepsMemberOrderAndNumberText) {
  document(STORE);
  run("$.store.book[2]");
  ASSERT_EQ(jp().results.size(), 1u);
  // The result keeps member order and the number text 1.50 as written in the document.
  EXPECT_EQ(jp().results[0], R"({"author":"Herman Melville","title":"Moby Dick","price":1.50,)"
                             R"("meta":{"z":1,"a":"##%s"}})");
  EXPECT_NE(drawn().find(R"("a":"##%s")"), std::string::npos);
}

TEST_F(JsonPathPageTest, ClickingTheThirdResultCopiesItWhole) {
  document(STORE);
  // "$..price" matches three prices in document order, so the third row is 1.50.
  run("$..price");
  const std::vector<Item> rows = all("##qn-jsonpath-row");
  ASSERT_EQ(rows.size(), 3u);
  click_at(rows[2]);
  EXPECT_EQ(clipboard.text(), "1.50");
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Success);
  EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.copyValue"));

  clipboard.fail_with(
      qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Occupied, {}});
  click_at(all("##qn-jsonpath-row")[0]);
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Error);
  EXPECT_EQ(toast().rfind("剪贴板不可用：", 0), 0u);
}

TEST_F(JsonPathPageTest, ABlankQueryKeepsTheOldResultsAndCallsNoEngine) {
  document(STORE);
  run("$.store.book[*].title");
  ASSERT_EQ(jp().results.size(), 3u);
  // Each blank query gives the required toast and error line, but the previous three results and
  // their count stay shown.
  for (const char* blank : {"", "   ", "\xE3\x80\x80\t"}) {
    run(blank);
    const std::string required = catalog.tr("desktop.jsonpath.required");
    EXPECT_EQ(toast(), required);
    EXPECT_EQ(jp().error, required);
    EXPECT_TRUE(jp().ran);
    EXPECT_EQ(jp().results.size(), 3u);
    const std::string text = drawn();
    EXPECT_NE(text.find(required), std::string::npos);
    EXPECT_NE(text.find(count(3)), std::string::npos);
    EXPECT_NE(text.find("\"Sword\""), std::string::npos);
  }
}

TEST_F(JsonPathPageTest, FailuresGiveTheirToastAndErrorLine) {
  const std::string invalid_prefix = catalog.tr("desktop.jsonpath.invalid", {{"message", ""}});
  const struct {
    const char* document; // nullptr: not JSON
    std::string query;
    bool required_toast;
    std::string error; // empty: the engine's own text, not checked here
  } cases[] = {
      {nullptr, "$.a", true, "no parsed value"},
      {STORE, "$.store[", false, ""},
      {STORE, std::string(100000, '['), false, ""},
      {STORE, "$" + std::string(10000, '[') + std::string(10000, ']'), false, ""},
      // A regular expression over the cost bound.
      {STORE, "$..book[?search(@.title, '(a|b){1000}(a|b){1000}c')]", false, ""},
  };
  // For each case, "old" results are set first, so it shows that a failure clears them. Text that
  // is not JSON leaves the tab with no value, which gives the required toast and the "no parsed
  // value" error.
  for (const auto& c : cases) {
    document(c.document ? c.document : "{not json");
    jp().results = {"old"};
    run(c.query);
    ASSERT_TRUE(jp().error.has_value()) << c.query.substr(0, 40);
    EXPECT_TRUE(jp().results.empty());
    EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Error);
    if (c.required_toast) {
      EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.required"));
      EXPECT_EQ(*jp().error, c.error);
    } else {
      EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.invalid", {{"message", *jp().error}}))
          << c.query.substr(0, 40);
    }
    const std::string text = drawn();
    // Only the first 20 characters of the shown error are looked for, since a long engine message
    // may be drawn cut.
    EXPECT_NE(text.find(ui::shown_text(*jp().error).substr(0, 20)), std::string::npos);
    EXPECT_NE(text.find(catalog.tr("desktop.jsonpath.noMatch")), std::string::npos);
  }
}

TEST_F(JsonPathPageTest, NoMatchGivesCountZeroAndNoToast) {
  document(STORE);
  run("$.nothing");
  EXPECT_TRUE(jp().results.empty());
  EXPECT_FALSE(jp().error.has_value());
  EXPECT_TRUE(toasts.items().empty());
  const std::string text = drawn();
  EXPECT_NE(text.find(count(0)), std::string::npos);
  EXPECT_NE(text.find(catalog.tr("desktop.jsonpath.noMatch")), std::string::npos);

  // A pattern that is no I-Regexp matches nothing.
  run("$.store.book[?match(@.title, '(')]");
  EXPECT_TRUE(jp().results.empty());
}

TEST_F(JsonPathPageTest, EnterInTheQueryFieldRunsNothing) {
  document(STORE);
  frame();
  ASSERT_TRUE(h.type_into("##qn-jsonpath-query", "$.store", fn));
  // Enter in the field only edits the query, so `ran` stays false and no toast appears.
  h.press_key(GLFW_KEY_ENTER);
  frame();
  frame();
  EXPECT_EQ(jp().query, "$.store");
  EXPECT_FALSE(jp().ran);
  EXPECT_TRUE(jp().results.empty());
  EXPECT_TRUE(toasts.items().empty());
}

TEST_F(JsonPathPageTest, ANewTextClearsTheResultsButKeepsTheQuery) {
  document(STORE);
  run("$..author");
  ASSERT_EQ(jp().results.size(), 3u);
  // A new validated document clears the results and the ran state, and keeps the query text.
  document("[1]");
  frame();
  EXPECT_TRUE(jp().results.empty());
  EXPECT_FALSE(jp().ran);
  EXPECT_EQ(jp().query, "$..author");
}

TEST_F(JsonPathPageTest, ARunNeverListsTheMatchesOfAnEarlierText) {
  document(STORE);
  run("$..author");
  ASSERT_EQ(jp().results.size(), 3u);

  // Emptied: no value to query (an empty text is never validated).
  type_over("");
  // After the emptying edit the tab holds no parsed value, and it gets none until validated.
  EXPECT_FALSE(tab().parsed);
  run("$..author");
  EXPECT_TRUE(jp().results.empty());
  EXPECT_EQ(jp().error, "no parsed value");
  EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.required"));

  // A new document and Run at once: the run waits for the new text's value.
  toasts = {};
  type_over(R"([{"author":"New"}])");
  // The text is still waiting for validation, so Run is held and nothing runs yet.
  run("$..author");
  EXPECT_FALSE(jp().ran);
  EXPECT_TRUE(jp().results.empty());
  EXPECT_TRUE(toasts.items().empty());
  // Once the value lands, the next frame carries out the held run on the new text.
  validated();
  frame();
  EXPECT_EQ(jp().results, std::vector<std::string>{"\"New\""});
  EXPECT_FALSE(jp().error);
  EXPECT_TRUE(toasts.items().empty());

  // Waiting for a text that turns out invalid ends in the no-value failure.
  type_over("[1,");
  // Validation of "[1," gives no value, so the held run ends with the no-value error.
  run("$..author");
  EXPECT_FALSE(jp().ran);
  validated();
  frame();
  EXPECT_EQ(jp().error, "no parsed value");
  EXPECT_TRUE(jp().results.empty());
}

TEST(JsonPathRun, ResultsPastTheBoundStopWithTheirOwnError) {
  // Ten strings of 100 bytes, each written with its two quotes.
  const qn_json::JsonValue doc = qn_json::JsonValue::array(
      qn_json::JsonArray(10, qn_json::JsonValue::string(std::string(100, 'x'))));
  // Each string is 100 bytes plus two quotes, 102 bytes. Ten of them make 1020. A bound of 1020
  // fits, 1019 fails, and 101 fails.
  const struct {
    std::size_t bound;
    bool fits;
  } cases[] = {{1020, true}, {1019, false}, {101, false}};
  for (const auto& c : cases) {
    // Each case starts from fresh state with "old" results, so a failure can be seen to clear
    // them.
    pages::JsonPathPageState state;
    state.query = "$[*]";
    state.results = {"old"};
    const auto result = state.run(&doc, c.bound);
    EXPECT_EQ(result.has_value(), c.fits) << c.bound;
    if (c.fits) {
      EXPECT_EQ(state.results.size(), 10u);
      EXPECT_FALSE(state.error.has_value());
    } else {
      EXPECT_EQ(result.error(), "results exceed " + std::to_string(c.bound) + " bytes");
      EXPECT_EQ(state.error, result.error());
      EXPECT_TRUE(state.results.empty());
    }
  }
}

TEST_F(JsonPathPageTest, ALongResultIsShownCutAndCopiedWhole) {
  widen();
  // 5000 y's with their quotes. The row shows the quote, 999 y's and the mark, which is 1000
  // characters before the cut. The copy holds the whole text.
  const std::string long_text = "\"" + std::string(5000, 'y') + "\"";
  document(long_text);
  run("$");
  ASSERT_EQ(jp().results, std::vector<std::string>{long_text});
  const std::string text = drawn_in("qn-jsonpath-results");
  EXPECT_NE(text.find("\"" + std::string(999, 'y') + "…"), std::string::npos);
  EXPECT_EQ(text.find(std::string(1000, 'y')), std::string::npos);
  click_at(all("##qn-jsonpath-row").at(0));
  EXPECT_EQ(clipboard.text(), long_text);
}

} // namespace
