// The diff page with its toolbar drawn headless: what the rows show before and after a run,
// stepping through differences, the detail and copy texts, the failures' toasts, and what a new
// text of the tab clears or keeps.

#include "drawn_colours.hpp"
#include "page_fixture.hpp"
#include "pages/diff_page.hpp"
#include "ui/diff_toolbar.hpp"
#include "ui/display_text.hpp"

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_core/parse.hpp>
#include <string>
#include <vector>

namespace {

using namespace page_testing;
using qn_core::DiffKind;

class DiffPageTest : public PageTest {
protected:
  DiffPageTest() : PageTest(ToolKind::Diff) {}
  // Draws the diff page for the fixture's tab each frame, with the fixture's catalog, toasts and
  // clipboard. The store keeps page state per tab, so diff() below reads the same state the page
  // writes.
  void draw(Gui& g) override {
    pages::TabPages& p = store.of(tab());
    pages::diff_page(g, tab(), p.diff, p, catalog, toasts, clipboard);
  }
  pages::DiffPageState& diff() { return state().diff; }
  // The left side is the tab's own text, set at the harness clock's time, while the right side is
  // written straight into the page state. One frame is drawn before the click so the Compare
  // button is laid out and can be found.
  void compare(std::string left, std::string right) {
    tab().set_content(std::move(left), h.now());
    diff().right_text = std::move(right);
    frame();
    ASSERT_TRUE(click(label(ui::Run, "actions.compare")));
    // The toolbar shows the new count from the next frame on.
    frame();
  }
  // True if any of Previous, Next or Copy is on the toolbar. Tests that expect no stepping check
  // that all three are absent.
  bool stepping_buttons_shown() {
    return has(label(ui::Previous, "actions.previous")) || has(label(ui::Next, "actions.next")) ||
           has(label(ui::Copy, "actions.copyResult"));
  }
};

// Before any comparison the page shows the Compare button, the text Doc, the hint and the
// no-selection text, and never the identical message.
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

// Key order differs and 2 is written as 2.0 on the right, yet the comparison finds no entries. The
// identical message replaces the hint, and no toast is raised.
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

TEST_F(DiffPageTest, OneAgainstTwoListsTheRootDetailsItAndCopiesExactly) {
  compare("1", "2");
  ASSERT_EQ(diff().entries.size(), 1u);
  EXPECT_TRUE(stepping_buttons_shown());
  const std::string text = drawn();
  // The root's path is drawn as "$" after the kind word, in both the row and the detail; the
  // position reads 1/1 and the summary counts 1.
  EXPECT_NE(text.find(catalog.tr("desktop.diff.changed") + " · $"), std::string::npos) << text;
  EXPECT_NE(text.find(catalog.tr("desktop.diff.path", {{"path", "$"}})), std::string::npos);
  EXPECT_NE(text.find("- 1"), std::string::npos);
  EXPECT_NE(text.find("+ 2"), std::string::npos);
  EXPECT_NE(text.find("1/1"), std::string::npos);
  EXPECT_NE(text.find(catalog.tr("desktop.diff.summary", {{"count", "1"}})), std::string::npos);

  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  // The copied text names the root with an empty path, not the "$" the row shows, then gives the
  // old value on a minus line and the new one on a plus line.
  EXPECT_EQ(clipboard.text(), "modify · \n- 1\n+ 2");
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Success);
  EXPECT_EQ(toast(), catalog.tr("actions.copyResult"));
}

TEST_F(DiffPageTest, AnAddedMemberHasOnlyThePlusLineAndCopiesTheWholeValue) {
  compare(R"({"a":1})", R"({"a":1,"b":[1,2]})");
  ASSERT_EQ(diff().entries.size(), 1u);
  EXPECT_EQ(diff().entries[0].kind, DiffKind::Added);
  const std::string text = drawn();
  // The added member's row shows its key b, and its whole array value is drawn compact as [1,2].
  EXPECT_NE(text.find(catalog.tr("desktop.diff.added") + " · b"), std::string::npos);
  EXPECT_NE(text.find("+ [1,2]"), std::string::npos);
  // No "- " appears anywhere in the drawn page, because an added entry has no old value.
  EXPECT_EQ(text.find("- "), std::string::npos);
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  EXPECT_EQ(clipboard.text(), "add · b\n+ [1,2]");
}

TEST_F(DiffPageTest, PreviousAndNextStopAtBothEnds) {
  compare("[1,2,3]", "[4,5,6]");
  ASSERT_EQ(diff().entries.size(), 3u);
  const std::string previous = label(ui::Previous, "actions.previous");
  const std::string next = label(ui::Next, "actions.next");
  // Each step gives the button to click, the selection index expected after it and the position
  // text drawn for it. Previous at index 0 and Next at index 2 leave the selection where it was.
  const struct {
    const std::string* button;
    std::uint64_t selected;
    const char* position;
  } steps[] = {{&previous, 0, "1/3"}, {&next, 1, "2/3"},     {&next, 2, "3/3"},
               {&next, 2, "3/3"},     {&previous, 1, "2/3"}, {&previous, 0, "1/3"},
               {&previous, 0, "1/3"}};
  for (const auto& s : steps) {
    ASSERT_TRUE(click(*s.button));
    // One more frame lets the toolbar redraw with the new position before the text is read.
    frame();
    EXPECT_EQ(diff().selected, s.selected) << *s.button;
    EXPECT_NE(drawn().find(s.position), std::string::npos) << s.position;
  }
}

TEST_F(DiffPageTest, AClickOnARowSelectsItAndItsDetailShows) {
  // This gives three entries: b changed, c removed and d added. The second row is the removed c,
  // so its detail shows only the old value 3 and the position 2/3.
  compare(R"({"a":1,"b":2,"c":3})", R"({"a":1,"b":5,"d":4})");
  ASSERT_EQ(diff().entries.size(), 3u);
  const std::vector<Item> rows = all("##qn-diff-row");
  ASSERT_EQ(rows.size(), 3u);
  click_at(rows[1]);
  // The selection changes as soon as the click lands, but its detail is drawn only on the next
  // frame.
  EXPECT_EQ(diff().selected, 1u);
  frame();
  const std::string text = drawn();
  EXPECT_NE(text.find(catalog.tr("desktop.diff.path", {{"path", "c"}})), std::string::npos);
  EXPECT_NE(text.find("- 3"), std::string::npos);
  EXPECT_NE(text.find("2/3"), std::string::npos);
}

TEST_F(DiffPageTest, InvalidSidesGiveTheParseErrorToastAndClearTheList) {
  const struct {
    std::string left, right;
    std::string error_of; // the text whose parse error the toast shows
  } cases[] = {{"[1]", "{", "{"}, {"[", "{", "["}, {"", "1", ""}};
  for (const auto& c : cases) {
    // Each case starts from a good comparison with the second entry selected. This shows that a
    // failure both empties the list and resets the selection to 0.
    compare("[1,2]", "[1,3,4]");
    ASSERT_TRUE(click(label(ui::Next, "actions.next")));
    ASSERT_EQ(diff().selected, 1u);
    compare(c.left, c.right);
    // The expected toast is parse_json's own error display for the failing text, parsed with both
    // flags false.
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
    // After a failure neither the identical message nor the hint is drawn, only the no-selection
    // text.
    EXPECT_EQ(text.find(catalog.tr("desktop.diff.hint")), std::string::npos);
    EXPECT_NE(text.find(catalog.tr("desktop.diff.noSelection")), std::string::npos);
  }
}

TEST_F(DiffPageTest, ANewTextClearsTheComparisonButKeepsTheRightText) {
  compare("[1]", "[2]");
  ASSERT_EQ(diff().entries.size(), 1u);
  // Setting new left content clears the entries and the compared flag. The right text stays "[2]",
  // and the hint comes back.
  tab().set_content("[3]", h.now());
  frame();
  EXPECT_TRUE(diff().entries.empty());
  EXPECT_FALSE(diff().compared);
  EXPECT_EQ(diff().right_text, "[2]");
  EXPECT_NE(drawn().find(catalog.tr("desktop.diff.hint")), std::string::npos);
}

TEST_F(DiffPageTest, TypingInTheRightColumnEditsTheRightText) {
  frame();
  ImGuiWindow* field = nullptr;
  // The right field's scroll child is found among the active windows by a fragment of its name,
  // because the full name carries a generated suffix.
  for (ImGuiWindow* w : h.context()->Windows) {
    if (w->Active &&
        std::string_view(w->Name).find("/qn-diff-right-text-scroll_") != std::string_view::npos) {
      field = w;
      break;
    }
  }
  ASSERT_NE(field, nullptr);
  // The field's id is fixed, the same for every Diff tab.
  ImGuiID id = 0;
  // The text area's id is the hash of its fixed string, seeded with the id of the window that
  // holds the scroll child.
  in_context([&] { id = ImHashStr("qn-diff-right-text", 0, field->ParentWindow->ID); });
  const std::optional<Item> area = h.find_id(id);
  ASSERT_TRUE(area.has_value());
  click_at(*area);
  h.type_text("[7]");
  h.run_until_idle(fn);
  EXPECT_EQ(diff().right_text, "[7]");
}

// The vertex colours of the last frame inside an item's rectangle.
std::set<ImU32> colours_within(const Harness& h, const Item& item) {
  // The x range begins 8 pixels left of the row, so the kind bar drawn beside it is counted. The y
  // range stays 1 pixel inside each edge, which keeps the neighbouring rows' vertices out.
  return drawn_colours(h, [&](const ImDrawVert& v) {
    return v.pos.x >= item.x0 - 8 && v.pos.x <= item.x1 && v.pos.y > item.y0 + 1 &&
           v.pos.y < item.y1 - 1;
  });
}

ImU32 opaque(ui::Rgb c) {
  // Alpha is forced to 255 so the value matches the colour of a drawn vertex.
  return IM_COL32(c.r, c.g, c.b, 255);
}

// The selected row's text takes the selection's text colour, its kind a bar of its colour;
// other rows keep their text in their kind's colour.
TEST_F(DiffPageTest, TheSelectedRowIsDrawnInTheSelectionColourWithItsKindBeside) {
  // This gives a as Changed at row 0 and b as Removed at row 1. Row 0 is selected because the
  // selection starts at index 0.
  compare(R"({"a":1,"b":2})", R"({"a":2})");
  ASSERT_EQ(diff().entries.size(), 2u);
  ASSERT_EQ(diff().entries[0].kind, qn_core::DiffKind::Changed);
  ASSERT_EQ(diff().entries[1].kind, qn_core::DiffKind::Removed);
  frame();
  const auto rows = all("##qn-diff-row");
  ASSERT_EQ(rows.size(), 2u);
  const ImU32 changed = opaque(pages::diff_kind_color(qn_core::DiffKind::Changed, false));
  const ImU32 removed = opaque(pages::diff_kind_color(qn_core::DiffKind::Removed, false));
  // The selected row holds the selection text colour, and also the changed colour through its bar.
  const auto first = colours_within(h, rows[0]);
  EXPECT_TRUE(first.contains(qn_app::theme::SELECTED_TEXT));
  EXPECT_TRUE(first.contains(changed)); // the bar
  // The unselected row keeps the removed colour and never uses the selection text colour.
  const auto second = colours_within(h, rows[1]);
  EXPECT_TRUE(second.contains(removed));
  EXPECT_FALSE(second.contains(qn_app::theme::SELECTED_TEXT));
}

// Previous and Next bring the selected row into the list's view.
TEST_F(DiffPageTest, PreviousAndNextScrollTheListToTheSelectedRow) {
  std::string left = "{", right = "{";
  for (int i = 0; i < 40; ++i) {
    // This builds keys k00 to k39, each changing from 1 to 2, giving 40 Changed entries. Entry i
    // is key k{i:02}, which is what selected_row_shown looks for.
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
  const auto selected_row_shown = [&] {
    // A frame is drawn first so the list has scrolled to the new selection. Then the check looks
    // for the selected key's name among the list's drawn text.
    frame();
    ImGuiWindow* w = list();
    const std::string shown = drawn_in("qn-diff-list");
    return w != nullptr && shown.find(fmt::format("k{:02}", diff().selected)) != std::string::npos;
  };
  const std::string next = label(ui::Next, "actions.next");
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(click(next));
    EXPECT_TRUE(selected_row_shown()) << "row " << diff().selected;
  }
  EXPECT_EQ(diff().selected, 30u);
  // After 30 Next clicks the selection is at 30 and the list has scrolled down.
  EXPECT_GT(list()->Scroll.y, 0.0f);
  const std::string previous = label(ui::Previous, "actions.previous");
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(click(previous));
    EXPECT_TRUE(selected_row_shown()) << "row " << diff().selected;
  }
  EXPECT_EQ(diff().selected, 0u);
  // Stepping back to index 0 returns the scroll exactly to the top.
  EXPECT_EQ(list()->Scroll.y, 0.0f);
}

TEST_F(DiffPageTest, ALineBreakInAKeyShowsAsAMarkOnTheRowAndInTheDetail) {
  widen();
  compare(R"({"two\nlines\tkey":1})", R"({"two\nlines\tkey":2})");
  ASSERT_EQ(diff().entries.size(), 1u);
  // In the row, the line break in the key is drawn as ↵ and the tab as ⇥.
  EXPECT_NE(drawn_in("qn-diff-list").find("· two↵lines⇥key"), std::string::npos)
      << drawn_in("qn-diff-list");
  EXPECT_NE(drawn().find(catalog.tr("desktop.diff.path", {{"path", "two↵lines⇥key"}})),
            std::string::npos)
      << drawn();
  // The copy keeps the key as written.
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  EXPECT_EQ(clipboard.text(), "modify · two\nlines\tkey\n- 1\n+ 2");
}

TEST_F(DiffPageTest, PathsAndValuesAreDrawnAsWrittenAndLongOnesCutButCopiedWhole) {
  widen();
  const std::string long_key(3000, 'k');
  // "##%s" is a key that the drawing must show literally. The 3000-character key sorts second, so
  // Next selects it.
  compare(R"({"##%s":1,")" + long_key + R"(":2})", R"({"##%s":2,")" + long_key + R"(":3})");
  ASSERT_EQ(diff().entries.size(), 2u);
  std::string text = drawn();
  EXPECT_NE(text.find("· ##%s"), std::string::npos) << text;
  ASSERT_TRUE(click(label(ui::Next, "actions.next")));
  frame();
  text = drawn();
  const std::string cut = std::string(1000, 'k') + "…";
  // In the detail the long key is cut to 1000 characters followed by an ellipsis.
  EXPECT_NE(text.find(catalog.tr("desktop.diff.path", {{"path", cut}})), std::string::npos);
  EXPECT_NE(drawn_in("qn-diff-list").find("· " + cut), std::string::npos);
  // The list never draws a run of 1001 k's, so the cut holds in the row too.
  EXPECT_EQ(drawn_in("qn-diff-list").find(std::string(1001, 'k')), std::string::npos);
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  // The copy carries the full 3000-character key.
  EXPECT_EQ(clipboard.text(), "modify · " + long_key + "\n- 2\n+ 3");
}

TEST_F(DiffPageTest, AFailingClipboardShowsThePlatformErrorAndKeepsTheSelection) {
  compare("[1,2]", "[3,4]");
  ASSERT_TRUE(click(label(ui::Next, "actions.next")));
  // The clipboard is set to fail with the Occupied kind before the copy is clicked.
  clipboard.fail_with(
      qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Occupied, {}});
  ASSERT_TRUE(click(label(ui::Copy, "actions.copyResult")));
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Error);
  // rfind with a start of 0 succeeds only at position 0, so this checks that the toast begins with
  // the clipboard error prefix.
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
  // diff_kind_color gives each of the three kinds one colour for the light theme and another for
  // the dark one.
  for (const auto& c : cases) {
    EXPECT_EQ(pages::diff_kind_color(c.kind, c.dark), c.rgb);
  }
}

// ---------------------------------------------------------------------------------------------
// Diff toolbar alone: each button sets only its own flag.

TEST(DiffToolbar, EachButtonSetsOnlyItsFlag) {
  Harness h;
  ui::DiffToolbarRequests requests;
  std::vector<ui::DiffToolbarRequests> seen;
  const Harness::FrameFn fn = [&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 200));
    ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
    // The requests are cleared at the start of every frame, so a flag is set only in the frame
    // where its click lands.
    requests = {};
    // The labels fill the title, the four buttons, the position text and the summary text, with a
    // count of 5.
    ui::diff_toolbar(g, {"T", "Compare", "Previous", "Next", "Copy", "2/5", "5 differences"}, 5,
                     requests);
    // Only frames that raised a request are kept, so one click should leave exactly one record.
    if (requests.compare || requests.previous || requests.next || requests.copy) {
      seen.push_back(requests);
    }
    ImGui::End();
  };
  const struct {
    ui::IconId icon;
    const char* text;
    // A pointer to member picks the flag that this button alone must set.
    bool ui::DiffToolbarRequests::*flag;
  } buttons[] = {{ui::Run, "Compare", &ui::DiffToolbarRequests::compare},
                 {ui::Previous, "Previous", &ui::DiffToolbarRequests::previous},
                 {ui::Next, "Next", &ui::DiffToolbarRequests::next},
                 {ui::Copy, "Copy", &ui::DiffToolbarRequests::copy}};
  h.frame(fn);
  for (const auto& b : buttons) {
    seen.clear();
    ASSERT_TRUE(h.click(ui::icon_label(b.icon, b.text), fn));
    ASSERT_EQ(seen.size(), 1u) << b.text;
    const ui::DiffToolbarRequests& r = seen[0];
    // Exactly one of the four flags is set per click.
    EXPECT_EQ(int(r.compare) + int(r.previous) + int(r.next) + int(r.copy), 1) << b.text;
    EXPECT_TRUE(r.*b.flag) << b.text;
  }
  const std::string text = h.drawn_text();
  // The position text is drawn before the summary text.
  EXPECT_LT(text.find("2/5"), text.find("5 differences"));
}

} // namespace
