// The editor drawn headless: typing, deleting, clipboard, undo, selection by select_range,
// per-tab state, the gutter and the error line, the virtualised view, the size notice and the
// find and replace bar, all through the harness's input events.

#include "runtime/harness.hpp"
#include "model/tab.hpp"
#include "pages/input_editor.hpp"
#include "pages/tab_pages.hpp"
#include "ui/code_area.hpp"
#include "ui/editor_paint.hpp"
#include "ui/find_bar.hpp"
#include "ui/virtual_view.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_i18n/catalog.hpp>
#include <string>

namespace {

using namespace std::chrono_literals;
using qn_app::EditorMode;
using qn_app::Tab;
using qn_app::gui::Gui;
using qn_app::gui::Modifiers;
using qn_app::harness::Harness;
namespace editor = qn_app::editor;

constexpr Modifiers CTRL{false, true, false, false};
constexpr Modifiers SHIFT{false, false, true, false};
constexpr Modifiers CTRL_SHIFT{false, true, true, false};
const std::string CLEF = "\xF0\x9D\x84\x9E";  // U+1D11E
const std::string SMILE = "\xF0\x9F\x98\x80"; // U+1F600

std::string label(std::string_view text, std::string_view id) {
  return std::string(text) + "###" + std::string(id);
}

// Runs `fn` with the harness's GUI context current.
template <class Fn> void in_context(Harness& h, Fn&& fn) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  fn();
  ImGui::SetCurrentContext(previous);
}

class EditorTest : public ::testing::Test {
protected:
  EditorTest() {
    catalog.locale = qn_i18n::Locale::EnUs;
    // The dark palette, as the program lays it out.
    h.frame([](Gui& g) { qn_app::theme::apply(g, qn_app::theme::ThemeChoice::Dark, 1.0f); });
  }

  void draw(Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 600));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    if (Tab* t = tabs.active_tab()) {
      editor::show(g, *t, pages.of(*t).editor, catalog, toasts);
    }
    ImGui::End();
  }

  std::uint64_t open(std::string text) {
    const auto id =
        tabs.new_tab(qn_app::ToolKind::Editor, "t", qn_app::IndentStyle::TwoSpaces, false);
    tabs.tabs.back().set_content(std::move(text), h.now());
    return id;
  }
  Tab& tab() { return *tabs.active_tab(); }
  qn_app::ui::EditorState& ed() { return pages.of(tab()).editor; }
  void activate(std::uint64_t id) {
    for (std::size_t i = 0; i < tabs.tabs.size(); ++i) {
      if (tabs.tabs[i].id == id) {
        tabs.active = i;
      }
    }
  }

  void frame() { h.frame(fn); }
  void keys(int key, Modifiers mods = {}) {
    h.press_key(key, mods);
    h.run_until_idle(fn);
  }
  void type(std::string_view text) {
    h.type_text(text);
    h.run_until_idle(fn);
  }
  // Clicks inside the code area of the active tab, `dx` pixels right of its left edge on row
  // `row`.
  void click_text(float dx, int row = 0) {
    const auto item = h.find_id(editor::text_area_id(tab().id));
    ASSERT_TRUE(item);
    h.advance(1s); // not a double click
    h.move_mouse(item->x0 + dx, item->y0 + row_height() * (static_cast<float>(row) + 0.5f));
    frame();
    h.mouse_button(ImGuiMouseButton_Left, true);
    frame();
    h.mouse_button(ImGuiMouseButton_Left, false);
    frame();
  }
  float row_height() {
    float height = 0;
    in_context(h, [&] {
      ImFont* font = h.fonts().font(qn_app::theme::TextStyle::Monospace);
      height = font->FontSize + ImGui::GetStyle().ItemSpacing.y;
    });
    return height;
  }
  ImGuiID active_id() const { return h.context()->ActiveId; }
  ImGuiWindow* scroll_window(std::uint64_t tab_id) {
    char name[256];
    ImFormatString(name, sizeof(name), "page/%08X", editor::scroll_area_id(tab_id));
    ImGuiWindow* found = nullptr;
    in_context(h, [&] { found = ImGui::FindWindowByName(name); });
    return found;
  }
  // Vertices of the last frame drawn in a colour, as their y positions.
  std::vector<float> vertices_in(qn_app::ui::Rgb rgb) {
    const ImU32 col = IM_COL32(rgb.r, rgb.g, rgb.b, 255);
    std::vector<float> ys;
    const ImDrawData& data = h.context()->Viewports[0]->DrawDataP;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
        if (v.col == col) {
          ys.push_back(v.pos.y);
        }
      }
    }
    return ys;
  }
  std::string clipboard() {
    std::string text;
    in_context(h, [&] { text = ImGui::GetClipboardText(); });
    return text;
  }
  void set_clipboard(const std::string& text) {
    in_context(h, [&] { ImGui::SetClipboardText(text.c_str()); });
  }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  qn_app::ui::Toasts toasts;
  qn_app::TabList tabs;
  qn_app::pages::TabPageStore pages;
  float width = 800;
  Harness::FrameFn fn = [this](Gui& g) { draw(g); };
};

TEST_F(EditorTest, TypingDeletingAndUndoKeepEveryByte) {
  open("");
  frame();
  click_text(10);
  const std::uint64_t revision = tab().revision;
  type("ab 中文 " + CLEF);
  EXPECT_EQ(tab().input, "ab 中文 " + CLEF);
  EXPECT_GT(tab().revision, revision);
  EXPECT_TRUE(tab().modified);
  EXPECT_EQ(tab().status.kind, qn_app::TabStatusKind::Pending);

  keys(GLFW_KEY_BACKSPACE); // the whole character above U+FFFF
  EXPECT_EQ(tab().input, "ab 中文 ");
  keys(GLFW_KEY_LEFT);
  keys(GLFW_KEY_LEFT);
  keys(GLFW_KEY_DELETE);
  EXPECT_EQ(tab().input, "ab 中 ");
  keys(GLFW_KEY_ENTER);
  EXPECT_EQ(tab().input, "ab 中\n ");

  keys(GLFW_KEY_Z, CTRL);
  EXPECT_EQ(tab().input, "ab 中 ");
  keys(GLFW_KEY_Z, CTRL);
  EXPECT_EQ(tab().input, "ab 中文 ");
  keys(GLFW_KEY_Z, CTRL);
  EXPECT_EQ(tab().input, "ab 中文 " + CLEF);
  keys(GLFW_KEY_Z, CTRL);
  EXPECT_EQ(tab().input, "");
  keys(GLFW_KEY_Y, CTRL);
  EXPECT_EQ(tab().input, "ab 中文 " + CLEF);
  keys(GLFW_KEY_Z, CTRL_SHIFT);
  EXPECT_EQ(tab().input, "ab 中文 ");
}

TEST_F(EditorTest, ClipboardCutCopyPasteCheckedAsUtf8) {
  open("");
  frame();
  click_text(5);
  const std::string pasted = "{\"名\": \"" + SMILE + CLEF + "\"}\r\n中文";
  set_clipboard(pasted);
  keys(GLFW_KEY_V, CTRL);
  EXPECT_EQ(tab().input, pasted);

  keys(GLFW_KEY_A, CTRL);
  set_clipboard("");
  keys(GLFW_KEY_C, CTRL);
  EXPECT_EQ(clipboard(), pasted);
  EXPECT_EQ(tab().input, pasted);
  keys(GLFW_KEY_X, CTRL);
  EXPECT_EQ(tab().input, "");
  EXPECT_EQ(clipboard(), pasted);

  set_clipboard("a\xFF"
                "b");
  keys(GLFW_KEY_V, CTRL);
  EXPECT_EQ(tab().input, "a\xEF\xBF\xBD"
                         "b");
}

TEST_F(EditorTest, KeyboardSelectionAndWordMoves) {
  open("alpha beta\ngamma");
  frame();
  click_text(1);
  keys(GLFW_KEY_END, CTRL);
  EXPECT_EQ(ed().area.cursor, tab().input.size());
  keys(GLFW_KEY_HOME);
  EXPECT_EQ(ed().area.cursor, 11u);
  keys(GLFW_KEY_UP);
  EXPECT_EQ(ed().area.cursor, 0u);
  keys(GLFW_KEY_RIGHT, CTRL);
  EXPECT_EQ(ed().area.cursor, 5u);
  keys(GLFW_KEY_RIGHT, CTRL_SHIFT);
  EXPECT_EQ(qn_app::ui::text_edit::selection(ed().area),
            (std::pair<std::uint64_t, std::uint64_t>{5, 10}));
  type("!");
  EXPECT_EQ(tab().input, "alpha!\ngamma");
  keys(GLFW_KEY_BACKSPACE, CTRL);
  EXPECT_EQ(tab().input, "alpha\ngamma");
  keys(GLFW_KEY_DOWN);
  keys(GLFW_KEY_LEFT, SHIFT);
  keys(GLFW_KEY_LEFT, SHIFT);
  keys(GLFW_KEY_DELETE);
  EXPECT_EQ(tab().input, "alpha\ngam");
}

TEST_F(EditorTest, SelectRangeSelectsAndFocusesOnlyADrawnEditableArea) {
  open("0123456789");
  // Never drawn: nothing happens.
  h.frame([&](Gui& g) { editor::select_range(tab(), ed(), 2, 5, g); });
  EXPECT_EQ(ed().area.cursor, 0u);
  EXPECT_EQ(ed().area.anchor, 0u);

  frame();
  h.frame([&](Gui& g) {
    editor::select_range(tab(), ed(), 2, 5, g);
    draw(g);
  });
  EXPECT_EQ(ed().area.anchor, 2u);
  EXPECT_EQ(ed().area.cursor, 5u);
  EXPECT_EQ(active_id(), editor::text_area_id(tab().id));
  type("X");
  EXPECT_EQ(tab().input, "01X56789");

  // A virtualised tab: nothing changes.
  open(std::string(qn_app::EDITABLE_MAX_BYTES + 1, 'v'));
  frame();
  ASSERT_EQ(tab().editor_mode, EditorMode::Virtualized);
  h.frame([&](Gui& g) {
    editor::select_range(tab(), ed(), 2, 5, g);
    draw(g);
  });
  EXPECT_EQ(ed().area.anchor, 0u);
  EXPECT_EQ(ed().area.cursor, 0u);
}

TEST_F(EditorTest, EachTabKeepsItsCursorSelectionAndScroll) {
  std::string long_text;
  for (int i = 0; i < 300; ++i) {
    long_text += "line " + std::to_string(i) + "\n";
  }
  const auto one = open(long_text);
  frame();
  click_text(1);
  keys(GLFW_KEY_END, CTRL);
  keys(GLFW_KEY_LEFT, SHIFT);
  frame();
  const auto area_one = std::pair{ed().area.cursor, ed().area.anchor};
  ASSERT_NE(scroll_window(one), nullptr);
  const float scroll_one = scroll_window(one)->Scroll.y;
  EXPECT_GT(scroll_one, 0.0f);

  const auto two = open("short\ntext");
  frame();
  click_text(1);
  EXPECT_EQ(ed().area.cursor, 0u);
  keys(GLFW_KEY_RIGHT);
  keys(GLFW_KEY_RIGHT);
  type("!");
  EXPECT_EQ(tab().input, "sh!ort\ntext");

  activate(one);
  frame();
  frame();
  EXPECT_EQ(std::pair(ed().area.cursor, ed().area.anchor), area_one);
  EXPECT_FLOAT_EQ(scroll_window(one)->Scroll.y, scroll_one);
  EXPECT_EQ(tab().input, long_text);

  activate(two);
  frame();
  EXPECT_EQ(ed().area.cursor, 3u);
  EXPECT_FLOAT_EQ(scroll_window(two)->Scroll.y, 0.0f);
}

TEST_F(EditorTest, GutterUpTo4000LinesAndTheErrorLine) {
  auto lines = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      text += i + 1 < n ? "x\n" : "x";
    }
    return text;
  };
  open(lines(4000));
  frame();
  const auto area = h.find_id(editor::text_area_id(tab().id));
  ASSERT_TRUE(area);
  EXPECT_EQ(h.text_of(*area).substr(0, 8), "1 x\n2 x\n");
  open(lines(4001));
  frame();
  EXPECT_EQ(h.text_of(*h.find_id(editor::text_area_id(tab().id))).substr(0, 4), "x\nx\n");
  open("");
  frame();
  EXPECT_EQ(h.text_of(*h.find_id(editor::text_area_id(tab().id))), "1");
  EXPECT_EQ(editor::desired_rows(1), 8u);
  EXPECT_EQ(editor::desired_rows(250), 200u);

  // The error line's number is drawn in the error colour, and only that number.
  open(lines(20));
  frame();
  EXPECT_TRUE(vertices_in(editor::ERROR_DARK).empty());
  tab().parse_error = qn_core::ParseError{"bad", 0, 12, 1, {}};
  frame();
  const auto ys = vertices_in(editor::ERROR_DARK);
  ASSERT_FALSE(ys.empty());
  const float top = h.find_id(editor::text_area_id(tab().id))->y0;
  for (float y : ys) {
    EXPECT_GE(y, top + row_height() * 11);
    EXPECT_LE(y, top + row_height() * 12);
  }
}

TEST_F(EditorTest, LongLinesWrapAtThePaneWidth) {
  width = 300;
  open(std::string(200, 'a') + "\nb");
  frame();
  const auto area = h.find_id(editor::text_area_id(tab().id));
  const std::string drawn = h.text_of(*area);
  // Every row of the first line is full except its last; the gutter numbers only line starts.
  EXPECT_EQ(drawn.rfind("1 a", 0), 0u);
  EXPECT_NE(drawn.find("\naaaa"), std::string::npos);
  EXPECT_NE(drawn.find("2 b"), std::string::npos);
  click_text(2);
  keys(GLFW_KEY_END);
  const std::uint64_t row_end = ed().area.cursor;
  EXPECT_GT(row_end, 10u);
  EXPECT_LT(row_end, 200u);
  type("Z");
  EXPECT_EQ(tab().input.str()[row_end], 'Z');
  keys(GLFW_KEY_DOWN);
  keys(GLFW_KEY_END, CTRL);
  EXPECT_EQ(ed().area.cursor, tab().input.size());
}

TEST_F(EditorTest, TypingInAVeryLongLineLaysOutOnlyWhatItShowsAndMatchesAFreshLayout) {
  std::string line = "[";
  for (int i = 0; line.size() < 300'000; ++i) {
    line += R"({"id":)" + std::to_string(i) + R"(,"name":"中文 \" x","v":[1,true]},)";
  }
  line += "0]";
  open(line);
  frame();
  click_text(5);
  for (int round = 0; round < 4; ++round) {
    type("a\"b");
    for (int i = 0; i < 25; ++i) {
      keys(GLFW_KEY_DOWN);
    }
    type("中");
    const std::string& text = tab().input.str();
    const qn_app::ui::WrapLayout& layout = ed().area.layout;
    // The rows past the view wait; the typing went where the cursor is.
    EXPECT_FALSE(layout.settled()) << round;
    const std::uint64_t cursor = ed().area.cursor;
    ASSERT_GE(cursor, 3u);
    EXPECT_EQ(text.substr(cursor - 3, 3), "中");
    qn_app::ui::WrapLayout fresh;
    fresh.build(text, layout.advances(), layout.width());
    EXPECT_EQ(layout.row_of(text, cursor), fresh.row_of(text, cursor)) << round;
    EXPECT_EQ(layout.row_start(layout.row_of(text, cursor)),
              fresh.row_start(fresh.row_of(text, cursor)));
  }
  EXPECT_EQ(tab().input.size(), line.size() + 4 * 6);
  // Laid out to the end, the rows are those of a fresh layout.
  const std::string& text = tab().input.str();
  const qn_app::ui::WrapLayout& layout = ed().area.layout;
  qn_app::ui::WrapLayout fresh;
  fresh.build(text, layout.advances(), layout.width());
  for (std::size_t r = 0; r < fresh.row_count(); ++r) {
    ASSERT_EQ(layout.row_start(r), fresh.row_start(r)) << r;
    ASSERT_EQ(layout.row_state(r), fresh.row_state(r)) << r;
  }
  EXPECT_EQ(layout.row_count(), fresh.row_count());
}

TEST_F(EditorTest, OversizedShowsOnlyTheSize) {
  open("");
  tab().input = std::string();
  tab().editor_mode = EditorMode::Oversized;
  tab().oversized_size = 73'400'320;
  frame();
  EXPECT_NE(h.drawn_text().find("File too large (70.00 MB); the 64 MB limit was exceeded"),
            std::string::npos);
  EXPECT_FALSE(h.find_id(editor::text_area_id(tab().id)));
}

TEST_F(EditorTest, VirtualisedViewDrawsOnlyTheRowsInView) {
  std::string text;
  int n = 0;
  while (text.size() <= qn_app::EDITABLE_MAX_BYTES) {
    text += "line " + std::to_string(n++) + "\r\n";
  }
  open(text);
  frame();
  ASSERT_EQ(tab().editor_mode, EditorMode::Virtualized);
  const std::string drawn = h.drawn_text();
  EXPECT_NE(drawn.find("Read-only"), std::string::npos);
  EXPECT_NE(drawn.find("line 0\nline 1\nline 2"), std::string::npos);
  EXPECT_EQ(drawn.find('\r'), std::string::npos);
  EXPECT_EQ(drawn.find("line 100\n"), std::string::npos); // far below the view
  EXPECT_LT(std::count(drawn.begin(), drawn.end(), '\n'), 60);

  // An error on line 5 colours that row only.
  tab().parse_error = qn_core::ParseError{"bad", 0, 5, 1, {}};
  frame();
  const auto ys = vertices_in(editor::ERROR_DARK);
  ASSERT_FALSE(ys.empty());
  const float spread =
      *std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end());
  EXPECT_LT(spread, row_height());

  // The wheel scrolls to the end: the last line is reached.
  for (int i = 0; i < 20; ++i) {
    h.move_mouse(400, 300);
    h.context()->IO.MouseWheel = -100000.0f;
    frame();
  }
  EXPECT_NE(h.drawn_text().find("line " + std::to_string(n - 1)), std::string::npos);

  // A text of the same length keeps the place and shows its own lines...
  std::string same = text;
  for (char& c : same) {
    if (c == 'l') {
      c = 'L';
    }
  }
  tab().set_content(same, h.now());
  frame();
  EXPECT_NE(h.drawn_text().find("Line " + std::to_string(n - 1)), std::string::npos);
  // ...one of another length starts at the top.
  tab().set_content(same + "tail", h.now());
  frame();
  EXPECT_NE(h.drawn_text().find("Line 0\nLine 1"), std::string::npos);
}

TEST_F(EditorTest, VirtualisedViewOfALongSingleLineScrollsSideways) {
  std::string text(qn_app::EDITABLE_MAX_BYTES + 100, 'x');
  text.replace(1'000'000, 6, "MARKER");
  open(text);
  frame();
  EXPECT_EQ(h.drawn_text().find("MARKER"), std::string::npos);
  EXPECT_LT(h.drawn_text().size(), 400u); // only what fits the width
  // Sideways: a horizontal wheel (or Shift with the wheel) moves by columns.
  int steps = 0;
  while (h.drawn_text().find("MARKER") == std::string::npos && steps < 200) {
    h.move_mouse(400, 300);
    h.context()->IO.MouseWheelH = -1'000'000.0f / 8 / 200;
    frame();
    ++steps;
  }
  EXPECT_NE(h.drawn_text().find("MARKER"), std::string::npos);
}

TEST_F(EditorTest, EmptyVirtualisedTextShowsADash) {
  qn_app::LineIndex lines;
  Harness::FrameFn view = [&](Gui& g) {
    ImGui::Begin("view");
    editor::show_virtualized(g, lines, "", std::nullopt);
    ImGui::End();
  };
  h.frame(view);
  h.frame(view);
  EXPECT_NE(h.drawn_text().find("—"), std::string::npos) << h.drawn_text();
}

// --- find and replace ---------------------------------------------------------------------

class FindBarTest : public EditorTest {
protected:
  // Whether the next frame shows the text (a click acts after the counter was drawn).
  bool shows(std::string_view text) {
    frame();
    return h.drawn_text().find(text) != std::string::npos;
  }
};

TEST_F(FindBarTest, TypingFindsAndSelectsButKeepsTheKeyboard) {
  open(R"({"key": 1, "Key": 2, "KEY": 3})");
  editor::open_find(ed());
  frame();
  ASSERT_TRUE(h.type_into("##qn-find-text", "key", fn));
  EXPECT_TRUE(shows("1/3"));
  EXPECT_EQ(qn_app::ui::text_edit::selection(ed().area),
            (std::pair<std::uint64_t, std::uint64_t>{2, 5}));
  const ImGuiID find_field = h.find("##qn-find-text")->id;
  EXPECT_EQ(active_id(), find_field);
  type("\"");
  EXPECT_EQ(ed().search, "key\"");
  EXPECT_EQ(tab().input, R"({"key": 1, "Key": 2, "KEY": 3})");
  EXPECT_TRUE(shows("1/3"));

  // Next moves on (and hands the keyboard to the text), Previous wraps around.
  ASSERT_TRUE(h.click(label(qn_app::ui::icon_text(qn_app::ui::Next), "qn-find-next"), fn));
  EXPECT_TRUE(shows("2/3"));
  EXPECT_EQ(qn_app::ui::text_edit::selection(ed().area),
            (std::pair<std::uint64_t, std::uint64_t>{12, 16}));
  EXPECT_EQ(active_id(), editor::text_area_id(tab().id));
  h.click(label(qn_app::ui::icon_text(qn_app::ui::Next), "qn-find-next"), fn);
  EXPECT_TRUE(shows("3/3")) << h.drawn_text();
  h.click(label(qn_app::ui::icon_text(qn_app::ui::Next), "qn-find-next"), fn);
  EXPECT_TRUE(shows("1/3")) << h.drawn_text();
  h.click(label(qn_app::ui::icon_text(qn_app::ui::Previous), "qn-find-previous"), fn);
  EXPECT_TRUE(shows("3/3"));

  ASSERT_TRUE(h.click("Match case", fn));
  EXPECT_TRUE(shows("1/1"));
  ASSERT_TRUE(h.click(label(qn_app::ui::icon_text(qn_app::ui::Close), "qn-find-close"), fn));
  frame();
  EXPECT_FALSE(ed().bar_open);
  EXPECT_EQ(ed().search, "key\"");
}

TEST_F(FindBarTest, LiteralsRegularExpressionsAndBadPatterns) {
  open("a.b axb");
  editor::open_find(ed());
  frame();
  h.type_into("##qn-find-text", "a.b", fn);
  EXPECT_TRUE(shows("1/1"));
  h.click("Regular expression", fn);
  EXPECT_TRUE(shows("1/2"));
  ed().search = "(";
  frame();
  EXPECT_TRUE(shows("No matches"));
  EXPECT_TRUE(toasts.items().empty());
  ed().search.clear();
  frame();
  EXPECT_TRUE(shows("No matches"));
}

TEST_F(FindBarTest, ReplaceOneAndAllInsertTheReplacementLiterally) {
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    text += "ab ";
  }
  open(text);
  editor::open_replace(ed());
  ed().search = "ab";
  ed().replacement = "$1";
  frame();
  EXPECT_TRUE(shows("1/1000"));
  ed().current_match = 1;
  const auto revision = tab().revision;
  ASSERT_TRUE(h.click(label("Replace", "qn-replace-one"), fn));
  EXPECT_EQ(tab().input.str().substr(0, 9), "ab $1 ab ");
  EXPECT_GT(tab().revision, revision);
  EXPECT_TRUE(shows("2/1000")); // the same index: now the match after the replaced one
  ASSERT_TRUE(h.click(label("Replace all", "qn-replace-all"), fn));
  EXPECT_EQ(tab().input.str().find("ab"), std::string::npos);
  EXPECT_EQ(tab().input.size(), text.size());
  EXPECT_TRUE(shows("No matches"));
  EXPECT_EQ(tab().status.kind, qn_app::TabStatusKind::Pending);

  // Replacing is one step of the edit history.
  click_text(1);
  keys(GLFW_KEY_Z, CTRL);
  EXPECT_EQ(tab().input.str().substr(0, 9), "ab $1 ab ");
  keys(GLFW_KEY_Z, CTRL);
  EXPECT_EQ(tab().input, text);
}

TEST_F(FindBarTest, DisabledButtonsWithoutMatches) {
  open("abc");
  editor::open_replace(ed());
  ed().search = "zzz";
  ed().replacement = "y";
  frame();
  h.click(label("Replace all", "qn-replace-all"), fn);
  h.click(label("Replace", "qn-replace-one"), fn);
  EXPECT_EQ(tab().input, "abc");
}

TEST_F(FindBarTest, AReplacementAbove64MiBIsRefused) {
  std::string text(40 << 20, 'x');
  text += "needle needle";
  open(text);
  ASSERT_EQ(tab().editor_mode, EditorMode::Virtualized);
  editor::open_replace(ed());
  ed().search = "needle";
  ed().replacement = std::string(25 << 20, 'y');
  frame();
  const auto revision = tab().revision;
  ASSERT_TRUE(h.click(label("Replace", "qn-replace-one"), fn));
  EXPECT_EQ(tab().input.size(), text.size());
  EXPECT_EQ(tab().revision, revision);
  ASSERT_EQ(toasts.items().size(), 1u);
  EXPECT_EQ(toasts.items().back().kind, qn_app::ui::ToastKind::Error);
  EXPECT_EQ(toasts.items().back().message,
            "The replacement would make the text larger than 64 MB; nothing was replaced");
  ASSERT_TRUE(h.click(label("Replace all", "qn-replace-all"), fn));
  EXPECT_EQ(toasts.items().size(), 2u);
  EXPECT_EQ(tab().input.size(), text.size());

  // A smaller replacement in the virtualised mode works.
  ed().replacement = "pin";
  frame();
  ASSERT_TRUE(h.click(label("Replace all", "qn-replace-all"), fn));
  EXPECT_EQ(tab().input.size(), text.size() - 6);
}

TEST_F(FindBarTest, FindEmptiesTheReplacementReplaceKeepsIt) {
  qn_app::ui::EditorState state;
  state.replacement = "r";
  editor::open_replace(state);
  EXPECT_TRUE(state.bar_open && state.replace_visible);
  EXPECT_EQ(state.replacement, "r");
  editor::open_find(state);
  EXPECT_TRUE(state.bar_open);
  EXPECT_FALSE(state.replace_visible);
  EXPECT_EQ(state.replacement, "");
}

TEST_F(EditorTest, AReplacedTextDropsTheEditHistory) {
  open("");
  frame();
  click_text(1);
  type("abc");
  tab().set_content("other", h.now());
  frame();
  keys(GLFW_KEY_Z, CTRL);
  EXPECT_EQ(tab().input, "other");
}

TEST_F(EditorTest, PlainFieldEditsWithoutGutter) {
  std::string text = "one";
  qn_app::ui::TextAreaState state;
  bool changed = false;
  Harness::FrameFn plain = [&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("plain");
    changed = editor::plain_text_area(g, "qn-second-text", text, state) || changed;
    ImGui::End();
  };
  h.frame(plain);
  ImGuiID id = 0;
  in_context(h, [&] { id = ImHashStr("qn-second-text", 0, ImHashStr("plain")); });
  const auto item = h.find_id(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(h.text_of(*item), "one");
  h.move_mouse(item->x0 + 200, item->y0 + 5);
  h.frame(plain);
  h.mouse_button(0, true);
  h.frame(plain);
  h.mouse_button(0, false);
  h.frame(plain);
  h.type_text(" two");
  h.run_until_idle(plain);
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "one two");
  // A change from outside is taken as it is.
  text = "three";
  h.frame(plain);
  EXPECT_EQ(h.text_of(*h.find_id(id)), "three");
}

TEST_F(EditorTest, PlainFieldShowsItsHintDimmedOnlyWhileEmpty) {
  std::string text;
  qn_app::ui::TextAreaState state;
  Harness::FrameFn plain = [&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("plain");
    editor::plain_text_area(g, "qn-hinted", text, state, ImVec2(0, 0), "Type here");
    ImGui::End();
  };
  h.frame(plain);
  ImGuiID id = 0;
  ImU32 dim = 0;
  in_context(h, [&] {
    id = ImHashStr("qn-hinted", 0, ImHashStr("plain"));
    dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  });
  const auto item = h.find_id(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(h.text_of(*item), "Type here");
  const auto dimmed_vertices = [&] {
    std::size_t n = 0;
    const ImDrawData& data = h.context()->Viewports[0]->DrawDataP;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
        n += v.col == dim;
      }
    }
    return n;
  };
  EXPECT_GT(dimmed_vertices(), 0u);
  // Typing starts at the beginning of an empty text; the hint goes.
  h.move_mouse(item->x0 + 150, item->y0 + 5);
  h.frame(plain);
  h.mouse_button(0, true);
  h.frame(plain);
  h.mouse_button(0, false);
  h.frame(plain);
  h.type_text("ab");
  h.run_until_idle(plain);
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(h.text_of(*h.find_id(id)), "ab");
  EXPECT_EQ(dimmed_vertices(), 0u);
}

} // namespace
