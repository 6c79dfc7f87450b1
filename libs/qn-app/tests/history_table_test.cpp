// The History page's table drawn headless: the rows' cells under several TZ zones and the
// widths its columns are given.

#include "history_page_fixture.hpp"
#include "ui/history_table.hpp"
#include "zone_guard.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <string>

namespace {

namespace history = qn_app::pages::history;
using namespace history_testing;

TEST(HistoryPageTime, LocalTimeTexts) {
  constexpr std::int64_t H = 3600;
  constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t at, offset;
    const char* want;
  };
  const Case cases[] = {
      {0, 8 * H, "1970-01-01 08:00"},
      {0, -5 * H, "1969-12-31 19:00"},
      {1700000000, 0, "2023-11-14 22:13"},
      {253402300799, 0, "9999-12-31 23:59"},
      {253402300800, 0, "\u2014"},
      {253402300799, H, "\u2014"},
      {-377705116800, 0, "-9999-01-01 00:00"},
      {-377705116800, -1, "\u2014"},
      {-377705116801, 2 * H, "\u2014"},
      {-62135596800, 0, "0001-01-01 00:00"},
      {-62198755200, 0, "-001-01-01 00:00"},
      {MIN, 0, "\u2014"},
      {MAX, 0, "\u2014"},
      {MAX, MIN, "\u2014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(history::local_time_text(c.at, c.offset), c.want);
  }
}

// The time cell uses the system's offset at the moment of drawing.
TEST_F(HistoryPage, RowsShowTheLocalTimeOfTheCurrentZone) {
  qn_test::ZoneGuard zone;
  struct Case {
    const char* tz;
    std::int64_t at;
    const char* want;
  };
  const Case cases[] = {
      {"<+08>-8", 0, "1970-01-01 08:00"},
      {"<-05>5", 0, "1969-12-31 19:00"},
      {"<+01>-1", 253402300799, "\u2014"},
      {"UTC0", std::numeric_limits<std::int64_t>::min(), "\u2014"},
  };
  d.app.history_page.visited = true; // the page loads nothing by itself
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    zone.set(c.tz);
    d.app.history_page.rows = {entry(7, c.at, 1536)};
    frame();
    const std::string drawn = d.harness.drawn_text();
    EXPECT_NE(drawn.find(c.want), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("1.50 KB"), std::string::npos) << drawn;
  }
}

TEST(HistoryTable, FixedColumnsNeverFallBelowTheirLeastWidths) {
  const ui::HistoryColumnWidths narrow = ui::history_fixed_widths({10, 10, 10, 10});
  EXPECT_EQ(narrow.tool, 120.0f);
  EXPECT_EQ(narrow.time, 140.0f);
  EXPECT_EQ(narrow.size, 80.0f);
  EXPECT_EQ(narrow.actions, 130.0f);
  const ui::HistoryColumnWidths wide = ui::history_fixed_widths({300, 150, 90, 400});
  EXPECT_EQ(wide.tool, 300.0f);
  EXPECT_EQ(wide.actions, 400.0f);
}

// Narrow or wide, the title column keeps at least 200 points and fills what is left; there is
// no header row.
TEST_F(HistoryPage, TheTitleColumnTakesTheRestAndNoHeaderIsDrawn) {
  seed({{"parse", "only", "[1]"}});
  page_width = 1200.0f;
  frame();
  frame();
  ImGuiTable* table = d.harness.context()->Tables.GetByIndex(0);
  ASSERT_NE(table, nullptr);
  EXPECT_GE(table->Columns[0].WidthGiven, 120.0f);
  EXPECT_GE(table->Columns[1].WidthGiven, 200.0f);
  EXPECT_GE(table->Columns[2].WidthGiven, 140.0f);
  EXPECT_GE(table->Columns[3].WidthGiven, 80.0f);
  EXPECT_GE(table->Columns[4].WidthGiven, 130.0f);
  // The title takes the rest.
  EXPECT_GT(table->Columns[1].WidthGiven, 1200.0f - 120 - 140 - 80 - 130 - 100);
  EXPECT_EQ(d.harness.drawn_text().find("Tool"), std::string::npos);
}

// The page of a 900-point window beside the sidebar, and narrower: never a sideways scrollbar,
// Restore and Delete whole inside the table, the title cut.
TEST_F(HistoryPage, RestoreAndDeleteStayWholeInsideTheTableWithoutASidewaysScrollbar) {
  auto store = HistoryStore::open_default();
  ASSERT_TRUE(store);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(store->insert("convert", "a rather long document title.json", "[1]", 500));
  }
  for (float width : {1200.0f, 684.0f, 560.0f}) {
    SCOPED_TRACE(width);
    page_width = width;
    frame();
    frame();
    frame();
    ImGuiTable* table = d.harness.context()->Tables.GetByIndex(0);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->InnerWindow, nullptr);
    EXPECT_FALSE(table->InnerWindow->ScrollbarX);
    EXPECT_TRUE(table->InnerWindow->ScrollbarY); // 30 rows do not fit
    const float right = table->InnerWindow->InnerClipRect.Max.x;
    std::size_t deletes = 0;
    for (const auto& item : d.harness.items()) {
      if (item.label == DELETE || item.label == RESTORE) {
        deletes += item.label == DELETE;
        EXPECT_LE(item.x1, right + 0.5f);
        EXPECT_GE(item.x0, table->Columns[4].ClipRect.Min.x - 0.5f);
      }
    }
    EXPECT_GT(deletes, 5u);
  }
}

TEST(HistoryFittedWidths, ColumnsGiveUpTheirSpareWidthBeforeTheTitleShrinks) {
  const ui::HistoryColumnWidths widest{60, 100, 50, 170};
  struct Case {
    float room;
    ui::HistoryColumnWidths want;
  };
  // Least widths 120, 140, 80, 130 and 200 for the title: 670 in all.
  const Case cases[] = {
      {1000, {120, 140, 80, 170}}, // room to spare
      {710, {120, 140, 80, 170}},  // exactly enough
      {650, {60, 140, 80, 170}},   // the tool column gives up 60
      {600, {60, 120, 50, 170}},   // then size 30, time 20
      {580, {60, 100, 50, 170}},   // all at their widest cell
      {555, {60, 75, 50, 170}},    // then cells are cut: the tool is at its 60 already, time
      {540, {60, 70, 40, 170}},    // time and size at their cut widths
      {300, {60, 70, 40, 170}},    // only now is the title squeezed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const ui::HistoryColumnWidths got = ui::history_fitted_widths(widest, c.room);
    EXPECT_EQ(got.tool, c.want.tool);
    EXPECT_EQ(got.time, c.want.time);
    EXPECT_EQ(got.size, c.want.size);
    EXPECT_EQ(got.actions, c.want.actions);
  }
  // A long tool name is cut first: the title keeps its 200 points, Restore and Delete theirs.
  const ui::HistoryColumnWidths long_tool = ui::history_fitted_widths({167, 121, 44, 168}, 630);
  EXPECT_EQ(long_tool.tool, 97.0f);
  EXPECT_EQ(long_tool.time, 121.0f);
  EXPECT_EQ(long_tool.size, 44.0f);
  EXPECT_EQ(long_tool.actions, 168.0f);
}

// A title with line breaks stays on its row; a very long one is cut before the time cell.
TEST_F(HistoryPage, TitlesKeepToOneLineAndToTheirCell) {
  auto store = HistoryStore::open_default();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->insert("parse", "line one\nline two", "[3]", 500));
  ASSERT_TRUE(store->insert("parse", std::string(1000, 'w'), "[4]", 500));
  page_width = 900.0f;
  frame();
  frame();
  ImGuiTable* table = d.harness.context()->Tables.GetByIndex(0);
  ASSERT_NE(table, nullptr);
  const ImRect title_cell = table->Columns[1].ClipRect;
  const std::string text = d.harness.drawn_text();
  EXPECT_NE(text.find("line one line two"), std::string::npos) << text;
  EXPECT_EQ(text.find("line one\n"), std::string::npos);
  // Every glyph of the long title lies inside the title column.
  qn_app::harness::Item cell;
  cell.x0 = title_cell.Max.x + 1.0f;
  cell.x1 = 2000.0f;
  cell.y0 = 0.0f;
  cell.y1 = 2000.0f;
  EXPECT_EQ(d.harness.text_of(cell).find("ww"), std::string::npos);
  EXPECT_NE(text.find("ww…"), std::string::npos);
}

} // namespace
