// The tree view: paths, summaries, the flattening and its limits, expand and collapse, the
// rebuild after a new value, and the view drawn headless (rows, arrows, copy buttons, toasts).

#include "alloc_failure.hpp"
#include "app_jobs_test.hpp"
#include "json_text.hpp"
#include "pages/tree_view.hpp"
#include "runtime/harness.hpp"
#include "ui/icons.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_i18n/catalog.hpp>
#include <qn_json/reader.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

using qn_app::Tab;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::harness::Item;
using qn_app::pages::TreeRow;
using qn_app::pages::TreeViewState;
using qn_json::JsonValue;

std::vector<TreeRow> flatten(const JsonValue& value, const qn_app::pages::PathSet& expanded) {
  std::vector<TreeRow> rows;
  TreeViewState::push_children(rows, expanded, value, "$", 0);
  return rows;
}

std::vector<std::string> paths_of(const std::vector<TreeRow>& rows) {
  std::vector<std::string> out;
  for (const TreeRow& r : rows) {
    out.push_back(r.path);
  }
  return out;
}

TEST(TreePaths, IdentifiersUseADotAndEveryOtherNameABracketedJsonString) {
  struct Case {
    std::string parent;
    std::string name;
    std::string path;
  };
  const Case cases[] = {
      {"$", "user", "$.user"},
      {"$", "_a1", "$._a1"},
      {"$", "Z", "$.Z"},
      {"$", "first name", R"($["first name"])"},
      {"$", "1st", R"($["1st"])"},
      {"$", "", R"($[""])"},
      {"$", "a-b", R"($["a-b"])"},
      {"$", "数据", R"($["数据"])"},
      {"$", "caf\xC3\xA9", "$[\"caf\xC3\xA9\"]"},
      {"$", "say \"hi\"\\", R"($["say \"hi\"\\"])"},
      {"$", "tab\there\n", R"($["tab\there\n"])"},
      {"$", std::string("\x01", 1), R"($["\u0001"])"},
      {"$.items[0]", "id", "$.items[0].id"},
      // Long names are checked sixteen bytes at a time: a bad byte anywhere counts.
      {"$", "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789",
       "$.abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789"},
      {"$", "abcdefghijklmnopqrst-vwxyz", R"($["abcdefghijklmnopqrst-vwxyz"])"},
      {"$", "abcdefghijklmnopq\xC3\xA9stuvwxyz", "$[\"abcdefghijklmnopq\xC3\xA9stuvwxyz\"]"},
      {"$", "abcdefghijklmnopqrstuvwxyz0123`", R"($["abcdefghijklmnopqrstuvwxyz0123`"])"},
      {"$", "abcdefghijklmnop@", R"($["abcdefghijklmnop@"])"},
      {"$", "9bcdefghijklmnopqrstuvwxyz", R"($["9bcdefghijklmnopqrstuvwxyz"])"},
      {"$[\"a b\"]", "c", "$[\"a b\"].c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qn_app::pages::tree_member_path(c.parent, c.name), c.path) << c.name;
  }
  // Element paths and paths below members go the same way through the flattening.
  const JsonValue v = json_of(R"({"items":[{"first name":1}]})");
  const auto rows = flatten(v, {"$", "$.items", "$.items[0]"});
  EXPECT_EQ(paths_of(rows),
            (std::vector<std::string>{"$.items", "$.items[0]", R"($.items[0]["first name"])"}));
}

TEST(TreeSummary, CountsForContainersAndCompactTextCutAt80ForScalars) {
  struct Case {
    std::string json;
    std::string summary;
  };
  const Case cases[] = {
      {"[true,null]", "[2]"},
      {"[]", "[0]"},
      {R"({"a":1,"b":2,"c":{}})", "{3}"},
      {"{}", "{0}"},
      {"1.50e3", "1.50e3"},
      {"-0", "-0"},
      {"true", "true"},
      {"null", "null"},
      {R"("tab\tand \"quote\"")", R"("tab\tand \"quote\"")"},
      {"\"" + std::string(78, 'x') + "\"", "\"" + std::string(78, 'x') + "\""},
      {"\"" + std::string(79, 'x') + "\"", "\"" + std::string(79, 'x') + "…"},
      {"\"" + std::string(100, 'x') + "\"", "\"" + std::string(79, 'x') + "…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qn_app::pages::tree_summary(json_of(c.json)), c.summary) << c.json;
  }
}

TEST(TreeFlattening, RowsComeDepthFirstBelowOpenContainers) {
  const JsonValue v = json_of(R"({"a":1,"b":[true,null]})");
  auto rows = flatten(v, {"$"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "a");
  EXPECT_EQ(rows[0].summary, "1");
  EXPECT_FALSE(rows[0].is_container);
  EXPECT_EQ(rows[1].label, "b");
  EXPECT_EQ(rows[1].summary, "[2]");
  EXPECT_TRUE(rows[1].is_container);
  EXPECT_FALSE(rows[1].expanded);

  rows = flatten(v, {"$", "$.b"});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[1].expanded);
  struct Want {
    std::string path, label, summary;
    std::uint64_t depth;
  };
  const Want want[] = {{"$.a", "a", "1", 0},
                       {"$.b", "b", "[2]", 0},
                       {"$.b[0]", "[0]", "true", 1},
                       {"$.b[1]", "[1]", "null", 1}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].path, want[i].path);
    EXPECT_EQ(rows[i].label, want[i].label);
    EXPECT_EQ(rows[i].summary, want[i].summary);
    EXPECT_EQ(rows[i].depth, want[i].depth);
  }
  // An open path inside a closed container shows nothing.
  EXPECT_EQ(flatten(json_of(R"({"x":{"y":{"z":1}}})"), {"$", "$.x.y"}).size(), 1u);
  // push_row: the row itself, then its children when open.
  std::vector<TreeRow> one;
  TreeViewState::push_row(one, {"$.b"}, *v.find("b"), "$.b", "b", 3);
  EXPECT_EQ(paths_of(one), (std::vector<std::string>{"$.b", "$.b[0]", "$.b[1]"}));
  EXPECT_EQ(one[2].depth, 4u);
}

TEST(TreeFlattening, StopsAtExactly5000RowsInDepthFirstOrder) {
  // Two open arrays of 3000 elements each: the first 5000 rows in order.
  std::string doc = "[[";
  for (int i = 0; i < 3000; ++i) {
    doc += i ? ",0" : "0";
  }
  doc += "],[";
  for (int i = 0; i < 3000; ++i) {
    doc += i ? ",1" : "1";
  }
  doc += "]]";
  const JsonValue v = json_of(doc);
  const auto rows = flatten(v, {"$", "$[0]", "$[1]"});
  ASSERT_EQ(rows.size(), 5000u);
  EXPECT_EQ(rows[0].path, "$[0]");
  EXPECT_EQ(rows[3000].path, "$[0][2999]");
  EXPECT_EQ(rows[3001].path, "$[1]");
  EXPECT_EQ(rows[4999].path, "$[1][1997]");
  // A flat array of 6000 elements too.
  const JsonValue flat = JsonValue::array(qn_json::JsonArray(6000, JsonValue::number("7")));
  EXPECT_EQ(flatten(flat, {"$"}).size(), 5000u);
}

TEST(TreeFlattening, ALongNameAboveManyRowsIsNotCopiedIntoEveryPath) {
  // Every child path repeats the 1 MiB name: the rows stop at the text budget instead of
  // holding 5000 copies (5 GiB).
  qn_json::JsonObject o;
  o.insert(std::string(1u << 20, 'k'),
           JsonValue::array(qn_json::JsonArray(5000, JsonValue::number("0"))));
  const JsonValue v = JsonValue::object(std::move(o));
  const std::string parent = qn_app::pages::tree_member_path("$", std::string(1u << 20, 'k'));
  const auto rows = flatten(v, {"$", parent});
  std::size_t bytes = 0;
  for (const TreeRow& r : rows) {
    bytes += r.path.size() + r.label.size();
  }
  EXPECT_GT(rows.size(), 8u);
  EXPECT_LT(rows.size(), 5000u);
  EXPECT_LE(bytes, qn_app::pages::TREE_ROW_TEXT_BUDGET + (1u << 20) + 64);
  EXPECT_EQ(rows[1].path, parent + "[0]");
}

TEST(TreeExpandAll, OpensEveryContainerAtAnyDepthWithoutTheRowLimit) {
  const JsonValue v = json_of(R"({"a":[1,{"b":[]},[[]]],"c":{"d e":{}},"f":"s"})");
  qn_app::pages::PathSet expanded;
  TreeViewState::expand_all(expanded, v, "$");
  EXPECT_EQ(expanded, (qn_app::pages::PathSet{"$", "$.a", "$.a[1]", "$.a[1].b", "$.a[2]",
                                             "$.a[2][0]", "$.c", R"($.c["d e"])"}));
  // Names and indices whose paths do not sort in document order all get in.
  const JsonValue tricky = json_of(
      R"({"aB":[],"a":{"x":{}},"a_":[[]],"1":{},"b c":[],"":{},"a.":[],)"
      R"("n":[[],1,[],[],[],[],[],[],[],[],[],[],[]]})");
  expanded.clear();
  TreeViewState::expand_all(expanded, tricky, "$");
  const qn_app::pages::PathSet want{
      "$",       "$.aB",     "$.a",      "$.a.x",    "$.a_",     "$.a_[0]",   R"($["1"])",
      R"($["b c"])", R"($[""])", R"($["a."])", "$.n",    "$.n[0]",   "$.n[2]",    "$.n[3]",
      "$.n[4]",  "$.n[5]",   "$.n[6]",   "$.n[7]",   "$.n[8]",   "$.n[9]",    "$.n[10]",
      "$.n[11]", "$.n[12]"};
  EXPECT_EQ(expanded, want);
  // 6000 containers: all of them, beyond what the rows can show.
  const JsonValue many = JsonValue::array(qn_json::JsonArray(6000, JsonValue::array()));
  expanded.clear();
  TreeViewState::expand_all(expanded, many, "$");
  EXPECT_EQ(expanded.size(), 6001u);
  EXPECT_TRUE(expanded.contains("$[5999]"));
  // A scalar opens nothing.
  expanded.clear();
  TreeViewState::expand_all(expanded, JsonValue::number("1"), "$");
  EXPECT_TRUE(expanded.empty());
}

TEST(TreeExpandAll, ASlicedWalkOpensWhatTheWholeWalkOpens) {
  std::string deep;
  for (int i = 0; i < 511; ++i) {
    deep += R"({"k":[)";
  }
  deep += "1";
  for (int i = 0; i < 511; ++i) {
    deep += "]}";
  }
  const JsonValue values[] = {
      json_of(R"({"a":[1,{"b":[]},[[]]],"c":{"d e":{}},"f":"s"})"),
      json_of(R"({"aB":[],"a":{"x":{}},"1":{},"":{},"n":[[],1,[],{"q":[[]]}]})"),
      json_of(deep),
      JsonValue::array(qn_json::JsonArray(3000, json_of(R"({"t":[1],"g":{"x":{}}})"))),
      json_of("[]"),
      JsonValue::number("1"),
  };
  for (const JsonValue& v : values) {
    qn_app::pages::PathSet whole;
    TreeViewState::expand_all(whole, v, "$");
    for (const std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
      qn_app::pages::ExpandAllJob job(v, "$");
      std::size_t slices = 1;
      while (!job.step(slice)) {
        ++slices;
      }
      const qn_app::pages::PathSet sliced = job.take();
      EXPECT_EQ(sliced, whole) << "slice " << slice;
      EXPECT_EQ(sliced.size(), whole.size());
      if (slice == 1 && whole.size() > 1) {
        EXPECT_GT(slices, whole.size()); // one value per slice: it took many
      }
    }
  }
}

TEST(TreeRebuild, FollowsTheRevisionAndDirtyAndKeepsTheExpansion) {
  TreeViewState state;
  std::optional<JsonValue> value = json_of(R"({"a":[1,2],"b":{"c":3}})");
  state.rebuild(value, 1);
  EXPECT_EQ(state.rows.size(), 2u);
  EXPECT_TRUE(state.expanded.contains("$"));
  state.expanded.insert("$.a");
  state.rebuild(value, 1); // same revision, not dirty: kept as is
  EXPECT_EQ(state.rows.size(), 2u);
  // A new revision rebuilds from the value the tab then holds; $.a stays open.
  value = json_of(R"({"a":[1,2,3],"z":0})");
  state.rebuild(value, 2);
  EXPECT_EQ(paths_of(state.rows),
            (std::vector<std::string>{"$.a", "$.a[0]", "$.a[1]", "$.a[2]", "$.z"}));
  EXPECT_EQ(state.built_for, 2u);
  // Dirty rebuilds at the same revision; no value leaves no rows.
  value.reset();
  state.dirty = true;
  state.rebuild(value, 2);
  EXPECT_TRUE(state.rows.empty());
  EXPECT_FALSE(state.dirty);
}

// The tree view of one tab drawn in a headless window, with a fake clipboard.
class TreeViewTest : public ::testing::Test {
protected:
  TreeViewTest() {
    catalog.locale = qn_i18n::Locale::EnUs;
    tabs.new_tab(qn_app::ToolKind::Parse, "t", qn_app::IndentStyle::TwoSpaces, false);
    tab().revision = 1;
  }
  Tab& tab() { return tabs.tabs.back(); }
  void set(std::string_view json) {
    tab().parsed = json_of(json);
    state.dirty = true;
  }
  void draw(Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 600));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::pages::tree_view_pane(g, tab(), state, catalog, toasts, clipboard);
    ImGui::End();
  }
  void frame() { h.frame(fn); }
  std::vector<Item> items(std::string_view label) const {
    std::vector<Item> out;
    for (const Item& it : h.items()) {
      if (it.label == label) {
        out.push_back(it);
      }
    }
    return out;
  }
  void click(const Item& item) {
    h.move_mouse(item.center_x(), item.center_y());
    frame();
    h.mouse_button(ImGuiMouseButton_Left, true);
    frame();
    h.mouse_button(ImGuiMouseButton_Left, false);
    frame();
  }
  ImGuiWindow* rows_window() {
    char name[64];
    ImFormatString(name, sizeof(name), "page/%08X", qn_app::pages::tree_scroll_id(tab().id));
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    ImGui::SetCurrentContext(previous);
    return w;
  }

  const std::string expand_label = qn_app::ui::icon_label(qn_app::ui::ExpandAll, "Expand all");
  const std::string collapse_label =
      qn_app::ui::icon_label(qn_app::ui::CollapseAll, "Collapse all");
  const std::string copy_label = qn_app::ui::icon_label(qn_app::ui::Copy, "Copy path");
  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  qn_app::ui::Toasts toasts;
  qn_platform::FakeClipboard clipboard;
  qn_app::TabList tabs;
  TreeViewState state;
  float width = 800;
  Harness::FrameFn fn = [this](Gui& g) { draw(g); };
};

TEST_F(TreeViewTest, NoValueOrAScalarRootShowsADashUnderTheToolbar) {
  frame();
  EXPECT_TRUE(h.find(expand_label));
  EXPECT_TRUE(h.find(collapse_label));
  EXPECT_NE(h.drawn_text().find("—"), std::string::npos);
  set("42");
  frame();
  EXPECT_TRUE(state.rows.empty());
  EXPECT_NE(h.drawn_text().find("—"), std::string::npos);
  EXPECT_TRUE(items(copy_label).empty());
  EXPECT_EQ(rows_window(), nullptr);
}

TEST_F(TreeViewTest, AnArrowClickShowsFromTheNextFrame) {
  set(R"({"a":1,"b":[true,null]})");
  frame();
  ASSERT_EQ(state.rows.size(), 2u);
  EXPECT_EQ(items("▾").size(), 0u);
  const auto arrows = items("▸");
  ASSERT_EQ(arrows.size(), 1u); // only b is a container
  click(arrows[0]);
  // The click frame drew the old rows; the open rows come in the next one.
  EXPECT_EQ(state.rows.size(), 2u);
  EXPECT_TRUE(state.dirty);
  EXPECT_TRUE(state.expanded.contains("$.b"));
  frame();
  ASSERT_EQ(state.rows.size(), 4u);
  EXPECT_EQ(items("▾").size(), 1u);
  const std::string text = h.drawn_text();
  for (const char* s : {"a", "b", "[2]", "[0]", "true", "[1]", "null"}) {
    EXPECT_NE(text.find(s), std::string::npos) << s;
  }
  // The child rows are indented by one step.
  const auto copies = items(copy_label);
  ASSERT_EQ(copies.size(), 4u);
  // Clicking the arrow again closes it.
  click(items("▾")[0]);
  frame();
  EXPECT_EQ(state.rows.size(), 2u);
  EXPECT_FALSE(state.expanded.contains("$.b"));
}

TEST_F(TreeViewTest, ACopyButtonCopiesExactlyItsRowsPathWithAToast) {
  set(R"({"a":1,"first name":[true,null]})");
  state.expanded.insert(R"($["first name"])");
  frame();
  auto copies = items(copy_label);
  ASSERT_EQ(copies.size(), 4u);
  click(copies[3]);
  EXPECT_EQ(clipboard.text(), R"($["first name"][1])");
  ASSERT_EQ(toasts.items().size(), 1u);
  EXPECT_EQ(toasts.items()[0].kind, qn_app::ui::ToastKind::Success);
  EXPECT_EQ(toasts.items()[0].message, R"(Copied path $["first name"][1])");
  click(copies[0]);
  EXPECT_EQ(clipboard.text(), "$.a");

  // A failing clipboard: an Error toast without the clipboard's own text; rows unchanged.
  clipboard.fail_with(qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Occupied,
                                                    "held"});
  const auto before = paths_of(state.rows);
  click(copies[1]);
  ASSERT_EQ(toasts.items().size(), 3u);
  EXPECT_EQ(toasts.items()[2].kind, qn_app::ui::ToastKind::Error);
  EXPECT_EQ(toasts.items()[2].message, "Copy failed; please select and copy the text manually");
  EXPECT_EQ(clipboard.text(), "$.a");
  EXPECT_EQ(paths_of(state.rows), before);
}

TEST_F(TreeViewTest, ExpandAllAndCollapseAllApplyFromTheNextFrame) {
  set(R"({"a":{"b":{"c":[1]}},"d":[{}]})");
  frame();
  ASSERT_EQ(state.rows.size(), 2u);
  ASSERT_TRUE(h.click(expand_label, fn));
  frame();
  EXPECT_EQ(paths_of(state.rows),
            (std::vector<std::string>{"$.a", "$.a.b", "$.a.b.c", "$.a.b.c[0]", "$.d", "$.d[0]"}));
  EXPECT_EQ(items("▾").size(), 5u);
  ASSERT_TRUE(h.click(collapse_label, fn));
  frame();
  EXPECT_EQ(paths_of(state.rows), (std::vector<std::string>{"$.a", "$.d"}));
  EXPECT_EQ(items("▸").size(), 2u);
  EXPECT_EQ(state.expanded, (qn_app::pages::PathSet{"$"}));
}

TEST_F(TreeViewTest, RowsThatRunOutOfMemoryShowTheNoticeUntilTheExpansionChanges) {
  // Opening "a" shows a member whose path alone takes 2 MiB, more than is to be had.
  set("{\"a\": {\"" + std::string(2u << 20, 'k') + "\": 1}}");
  frame();
  ASSERT_EQ(state.rows.size(), 1u);
  const Harness::FrameFn short_of_memory = [&](Gui& g) {
    const alloc_failure::FailAllocations out_of_memory(std::size_t{1} << 20);
    draw(g);
  };
  const std::vector<Item> arrows = items("▸");
  ASSERT_EQ(arrows.size(), 1u);
  h.move_mouse(arrows[0].center_x(), arrows[0].center_y());
  frame();
  h.mouse_button(ImGuiMouseButton_Left, true);
  frame();
  h.mouse_button(ImGuiMouseButton_Left, false);
  h.frame(short_of_memory); // the click
  h.frame(short_of_memory); // the rows with "a" open
  EXPECT_TRUE(state.rows_out_of_memory);
  EXPECT_TRUE(state.rows.empty());
  // A view, not an action: the notice stands in the rows' place, under the buttons, and no
  // toast comes. With memory back, the same rows are not built again frame after frame.
  for (int i = 0; i < 3; ++i) {
    const std::string text = h.drawn_text();
    EXPECT_NE(text.find("Out of memory; the task could not be completed"), std::string::npos)
        << text;
    EXPECT_TRUE(h.find(collapse_label));
    EXPECT_TRUE(toasts.items().empty());
    frame();
    EXPECT_TRUE(state.rows.empty());
  }
  // Collapse all asks for fewer rows, which are built.
  ASSERT_TRUE(h.click(collapse_label, fn));
  frame();
  EXPECT_FALSE(state.rows_out_of_memory);
  ASSERT_EQ(state.rows.size(), 1u);
  EXPECT_EQ(h.drawn_text().find("Out of memory"), std::string::npos);
}

TEST_F(TreeViewTest, ExpandAllOfMillionsOfContainersGoesOnOverFramesThatStayUsable) {
  // 1,000,000 empty arrays, then an object: more than one frame's slice of values.
  qn_json::JsonArray elements(1'000'000, JsonValue::array());
  elements.push_back(json_of(R"({"x":{"y":[]}})"));
  tab().parsed = JsonValue::array(std::move(elements));
  state.dirty = true;
  frame();
  frame();
  ASSERT_EQ(state.rows.size(), qn_app::pages::TREE_ROW_LIMIT);
  const std::vector<std::string> collapsed = paths_of(state.rows);

  ASSERT_TRUE(h.click(expand_label, fn));
  ASSERT_TRUE(state.expanding());
  int frames_while_expanding = 0;
  bool copied_meanwhile = false;
  while (state.expanding() && frames_while_expanding < 1000) {
    // Every such frame asks for the next one and still shows the rows of before.
    EXPECT_TRUE(h.repaint_request().immediate);
    EXPECT_EQ(paths_of(state.rows), collapsed);
    if (!copied_meanwhile) {
      const std::vector<Item> copies = items(copy_label);
      ASSERT_FALSE(copies.empty());
      click(copies.front());
      copied_meanwhile = true;
      EXPECT_EQ(clipboard.text(), "$[0]");
    } else {
      frame();
    }
    ++frames_while_expanding;
  }
  EXPECT_GE(frames_while_expanding, 3);
  ASSERT_FALSE(state.expanding());
  frame();
  // The same open set as Expand all in one go.
  qn_app::pages::PathSet whole;
  TreeViewState::expand_all(whole, *tab().parsed, "$");
  EXPECT_EQ(state.expanded, whole);
  EXPECT_EQ(state.expanded.size(), 1'000'004u); // $, the arrays, the object, x and y
  EXPECT_EQ(state.rows.size(), qn_app::pages::TREE_ROW_LIMIT);
  EXPECT_TRUE(state.rows.front().expanded);
  EXPECT_FALSE(h.repaint_request().immediate);
}

TEST_F(TreeViewTest, ANewValueOrACollapseDuringExpandAllRedirectsOrEndsIt) {
  tab().parsed = JsonValue::array(qn_json::JsonArray(1'000'000, JsonValue::array()));
  state.dirty = true;
  frame();
  ASSERT_TRUE(h.click(expand_label, fn));
  ASSERT_TRUE(state.expanding());
  // A validation result replaces the value: the new value's containers are the ones opened.
  set(R"({"a":{"b":[{}]},"c":1})");
  for (int i = 0; i < 10 && state.expanding(); ++i) {
    frame();
  }
  frame();
  EXPECT_EQ(state.expanded, (qn_app::pages::PathSet{"$", "$.a", "$.a.b", "$.a.b[0]"}));
  EXPECT_EQ(paths_of(state.rows), (std::vector<std::string>{"$.a", "$.a.b", "$.a.b[0]", "$.c"}));
  // Collapse all while it runs ends it, and nothing opens later.
  tab().parsed = JsonValue::array(qn_json::JsonArray(1'000'000, JsonValue::array()));
  state.dirty = true;
  frame();
  ASSERT_TRUE(h.click(expand_label, fn));
  ASSERT_TRUE(state.expanding());
  ASSERT_TRUE(h.click(collapse_label, fn));
  EXPECT_FALSE(state.expanding());
  frame();
  EXPECT_EQ(state.expanded, (qn_app::pages::PathSet{"$"}));
  EXPECT_FALSE(state.rows.front().expanded);
}

TEST_F(TreeViewTest, OnlyVisibleRowsAreDrawnAndRowsKeepTheirPitch) {
  tab().parsed = JsonValue::array(qn_json::JsonArray(6000, JsonValue::number("0")));
  state.dirty = true;
  frame();
  frame(); // a new scroll area learns its content size from the frame before
  ASSERT_EQ(state.rows.size(), 5000u);
  const auto copies = items(copy_label);
  EXPECT_GT(copies.size(), 10u);
  EXPECT_LT(copies.size(), 40u);
  const float pitch = copies[1].y0 - copies[0].y0;
  float expected = 0;
  {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    expected = ImGui::GetFontSize() + 4.0f + ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetCurrentContext(previous);
  }
  EXPECT_FLOAT_EQ(pitch, expected);
  // Scrolled to the end, the last of the 5000 rows is drawn.
  ImGuiWindow* w = rows_window();
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->ContentSize.y, 5000 * expected, expected);
  w->Scroll.y = w->ScrollMax.y;
  frame();
  frame();
  EXPECT_NE(h.drawn_text().find("[4999]"), std::string::npos);
  EXPECT_EQ(h.drawn_text().find("[5000]"), std::string::npos);
}

TEST_F(TreeViewTest, NamesAreDrawnAsWrittenAndLongOnesCut) {
  set(R"({"a##b":1,"%s%n%d":2,"tab\there":3,"line\nbreak\u0001\u001f":[4],"##":{}})");
  frame();
  frame(); // the marks' glyphs join the atlas after the first
  const std::string text = h.drawn_text();
  EXPECT_NE(text.find("a##b"), std::string::npos);
  EXPECT_NE(text.find("%s%n%d"), std::string::npos);
  // Control characters of a name show as marks on the row's one line.
  EXPECT_NE(text.find("tab⇥here"), std::string::npos) << text;
  EXPECT_NE(text.find("line↵break��"), std::string::npos) << text;
  ASSERT_EQ(state.rows.size(), 5u);
  // Each row has its own arrow and copy button, whatever its name holds.
  EXPECT_EQ(items("▸").size(), 2u);
  EXPECT_EQ(items(copy_label).size(), 5u);
  click(items(copy_label)[4]);
  EXPECT_EQ(clipboard.text(), R"($["##"])");

  // A name of 200,000 characters is drawn cut with "…" where the row meets its copy button:
  // the rows' content is no wider than the view.
  const std::string name(200'000, 'k');
  JsonValue long_name = JsonValue::object();
  long_name.as_object().insert(name, JsonValue::number("1"));
  tab().parsed = std::move(long_name);
  state.dirty = true;
  frame();
  ASSERT_EQ(state.rows.size(), 1u);
  EXPECT_EQ(state.rows[0].label, name); // the row keeps it whole
  ImGuiWindow* w = rows_window();
  ASSERT_NE(w, nullptr);
  frame();
  EXPECT_LE(w->ContentSize.x, w->Size.x);
  Item line = items(copy_label).at(0);
  line.x1 = line.x0 - 1.0f;
  line.x0 = 0.0f;
  const std::string shown = h.text_of(line);
  EXPECT_THAT(shown, testing::StartsWith("kkkk"));
  EXPECT_THAT(shown, testing::EndsWith("k…"));
  EXPECT_EQ(h.clipped_text_of(line), "");
  // Its copy button copies the whole path.
  click(items(copy_label)[0]);
  EXPECT_EQ(clipboard.text(), "$." + name);
  ASSERT_FALSE(toasts.items().empty());
  EXPECT_LT(toasts.items().back().message.size(), 1100u);
}

TEST_F(TreeViewTest, A512LevelDocumentOpensAndDrawsToItsBottom) {
  std::string doc;
  for (int i = 0; i < 511; ++i) {
    doc += R"({"level_name":)";
  }
  doc += "[1]";
  doc += std::string(511, '}');
  set(doc);
  frame();
  ASSERT_TRUE(h.click(expand_label, fn));
  frame();
  frame();
  ASSERT_EQ(state.rows.size(), 512u);
  const TreeRow& last = state.rows.back();
  EXPECT_EQ(last.depth, 511u);
  EXPECT_EQ(last.path.size(), 2 + 511 * std::string(".level_name").size() + 2);
  ImGuiWindow* w = rows_window();
  ASSERT_NE(w, nullptr);
  w->Scroll.y = w->ScrollMax.y;
  frame();
  frame();
  auto copies = items(copy_label);
  ASSERT_FALSE(copies.empty());
  click(copies.back());
  EXPECT_EQ(clipboard.text(), last.path);
}

// The pump stores a validation without a new revision: the tree is built from it anyway.
TEST(TreeAndPump, AValidationResultRebuildsTheTreeKeepingTheExpansion) {
  AppDriver d(qn_app::jobs::JobSystem(1));
  const auto id = d.open(R"({"a":[1,2]})");
  auto& state = d.app.pages.of(d.tab(id)).tree;
  const auto draw = [&](Gui& g) {
    d.app.poll_jobs(g);
    qn_app::pages::show_tree_view(g, d.tab(id), d.app.pages.of(d.tab(id)).tree,
                                  {"expand", "collapse", "copy", "out of memory"});
  };
  // Drawn before the value lands: no rows, built for the current revision.
  d.harness.frame(draw);
  EXPECT_TRUE(state.rows.empty());
  d.advance(qn_app::VALIDATION_DELAY);
  d.harness.frame(draw);
  ASSERT_TRUE(d.pump_until([&] { return d.tab(id).parsed.has_value(); }));
  d.harness.frame(draw);
  EXPECT_EQ(paths_of(state.rows), (std::vector<std::string>{"$.a"}));

  // Open $.a, edit the text: the rows follow the new value with $.a still open.
  state.expanded.insert("$.a");
  state.dirty = true;
  d.tab(id).input = std::string(R"({"a":[1,2,3],"b":0})");
  d.tab(id).mark_edited(d.now());
  d.advance(qn_app::VALIDATION_DELAY);
  ASSERT_TRUE(d.pump_until([&] {
    return d.tab(id).status.kind == qn_app::TabStatusKind::Done;
  }));
  d.harness.frame(draw);
  EXPECT_EQ(paths_of(state.rows),
            (std::vector<std::string>{"$.a", "$.a[0]", "$.a[1]", "$.a[2]", "$.b"}));
}

} // namespace
