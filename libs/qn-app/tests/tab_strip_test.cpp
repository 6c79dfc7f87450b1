// The tab strip in the headless harness: switching, closing and adding tabs, the modified mark
// and titles drawn as written.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "shell/layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using qn_app::ToolKind;
using qn_core::IndentStyle;

const std::string CLOSE = qn_app::ui::icon_text(qn_app::ui::Close);
const std::string PLUS = qn_app::ui::icon_text(qn_app::ui::NewTab);

class TabStripTest : public AppFixture {
protected:
  void SetUp() override {
    frame();
    frame();
  }
  std::vector<qn_app::harness::Item> entries() { return items_labelled(h, "##qn-tab"); }
  std::vector<qn_app::harness::Item> close_buttons() { return items_labelled(h, CLOSE); }
  // Three tabs titled A, B and C, with C active.
  void three_tabs() {
    tab(0).title = "A";
    app->tabs.new_tab(ToolKind::Parse, "B", IndentStyle::TwoSpaces, false);
    app->tabs.new_tab(ToolKind::Parse, "C", IndentStyle::TwoSpaces, false);
    frame();
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& t : app->tabs.tabs) {
      out.push_back(t.title);
    }
    return out;
  }
  std::string active_title() {
    const qn_app::Tab* t = app->tabs.active_tab();
    return t != nullptr ? t->title : "(none)";
  }
};

TEST_F(TabStripTest, ClosingATabActivatesTheOneAtItsPlaceOrBefore) {
  struct Case {
    std::size_t close;
    std::vector<std::string> left;
    std::string active;
  };
  const Case cases[] = {
      {2, {"A", "B"}, "B"},
      // B moves into A's place and becomes active, not C.
      {0, {"B", "C"}, "B"},
      {1, {"A", "C"}, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close);
    app->tabs.tabs.clear();
    app->tabs.new_tab(ToolKind::Parse, "", IndentStyle::TwoSpaces, false);
    three_tabs();
    ASSERT_EQ(close_buttons().size(), 3u);
    click(close_buttons()[c.close]);
    EXPECT_EQ(titles(), c.left);
    EXPECT_EQ(active_title(), c.active);
  }
}

TEST_F(TabStripTest, ClosingTheOnlyTabLeavesThePlusButtonAlone) {
  ASSERT_EQ(close_buttons().size(), 1u);
  click(close_buttons()[0]);
  EXPECT_EQ(tab_count(), 0u);
  EXPECT_FALSE(app->tabs.active.has_value());
  frame();
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(close_buttons().empty());
  EXPECT_TRUE(h.find(PLUS).has_value());
  EXPECT_EQ(window_text(h, qn_app::shell::CENTRAL_ID), "No tab is open");
}

TEST_F(TabStripTest, AnEntryActivatesItsTab) {
  three_tabs();
  click(entries()[0]);
  EXPECT_EQ(active_title(), "A");
}

TEST_F(TabStripTest, AModifiedTabShowsTheBulletButTheHoverTextNever) {
  tab(0).title = "notes.json";
  tab(0).modified = true;
  frame();
  EXPECT_EQ(h.text_of(entries()[0]), "notes.json •");
  const auto close = close_buttons()[0];
  h.move_mouse(close.center_x(), close.center_y());
  frame();
  frame();
  EXPECT_EQ(window_text(h, "##Tooltip_00"), "notes.json");
  // Saved: the plain title again.
  tab(0).modified = false;
  frame();
  EXPECT_EQ(h.text_of(entries()[0]), "notes.json");
}

TEST_F(TabStripTest, TwoTabsWithOneTitleAreTwoEntries) {
  // Two new Parse tabs titled alike: the second's entry and close button act on the second.
  click(*h.find(PLUS));
  ASSERT_EQ(titles(), (std::vector<std::string>{"JSON Parse", "JSON Parse"}));
  const std::uint64_t first = tab(0).id;
  click(entries()[0]);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(0));
  click(entries()[1]);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(1));
  click(close_buttons()[1]);
  ASSERT_EQ(tab_count(), 1u);
  EXPECT_EQ(tab(0).id, first);
}

TEST_F(TabStripTest, ThePlusButtonMakesAParseTabWithTheSettingsFormatting) {
  // The active tab formats with four spaces and an empty Parse tab exists already.
  app->settings.indent_size = 0;
  app->settings.sort_keys = true;
  tab(0).indent = IndentStyle::FourSpaces;
  app->open_tool(ToolKind::Diff);
  frame();
  click(*h.find(PLUS));
  ASSERT_EQ(tab_count(), 3u);
  EXPECT_EQ(tab(2).tool, ToolKind::Parse);
  EXPECT_EQ(tab(2).title, "JSON Parse");
  EXPECT_EQ(tab(2).indent, IndentStyle::Tab);
  EXPECT_TRUE(tab(2).sort_keys);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(2));
}

TEST_F(TabStripTest, TitlesAreDrawnAsWrittenOnOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"a##b", "a##b"},
      {"%s%n%d", "%s%n%d"},
      {"x\ny\tz", "x y z"},
  };
  for (const auto& [title, shown] : cases) {
    SCOPED_TRACE(title);
    tab(0).title = title;
    frame();
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_EQ(h.text_of(entries()[0]), shown);
  }
}

TEST_F(TabStripTest, AHugeTitleIsCutForDisplay) {
  tab(0).title = std::string(3'000'000, 'w');
  frame();
  ASSERT_EQ(entries().size(), 1u);
  // The entry is as wide as the cut text, not as three million characters.
  ImGui::SetCurrentContext(h.context());
  const float w = ImGui::CalcTextSize("w").x;
  const auto entry = entries()[0];
  EXPECT_NEAR(entry.x1 - entry.x0, ImGui::CalcTextSize((std::string(1000, 'w') + "…").c_str()).x,
              w);
  EXPECT_EQ(tab(0).title.size(), 3'000'000u); // the title itself stays whole
}

TEST_F(TabStripTest, TenThousandTabsLayOutOnlyWhatFits) {
  for (int i = 0; i < 10'000; ++i) {
    app->tabs.new_tab(ToolKind::Parse, "tab " + std::to_string(i), IndentStyle::TwoSpaces, false);
  }
  frame();
  const std::size_t shown = entries().size();
  EXPECT_GT(shown, 3u);
  EXPECT_LT(shown, 200u);
  // The last entry still starts inside the window.
  EXPECT_LT(entries().back().x0, 1280.0f);
}

} // namespace
