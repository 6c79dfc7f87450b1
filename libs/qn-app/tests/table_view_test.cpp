// The table view: rows of the first level with their previews and types, the row limit, and
// the table drawn headless (placeholder, visible rows only, column widths).

#include "alloc_failure.hpp"
#include "json_text.hpp"
#include "pages/table_view.hpp"
#include "runtime/harness.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_json/reader.hpp>
#include <string>
#include <tuple>

namespace {

using qn_app::Tab;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::pages::TableRow;
using qn_json::JsonValue;

struct Want {
  std::string label;
  std::string preview;
  std::string type_name;
};

void expect_rows(const std::vector<TableRow>& rows, const std::vector<Want>& want,
                 std::string_view doc) {
  ASSERT_EQ(rows.size(), want.size()) << doc;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].label, want[i].label) << doc << " row " << i;
    EXPECT_EQ(rows[i].preview, want[i].preview) << doc << " row " << i;
    EXPECT_EQ(rows[i].type_name, want[i].type_name) << doc << " row " << i;
  }
}

TEST(TableRows, FirstLevelWithPreviewsAndTypeNames) {
  struct Case {
    std::string doc;
    std::vector<Want> rows;
  };
  const Case cases[] = {
      {"42", {{"$", "42", "number"}}},
      {R"("hi \"you\"")", {{"$", R"("hi \"you\"")", "string"}}},
      {"null", {{"$", "null", "null"}}},
      {"false", {{"$", "false", "boolean"}}},
      {"[]", {}},
      {"{}", {}},
      {R"([1, "a", [true], {"k": null}, 2.50])",
       {{"[0]", "1", "number"},
        {"[1]", R"("a")", "string"},
        {"[2]", "[true]", "array"},
        {"[3]", R"({"k":null})", "object"},
        {"[4]", "2.50", "number"}}},
      {R"({"b": {"x": [1, 2]}, "": true, "a##b": "%s", "数据": []})",
       {{"b", R"({"x":[1,2]})", "object"},
        {"", "true", "boolean"},
        {"a##b", R"("%s")", "string"},
        {"数据", "[]", "array"}}},
  };
  for (const Case& c : cases) {
    expect_rows(qn_app::pages::table_rows(json_of(c.doc)), c.rows, c.doc);
  }
  EXPECT_TRUE(qn_app::pages::table_rows(std::nullopt).empty());
}

TEST(TableRows, AtMost2000RowsAndPreviewsCutAfter120Characters) {
  const JsonValue big = JsonValue::array(qn_json::JsonArray(2500, JsonValue::number("1")));
  const auto rows = qn_app::pages::table_rows(big);
  ASSERT_EQ(rows.size(), 2000u);
  EXPECT_EQ(rows.front().label, "[0]");
  EXPECT_EQ(rows.back().label, "[1999]");
  qn_json::JsonObject members;
  for (int i = 0; i < 2100; ++i) {
    members.insert("m" + std::to_string(i), JsonValue());
  }
  const auto member_rows = qn_app::pages::table_rows(JsonValue::object(std::move(members)));
  ASSERT_EQ(member_rows.size(), 2000u);
  EXPECT_EQ(member_rows.back().label, "m1999");

  // 120 characters of compact text are shown whole, 121 as 120 and "…"; both names agree.
  const JsonValue exact = JsonValue::string(std::string(118, 'x'));
  const JsonValue over = JsonValue::string(std::string(119, 'x'));
  EXPECT_EQ(qn_app::pages::value_preview(exact), "\"" + std::string(118, 'x') + "\"");
  EXPECT_EQ(qn_app::pages::value_preview(over), "\"" + std::string(119, 'x') + "…");
  EXPECT_EQ(qn_app::pages::table_view_value_preview(over), qn_app::pages::value_preview(over));
  // A container's preview is its compact text cut the same way.
  const JsonValue list = JsonValue::array(qn_json::JsonArray(100, JsonValue::number("10")));
  std::string want = "[";
  for (int i = 0; i < 40; ++i) {
    want += i ? ",10" : "10";
  }
  EXPECT_EQ(qn_app::pages::value_preview(list), want.substr(0, 120) + "…");
}

// The table of one tab in a headless window.
class TableViewTest : public ::testing::Test {
protected:
  TableViewTest() {
    tabs.new_tab(qn_app::ToolKind::Parse, "t", qn_app::IndentStyle::TwoSpaces, false);
  }
  Tab& tab() { return tabs.tabs.back(); }
  void draw(Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 500));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::pages::show_table_view(g, tab(), state, "Out of memory");
    ImGui::End();
  }
  void frame() { h.frame(fn); }
  template <class Fn> auto in_context(Fn f) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    auto result = f();
    ImGui::SetCurrentContext(previous);
    return result;
  }
  ImGuiTable* table() {
    return in_context([&] { return ImGui::TableFindByID(qn_app::pages::table_id(tab().id)); });
  }

  Harness h;
  qn_app::TabList tabs;
  qn_app::pages::TableViewState state;
  float width = 800;
  Harness::FrameFn fn = [this](Gui& g) { draw(g); };
};

TEST_F(TableViewTest, ControlCharactersInKeysShowAsMarksOnOneRow) {
  tab().parsed = json_of(R"({"a\nb":1,"c\td":2,"e\r\nf":3})");
  frame();
  frame();
  const std::string text = h.drawn_text();
  for (std::string_view key : {"a↵b", "c⇥d", "e↵f"}) {
    EXPECT_NE(text.find(key), std::string::npos) << text;
  }
}

TEST_F(TableViewTest, NoRowsShowADashAndNoTable) {
  for (const char* doc : {"", "[]", "{}"}) {
    if (*doc != '\0') {
      tab().parsed = json_of(doc);
    }
    frame();
    EXPECT_NE(h.drawn_text().find("—"), std::string::npos) << doc;
    EXPECT_EQ(table(), nullptr) << doc;
  }
  tab().parsed = json_of("42");
  frame();
  frame(); // the first frame of a table measures its columns without drawing them
  ASSERT_NE(table(), nullptr);
  const std::string text = h.drawn_text();
  EXPECT_NE(text.find("$"), std::string::npos);
  EXPECT_NE(text.find("42"), std::string::npos);
  EXPECT_NE(text.find("number"), std::string::npos);
  EXPECT_EQ(text.find("—"), std::string::npos);
}

TEST_F(TableViewTest, AMillionElementsLayOutOnlyTheVisibleRowsUpTo1999) {
  tab().parsed = JsonValue::array(
      qn_json::JsonArray(1'000'000, json_of(R"({"id":1,"name":"record","tags":["a","b"]})")));
  frame();
  frame();
  std::string text = h.drawn_text();
  EXPECT_NE(text.find("[0]"), std::string::npos);
  EXPECT_NE(text.find(R"({"id":1,"name":"record","tags":["a","b"]})"), std::string::npos);
  EXPECT_EQ(text.find("[100]"), std::string::npos);
  ImGuiTable* t = table();
  ASSERT_NE(t, nullptr);
  // Rows are 22 pixels plus the item spacing: the body is that tall for 2000 rows.
  const float pitch = in_context([] { return 22.0f + ImGui::GetStyle().ItemSpacing.y; });
  EXPECT_NEAR(t->InnerWindow->ContentSize.y, 2000 * pitch, pitch);
  t->InnerWindow->Scroll.y = t->InnerWindow->ScrollMax.y;
  frame();
  frame();
  text = h.drawn_text();
  EXPECT_NE(text.find("[1999]"), std::string::npos);
  EXPECT_EQ(text.find("[2000]"), std::string::npos);
  EXPECT_EQ(text.find("[0]"), std::string::npos);
}

TEST_F(TableViewTest, ColumnsKeepTheirMinimumWidthsAndFollowTheVisibleLabels) {
  tab().parsed = json_of(R"({"a": 1, "b": "x"})");
  frame();
  frame();
  ImGuiTable* t = table();
  ASSERT_NE(t, nullptr);
  EXPECT_GE(t->Columns[0].WidthGiven, 120.0f);
  EXPECT_LT(t->Columns[0].WidthGiven, 140.0f);
  EXPECT_GE(t->Columns[1].WidthGiven, 160.0f);
  EXPECT_GE(t->Columns[2].WidthGiven, 72.0f);
  EXPECT_LT(t->Columns[2].WidthGiven, 90.0f);

  // A member name of 300,000 characters widens the label column to 1000 characters and
  // "…", not to the whole name; the preview keeps its 160 pixels in a narrow pane.
  width = 300;
  JsonValue long_name = JsonValue::object();
  long_name.as_object().insert(std::string(300'000, 'n'), JsonValue::string("v"));
  tab().parsed = std::move(long_name);
  for (int i = 0; i < 3; ++i) {
    frame();
  }
  t = table();
  ASSERT_NE(t, nullptr);
  const float one_char = in_context([&] {
    ImFont* mono = h.fonts().font(qn_app::theme::TextStyle::Monospace);
    return mono->CalcTextSizeA(mono->FontSize, 1e9f, 0, "n").x;
  });
  EXPECT_GT(t->Columns[0].WidthGiven, 1000 * one_char);
  EXPECT_LT(t->Columns[0].WidthGiven, 1010 * one_char);
  EXPECT_GE(t->Columns[1].WidthGiven, 160.0f);
  EXPECT_GE(t->Columns[2].WidthGiven, 72.0f);
}

// Each cell's text stays inside its column: a preview wider than its column ends in "…" a gap
// short of the type column, and the type column keeps clear of the scrollbar. In a pane too
// narrow for the preview's minimum the preview narrows, so the type stays in view. A flag no
// font has shows as replacement marks.
TEST_F(TableViewTest, EachColumnIsCutWithAnEllipsisInsideItsWidthClearOfTheScrollbar) {
  std::string doc = "[";
  for (int i = 0; i < 100; ++i) {
    doc += std::string(i ? "," : "") +
           R"({"alpha_2":"AW","alpha_3":"ABW","flag":"🇦🇼","name":"Aruba","numeric":"533",)"
           R"("official_name":"Country of Aruba with a rather long official name"})";
  }
  tab().parsed = json_of(doc + "]");
  for (float pane : {800.0f, 420.0f, 330.0f}) {
    width = pane;
    for (int i = 0; i < 3; ++i) {
      frame();
    }
    ImGuiTable* t = table();
    ASSERT_NE(t, nullptr);
    const ImGuiWindow* inner = t->InnerWindow;
    ASSERT_TRUE(inner->ScrollbarY) << pane;
    EXPECT_EQ(inner->ScrollMax.x, 0.0f) << pane << ": the table fits the pane";
    const auto [gap, padding, pitch] = in_context([] {
      return std::tuple{qn_app::pages::table_column_gap(), ImGui::GetStyle().CellPadding.x,
                        22.0f + ImGui::GetStyle().ItemSpacing.y};
    });
    // What the first row shows between two x positions (by the glyphs' centres).
    const float top = inner->InnerRect.Min.y;
    const auto shown = [&](float x0, float x1) {
      return h.text_of(qn_app::harness::Item{0, "", x0, top, x1, top + pitch});
    };
    const ImGuiTableColumn* c = t->Columns.Data;
    EXPECT_EQ(shown(c[0].WorkMinX, c[0].WorkMaxX - gap), "[0]") << pane;
    EXPECT_EQ(shown(c[0].WorkMaxX - gap, c[1].WorkMinX), "") << pane;
    const std::string preview = shown(c[1].WorkMinX, c[1].WorkMaxX - gap);
    EXPECT_EQ(preview.substr(0, 4), R"({"al)") << pane;
    EXPECT_EQ(preview.substr(preview.size() - 3), "…") << pane << " " << preview;
    EXPECT_EQ(shown(c[1].WorkMaxX - gap, c[2].WorkMinX), "") << pane;
    EXPECT_EQ(shown(c[2].WorkMinX, c[2].WorkMaxX), "object") << pane;
    EXPECT_LE(c[2].WorkMaxX + padding, inner->InnerRect.Max.x) << pane;
    // No glyph of the rows in full view is cut by the edge of its column.
    EXPECT_EQ(h.clipped_text_of(qn_app::harness::Item{0, "", inner->OuterRectClipped.Min.x, top,
                                                      inner->OuterRectClipped.Max.x,
                                                      inner->InnerRect.Max.y - pitch}),
              "")
        << pane;
    if (pane == 800.0f) {
      EXPECT_NE(preview.find("\"flag\":\"\uFFFD\uFFFD\""), std::string::npos) << preview;
    }
  }
}

TEST_F(TableViewTest, RowsThatRunOutOfMemoryGiveWayToTheNoticeUntilTheNextValue) {
  // The label of a member named by 2000 CJK characters is cut to 1000 of them: 3 KB, more than
  // is to be had.
  std::string name;
  for (int i = 0; i < 2000; ++i) {
    name += "名";
  }
  JsonValue doc = JsonValue::object();
  doc.as_object().insert(name, JsonValue::number("1"));
  doc.as_object().insert("b", JsonValue::string("v"));
  tab().parsed = std::move(doc);
  tab().revision = 1;
  const auto has_line = [](const std::string& text, std::string_view line) {
    return ("\n" + text + "\n").find("\n" + std::string(line) + "\n") != std::string::npos;
  };
  const Harness::FrameFn short_of_memory = [&](Gui& g) {
    const alloc_failure::FailAllocations out_of_memory(2049);
    draw(g);
  };
  h.frame(short_of_memory);
  EXPECT_EQ(state.out_of_memory_at, std::optional<std::uint64_t>(1));
  // The notice shows from the next frame on, and memory back, the table is not tried again.
  EXPECT_TRUE(h.repaint_request().immediate);
  for (int i = 0; i < 3; ++i) {
    frame();
    const std::string text = h.drawn_text();
    EXPECT_NE(text.find("Out of memory"), std::string::npos) << text;
    EXPECT_FALSE(has_line(text, "b")) << text;
  }
  EXPECT_FALSE(h.repaint_request().immediate);
  // The next value (a new revision) builds it again.
  tab().revision = 2;
  frame();
  frame();
  const std::string text = h.drawn_text();
  EXPECT_EQ(text.find("Out of memory"), std::string::npos) << text;
  EXPECT_TRUE(has_line(text, "b")) << text;
}

// The window sleeps between events: the frame that fits the columns of a new table, or of
// rows scrolled into view, is asked for, and once they fit no frame is.
TEST_F(TableViewTest, AFrameIsAskedForUntilTheColumnsFit) {
  width = 470;
  std::string doc = R"({"name": "sample", "items": [{"id": 1, "tags": ["a", "b"]}, 2, 3],)";
  for (int i = 0; i < 60; ++i) {
    doc += "\"member " + std::to_string(i) + "\": " + std::to_string(i) + ",";
  }
  doc += "\"" + std::string(40, 'w') + "\": true}";
  tab().parsed = json_of(doc);
  frame();
  EXPECT_TRUE(h.repaint_request().immediate);
  frame();
  ImGuiTable* t = table();
  ASSERT_NE(t, nullptr);
  EXPECT_GE(t->Columns[0].WidthGiven, 120.0f);
  EXPECT_GE(t->Columns[1].WidthGiven, 160.0f);
  EXPECT_GE(t->Columns[2].WidthGiven, 72.0f);
  EXPECT_FALSE(h.repaint_request().immediate);
  frame();
  EXPECT_FALSE(h.repaint_request().immediate);

  // The long name at the end comes into view: its width is measured in this frame and given
  // in the next, which is asked for.
  t->InnerWindow->Scroll.y = t->InnerWindow->ScrollMax.y;
  frame();
  EXPECT_TRUE(h.repaint_request().immediate);
  frame();
  const float one_char = in_context([&] {
    ImFont* mono = h.fonts().font(qn_app::theme::TextStyle::Monospace);
    return mono->CalcTextSizeA(mono->FontSize, 1e9f, 0, "w").x;
  });
  EXPECT_GT(table()->Columns[0].WidthGiven, 40 * one_char);
  EXPECT_FALSE(h.repaint_request().immediate);
}

} // namespace
