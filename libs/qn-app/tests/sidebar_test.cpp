// The tool groups and filter, the sidebar and the Home page in the headless harness.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "drawn_colours.hpp"
#include "model/tool_filter.hpp"
#include "pages/home_page.hpp"
#include "shell/layout.hpp"

#include <gmock/gmock.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

using qn_app::ToolFilter;
using qn_app::ToolKind;
using qn_i18n::Locale;
using testing::ElementsAre;
using testing::ElementsAreArray;

std::vector<ToolKind> matches(std::string_view group, const qn_i18n::Catalog& catalog,
                              std::string_view query) {
  std::vector<ToolKind> out;
  ToolFilter filter(group, catalog, query);
  while (const auto kind = filter.next()) {
    out.push_back(*kind);
  }
  // Used up: further calls give nothing.
  EXPECT_FALSE(filter.next().has_value());
  return out;
}

qn_i18n::Catalog catalog_in(Locale locale) {
  qn_i18n::Catalog c = qn_i18n::Catalog::load();
  c.locale = locale;
  return c;
}

TEST(ToolQuery, TrimsUnicodeWhiteSpaceThenLowerCases) {
  const std::pair<std::string, std::string> cases[] = {
      {"  YAML ", "yaml"},
      {"", ""},
      {" \t\n ", ""},
      // Ideographic and no-break spaces are white space; inner spaces stay.
      {"\u3000Json Diff\u00A0", "json diff"},
      {"\u2028格式\u2029", "格式"},
      {"İ", "i\u0307"},
      // A stray byte is kept and is not white space.
      {" \xFF ", "\xFF"},
  };
  for (const auto& [search, want] : cases) {
    SCOPED_TRACE(search);
    EXPECT_EQ(qn_app::tool_query(search), want);
  }
}

TEST(ToolFilter, AnEmptyQueryGivesEveryMemberOfTheGroupInOrder) {
  const qn_i18n::Catalog en = catalog_in(Locale::EnUs);
  EXPECT_THAT(matches("groups.core", en, ""),
              ElementsAre(ToolKind::Parse, ToolKind::Minify, ToolKind::Editor));
  EXPECT_THAT(matches("groups.enhance", en, ""),
              ElementsAre(ToolKind::Json5, ToolKind::Diff, ToolKind::JsonPath));
  EXPECT_THAT(matches("groups.convert", en, ""), ElementsAre(ToolKind::Convert));
  EXPECT_THAT(matches("groups.utility", en, ""),
              ElementsAre(ToolKind::History, ToolKind::Utilities));
  // Group keys are compared as whole texts.
  EXPECT_THAT(matches("groups.cor", en, ""), ElementsAre());
  EXPECT_THAT(matches("", en, ""), ElementsAre());
  EXPECT_EQ(qn_app::tool_group_key(ToolKind::Home), "");
}

TEST(ToolFilter, MatchesTheTitleOrElseTheDescriptionOfTheLanguageShown) {
  struct Case {
    Locale locale;
    std::string query;
    std::vector<ToolKind> want; // across all four groups
  };
  const Case cases[] = {
      // Through Convert's description in every language, and nothing else.
      {Locale::EnUs, "yaml", {ToolKind::Convert}},
      {Locale::ZhCn, "yaml", {ToolKind::Convert}},
      {Locale::ZhTw, "yaml", {ToolKind::Convert}},
      // A title only in English.
      {Locale::EnUs, "compress", {ToolKind::Minify}},
      {Locale::ZhCn, "compress", {}},
      // A description only.
      {Locale::EnUs, "line and column", {ToolKind::Parse}},
      // Titles are lower-cased before matching; the query is the caller's, already lower.
      {Locale::EnUs, "json diff", {ToolKind::Diff}},
      {Locale::EnUs, "JSON", {}},
      // Minify through its description, Diff through its title.
      {Locale::ZhCn, "对比", {ToolKind::Minify, ToolKind::Diff}},
      {Locale::EnUs, "no such tool", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + " in " + std::to_string(static_cast<int>(c.locale.value())));
    const qn_i18n::Catalog catalog = catalog_in(c.locale);
    std::vector<ToolKind> got;
    for (std::string_view group : qn_app::TOOL_GROUP_KEYS) {
      const std::vector<ToolKind> m = matches(group, catalog, c.query);
      got.insert(got.end(), m.begin(), m.end());
    }
    EXPECT_THAT(got, ElementsAreArray(c.want));
  }
}

class SidebarTest : public AppFixture {
protected:
  void SetUp() override {
    frame();
    frame();
  }
  // The sidebar's lines with the icon (the replacement mark: the framework's fonts have no
  // icons) left out.
  std::vector<std::string> sidebar_lines() {
    std::vector<std::string> lines;
    std::istringstream in(window_text(h, qn_app::shell::SIDEBAR_ID));
    for (std::string line; std::getline(in, line);) {
      constexpr std::string_view ICON = "\uFFFD ";
      lines.push_back(line.starts_with(ICON) ? line.substr(ICON.size()) : line);
    }
    return lines;
  }
  std::string card(ToolKind kind) {
    return qn_app::ui::icon_label(kind.icon(), app->i18n.tr(kind.title_key()));
  }
};

TEST_F(SidebarTest, ShowsTheGroupsWithMatchesOnly) {
  struct Case {
    std::string search;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"",
       {"Quillnest", "Core tools", "JSON Parse", "Compress & Escape", "Online Editor",
        "Enhanced tools", "JSON5 Converter", "JSON Diff", "JSONPath Query", "Converters",
        "Format Converter", "Utilities", "History", "Encoding Tools"}},
      {"  YAML ", {"Quillnest", "Converters", "Format Converter"}},
      // Nothing matches: the Home entry alone, no message.
      {"zzz", {"Quillnest"}},
      // White space only is an empty query.
      {"\u3000 ", {"Quillnest", "Core tools", "JSON Parse", "Compress & Escape",
                   "Online Editor", "Enhanced tools", "JSON5 Converter", "JSON Diff",
                   "JSONPath Query", "Converters", "Format Converter", "Utilities", "History",
                   "Encoding Tools"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    app->tool_search = c.search;
    frame();
    EXPECT_THAT(sidebar_lines(), ElementsAreArray(c.want));
  }
}

TEST_F(SidebarTest, AQueryMatchingAnEnglishTitleStopsMatchingAfterALanguageSwitch) {
  app->tool_search = "Compress";
  frame();
  EXPECT_THAT(sidebar_lines(), ElementsAre("Quillnest", "Core tools", "Compress & Escape"));
  run([](qn_app::App& a, qn_app::gui::Gui& g) { a.set_locale(Locale::ZhCn, g); });
  frame();
  EXPECT_THAT(sidebar_lines(), ElementsAre("Quillnest"));
}

TEST_F(SidebarTest, ACardActivatesTheFirstTabOfItsToolOrMakesOne) {
  // Minify, Parse, Diff, Parse; the fourth active.
  tab(0).tool = ToolKind::Minify;
  app->tabs.new_tab(ToolKind::Parse, "p1", qn_core::IndentStyle::TwoSpaces, false);
  app->tabs.new_tab(ToolKind::Diff, "d", qn_core::IndentStyle::TwoSpaces, false);
  app->tabs.new_tab(ToolKind::Parse, "p2", qn_core::IndentStyle::FourSpaces, false);
  frame();
  ASSERT_TRUE(click(card(ToolKind::Parse)));
  EXPECT_EQ(tab_count(), 4u);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(1));

  // No Home tab yet: one is made, titled with the product title, with the active tab's indent.
  app->tabs.active = 3;
  ASSERT_TRUE(click(card(ToolKind::Home)));
  ASSERT_EQ(tab_count(), 5u);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(4));
  EXPECT_EQ(tab(4).tool, ToolKind::Home);
  EXPECT_EQ(tab(4).title, "Quillnest");
  EXPECT_EQ(tab(4).indent, qn_core::IndentStyle::FourSpaces);
  frame();
  EXPECT_THAT(window_text(h, qn_app::shell::CENTRAL_ID),
              testing::HasSubstr(app->i18n.tr("home.subtitle")));
}

TEST_F(SidebarTest, TheActiveTabsToolIsSelected) {
  // Selected: drawn in the framework's header colour while nothing is hovered.
  ImGui::SetCurrentContext(h.context());
  const ImU32 selected = ImGui::GetColorU32(ImGuiCol_Header);
  h.move_mouse(-100, -100);
  frame();
  EXPECT_TRUE(drawn_colours(h).contains(selected));
  app->tabs.active.reset();
  frame();
  EXPECT_FALSE(drawn_colours(h).contains(selected));
}

TEST_F(SidebarTest, ADescriptionIsTheCardsHoverTextAndHomeHasNone) {
  const auto hover = [&](ToolKind kind) {
    const auto item = h.find(card(kind));
    EXPECT_TRUE(item.has_value());
    h.move_mouse(item->center_x(), item->center_y());
    frame();
    frame();
    return window_text(h, "##Tooltip_00");
  };
  // (The tooltip covers part of the sidebar, whose text is read with it.) A long description
  // wraps into a paragraph, breaking at spaces only.
  std::string shown = hover(ToolKind::Convert);
  EXPECT_GT(std::count(shown.begin(), shown.end(), '\n'), 2);
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  EXPECT_THAT(shown, testing::EndsWith(" " + app->i18n.tr("tools.convert.description")));
  EXPECT_EQ(hover(ToolKind::Home), "");
}

// ---- Home page -----------------------------------------------------------------------------

class HomePageTest : public SidebarTest {
protected:
  void SetUp() override {
    app->open_tool(ToolKind::Home);
    SidebarTest::SetUp();
  }
  // The tool buttons of the page (the sidebar's cards carry the same labels).
  std::vector<qn_app::harness::Item> buttons() {
    ImGuiWindow* central = shown_window(h, qn_app::shell::CENTRAL_ID);
    std::vector<qn_app::harness::Item> out;
    for (std::size_t i = 1; i < ToolKind::COUNT; ++i) {
      for (const auto& item : items_labelled(h, card(ToolKind::ALL[i]))) {
        if (central != nullptr && item.x0 >= central->Pos.x) {
          out.push_back(item);
        }
      }
    }
    return out;
  }
};

TEST_F(HomePageTest, ButtonsWrapWhenTheNextOneDoesNotFitAndKeepTheirSize) {
  struct Case {
    float window_width;
    std::size_t rows;
  };
  // The sidebar takes 200 points from 900 on; the page has margins of its own.
  const Case cases[] = {{2400.0f, 1}, {1280.0f, 2}, {899.0f, 3}, {300.0f, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_width);
    h.set_window_size(c.window_width, 800.0f);
    frame();
    frame();
    const std::vector<qn_app::harness::Item> items = buttons();
    ImGuiWindow* central = shown_window(h, qn_app::shell::CENTRAL_ID);
    ASSERT_NE(central, nullptr);
    std::set<float> rows;
    for (const auto& item : items) {
      EXPECT_GE(item.x1 - item.x0, qn_app::pages::home::TOOL_BUTTON_MIN_WIDTH);
      EXPECT_GE(item.y1 - item.y0, qn_app::pages::home::TOOL_BUTTON_MIN_HEIGHT);
      rows.insert(item.y0);
      // A button that is not first in its row fits inside the page.
      if (item.x0 > central->Pos.x + 2 * qn_app::shell::CENTRAL_MARGIN) {
        EXPECT_LE(item.x1, central->Pos.x + central->Size.x);
      }
    }
    EXPECT_EQ(items.size(), 9u);
    EXPECT_EQ(rows.size(), c.rows);
  }
}

TEST_F(HomePageTest, AButtonOpensItsToolAfterThePage) {
  const std::vector<qn_app::harness::Item> items = buttons();
  ASSERT_EQ(items.size(), 9u);
  click(items[5]); // Diff
  ASSERT_EQ(tab_count(), 3u);
  EXPECT_EQ(tab(2).tool, ToolKind::Diff);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(2));
}

} // namespace
