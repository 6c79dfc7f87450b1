// The editor drawn headless: typing, deleting, clipboard, undo, selection by select_range,
// per-tab state, the gutter and the error line, the virtualised view, the size notice and the
// plain field, all through the harness's input events.

#include "drawn_colours.hpp"
#include "editor_fixture.hpp"
#include "runtime/harness.hpp"
#include "model/tab.hpp"
#include "pages/input_editor.hpp"
#include "pages/tab_pages.hpp"
#include "ui/code_area.hpp"
#include "ui/editor_paint.hpp"
#include "ui/virtual_view.hpp"
#include "ui/icons.hpp"
#include "ui/json_lexer.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_i18n/catalog.hpp>
#include <set>
#include <string>

namespace {

using namespace editor_testing;

TEST_F(EditorTest, TypingDeletingAndUndoKeepEveryByte) {
  open("");
  frame();
  click_text(10);
  // The revision is read before any typing so that the check below can show an edit raised it.
  const std::uint64_t revision = tab().revision;
  type("ab 中文 " + CLEF);
  EXPECT_EQ(tab().input, "ab 中文 " + CLEF);
  EXPECT_GT(tab().revision, revision);
  EXPECT_TRUE(tab().modified);
  EXPECT_EQ(tab().status.kind, qn_app::TabStatusKind::Pending);

  keys(GLFW_KEY_BACKSPACE); // the whole character above U+FFFF
  EXPECT_EQ(tab().input, "ab 中文 ");
  // From the end of "ab 中文 ", two steps left pass the space and stop before 文, so Delete removes
  // that three-byte character whole.
  keys(GLFW_KEY_LEFT);
  keys(GLFW_KEY_LEFT);
  keys(GLFW_KEY_DELETE);
  EXPECT_EQ(tab().input, "ab 中 ");
  keys(GLFW_KEY_ENTER);
  EXPECT_EQ(tab().input, "ab 中\n ");

  // Undo walks back the line feed, the delete, the backspace and then the whole typed string as
  // one step; Ctrl+Y redoes the typing and Ctrl+Shift+Z then redoes the backspace, so both keys
  // act as redo.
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
  // The pasted text mixes four-byte characters, CR LF and CJK text, and must come back byte for
  // byte, CR LF included.
  const std::string pasted = "{\"名\": \"" + SMILE + CLEF + "\"}\r\n中文";
  set_clipboard(pasted);
  keys(GLFW_KEY_V, CTRL);
  EXPECT_EQ(tab().input, pasted);

  keys(GLFW_KEY_A, CTRL);
  // The clipboard is emptied first, so finding the text there afterwards proves the copy wrote it.
  set_clipboard("");
  keys(GLFW_KEY_C, CTRL);
  EXPECT_EQ(clipboard(), pasted);
  EXPECT_EQ(tab().input, pasted);
  keys(GLFW_KEY_X, CTRL);
  EXPECT_EQ(tab().input, "");
  EXPECT_EQ(clipboard(), pasted);

  // A lone 0xFF is no valid UTF-8 byte: the paste keeps a and b and puts U+FFFD, encoded EF BF BD,
  // in its place.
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
  // Ctrl+End goes to byte 16, the end of the text; Home then stops at 11, the start of "gamma"
  // after the 11 bytes of "alpha beta\n", and Up keeps column 0 on the first line.
  keys(GLFW_KEY_END, CTRL);
  EXPECT_EQ(ed().area.cursor, tab().input.size());
  keys(GLFW_KEY_HOME);
  EXPECT_EQ(ed().area.cursor, 11u);
  keys(GLFW_KEY_UP);
  EXPECT_EQ(ed().area.cursor, 0u);
  // Ctrl+Right stops at the end of "alpha"; with Shift the next word move selects " beta", bytes 5
  // to 10, which the typed "!" then replaces.
  keys(GLFW_KEY_RIGHT, CTRL);
  EXPECT_EQ(ed().area.cursor, 5u);
  keys(GLFW_KEY_RIGHT, CTRL_SHIFT);
  EXPECT_EQ(qn_app::ui::text_edit::selection(ed().area),
            (std::pair<std::uint64_t, std::uint64_t>{5, 10}));
  type("!");
  EXPECT_EQ(tab().input, "alpha!\ngamma");
  // Ctrl+Backspace removes only the "!", leaving the cursor at 5; Down keeps that column and so
  // reaches the end of "gamma", and the two Shift+Left steps select "ma" for Delete.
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

  // Once a frame has drawn the area, the same call selects bytes 2 to 5 and makes the area the
  // active item, so the typed X replaces "234".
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
  // One byte past EDITABLE_MAX_BYTES is enough to put the tab in the virtualised mode asserted
  // here.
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
  // Ctrl+End then Shift+Left leaves cursor and anchor apart and the view scrolled down, so tab one
  // has a selection and a scroll to keep.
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

  // Back on tab one, its cursor, anchor, scroll and text must be as they were left, untouched by
  // the edit made in tab two.
  activate(one);
  frame();
  frame();
  EXPECT_EQ(std::pair(ed().area.cursor, ed().area.anchor), area_one);
  EXPECT_FLOAT_EQ(scroll_window(one)->Scroll.y, scroll_one);
  EXPECT_EQ(tab().input, long_text);

  activate(two);
  frame();
  // Tab two keeps its cursor just after the typed "!", at byte 3, and its view was never scrolled.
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
  // With 4000 lines the area's text starts with a gutter number before each line; with one line
  // more the drawn text starts with the content and has no numbers.
  open(lines(4000));
  frame();
  const auto area = h.find_id(editor::text_area_id(tab().id));
  ASSERT_TRUE(area);
  EXPECT_EQ(h.text_of(*area).substr(0, 8), "1 x\n2 x\n");
  open(lines(4001));
  frame();
  EXPECT_EQ(h.text_of(*h.find_id(editor::text_area_id(tab().id))).substr(0, 4), "x\nx\n");
  // Even an empty text has one line, so its gutter shows a 1.
  open("");
  frame();
  EXPECT_EQ(h.text_of(*h.find_id(editor::text_area_id(tab().id))), "1");
  EXPECT_EQ(editor::desired_rows(1), 8u);
  EXPECT_EQ(editor::desired_rows(250), 200u);

  // The error line's number is drawn in the error colour, and only that number.
  open(lines(20));
  frame();
  EXPECT_TRUE(vertices_in(editor::ERROR_DARK).empty());
  // The checks below find the error colour only on the twelfth row, between 11 and 12 row heights
  // below the area's top, so the 12 given here names that row counting from one.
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
  // At 300 pixels the 200 a's of the first line cannot fit on one row, so that line wraps over
  // several rows.
  width = 300;
  open(std::string(200, 'a') + "\nb");
  frame();
  const auto area = h.find_id(editor::text_area_id(tab().id));
  const std::string drawn = h.text_of(*area);
  // Every row of the first line is full except its last; the gutter numbers only line starts.
  EXPECT_EQ(drawn.rfind("1 a", 0), 0u);
  EXPECT_NE(drawn.find("\naaaa"), std::string::npos);
  EXPECT_NE(drawn.find("2 b"), std::string::npos);
  // End moves to the end of the wrapped row the click landed on, not the end of the line, so the
  // cursor lies strictly inside the run of a's and the typed Z lands at that byte.
  click_text(2);
  keys(GLFW_KEY_END);
  const std::uint64_t row_end = ed().area.cursor;
  EXPECT_GT(row_end, 10u);
  EXPECT_LT(row_end, 200u);
  type("Z");
  EXPECT_EQ(tab().input.str()[row_end], 'Z');
  // Down and Ctrl+End still reach the end of the whole text across the wrapped rows.
  keys(GLFW_KEY_DOWN);
  keys(GLFW_KEY_END, CTRL);
  EXPECT_EQ(ed().area.cursor, tab().input.size());
}

// The JSON5 tool colours a single-quoted string as a string on every row it wraps over, the
// double-quoted part inside it included; the other tools keep strict JSON's colours, where the
// single quotes are plain and only the double-quoted part is a string.
TEST_F(EditorTest, TheJson5ToolColoursStringsByTheirOwnQuotes) {
  namespace lx = qn_app::ui::json_lexer;
  const auto& colors = lx::dark_code_theme().colors;
  const ImU32 string = colors[static_cast<std::size_t>(lx::TokenKind::String)];
  const ImU32 plain = colors[static_cast<std::size_t>(lx::TokenKind::Plain)];
  width = 300;
  open("'" + std::string(60, 'a') + R"( "hi" )" + std::string(60, 'b') + "'");
  // Json5 comes again after Editor, so switching the tool back must also bring back the JSON5
  // colours of the rows already laid out.
  for (const qn_app::ToolKind tool :
       {qn_app::ToolKind::Json5, qn_app::ToolKind::Editor, qn_app::ToolKind::Json5}) {
    SCOPED_TRACE(std::string(tool.title_key()));
    tab().tool = tool;
    frame();
    const auto area = h.find_id(editor::text_area_id(tab().id));
    ASSERT_TRUE(area);
    const std::string drawn = h.text_of(*area);
    ASSERT_GE(std::count(drawn.begin(), drawn.end(), '\n'), 2) << drawn; // wrapped
    const std::set<ImU32> colours = drawn_colours(h);
    EXPECT_TRUE(colours.contains(string));
    // In JSON5 the whole text is one string, so no plain colour is drawn at all; in strict JSON
    // the quotes and letters outside "hi" are plain.
    EXPECT_EQ(colours.contains(plain), tool != qn_app::ToolKind::Json5);
  }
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
  // Each round types three bytes, moves 25 rows down and types the three-byte 中, six bytes a
  // round, which the size check after the loop counts.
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
    // 中 is three bytes in UTF-8, so the three bytes before the cursor must be exactly it.
    EXPECT_EQ(text.substr(cursor - 3, 3), "中");
    qn_app::ui::WrapLayout fresh;
    fresh.build(text, layout.advances(), layout.width());
    // Only the cursor's row is compared here, so the rows past the view stay waiting for the next
    // round's settled check.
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
  // Asking for every row lays out what was waiting; the row count is compared only afterwards,
  // since until then it stays near that of the old rows.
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
  // 73,400,320 bytes is 70 times 1,048,576, shown as 70.00 MB, and the notice replaces the text
  // area entirely.
  tab().oversized_size = 73'400'320;
  frame();
  EXPECT_NE(h.drawn_text().find("File too large (70.00 MB); the 64 MB limit was exceeded"),
            std::string::npos);
  EXPECT_FALSE(h.find_id(editor::text_area_id(tab().id)));
}

TEST_F(EditorTest, VirtualisedViewDrawsOnlyTheRowsInView) {
  std::string text;
  int n = 0;
  // Lines are added until the text passes EDITABLE_MAX_BYTES, which puts the tab in the
  // virtualised, read-only view.
  while (text.size() <= qn_app::EDITABLE_MAX_BYTES) {
    text += "line " + std::to_string(n++) + "\r\n";
  }
  open(text);
  frame();
  ASSERT_EQ(tab().editor_mode, EditorMode::Virtualized);
  const std::string drawn = h.drawn_text();
  EXPECT_NE(drawn.find("Read-only"), std::string::npos);
  EXPECT_NE(drawn.find("line 0\nline 1\nline 2"), std::string::npos);
  // The CR of each CR LF is not drawn, and fewer than 60 rows are drawn, far from all of the
  // lines.
  EXPECT_EQ(drawn.find('\r'), std::string::npos);
  EXPECT_EQ(drawn.find("line 100\n"), std::string::npos); // far below the view
  EXPECT_LT(std::count(drawn.begin(), drawn.end(), '\n'), 60);

  // An error on line 5 colours that row only.
  tab().parse_error = qn_core::ParseError{"bad", 0, 5, 1, {}};
  frame();
  const auto ys = vertices_in(editor::ERROR_DARK);
  ASSERT_FALSE(ys.empty());
  // All error-coloured vertices lie within less than one row height of each other, so a single row
  // carries the colour.
  const float spread =
      *std::max_element(ys.begin(), ys.end()) - *std::min_element(ys.begin(), ys.end());
  EXPECT_LT(spread, row_height());

  // The wheel scrolls to the end: the last line is reached.
  for (int i = 0; i < 20; ++i) {
    h.move_mouse(400, 300);
    // A large negative wheel value is set anew for each frame, and the 20 frames are expected to
    // reach the last line.
    h.context()->IO.MouseWheel = -100000.0f;
    frame();
  }
  EXPECT_NE(h.drawn_text().find("line " + std::to_string(n - 1)), std::string::npos);

  // A text of the same length keeps the place and shows its own lines...
  std::string same = text;
  // Changing l to L keeps the length, so the view meets a text of the same size and keeps its
  // scroll, yet must draw the new lines.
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
  // The marker sits a million bytes into the single line, far to the right of what the first view
  // shows.
  text.replace(1'000'000, 6, "MARKER");
  open(text);
  frame();
  EXPECT_EQ(h.drawn_text().find("MARKER"), std::string::npos);
  EXPECT_LT(h.drawn_text().size(), 400u); // only what fits the width
  // Sideways: a horizontal wheel (or Shift with the wheel) moves by columns.
  int steps = 0;
  // Each frame turns the horizontal wheel by the same step until MARKER is drawn, giving up after
  // 200 frames.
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
    editor::show_virtualized(g, lines, "", std::nullopt, std::nullopt, "out of memory");
    ImGui::End();
  };
  h.frame(view);
  h.frame(view);
  EXPECT_NE(h.drawn_text().find("—"), std::string::npos) << h.drawn_text();
}

TEST_F(EditorTest, AReplacedTextDropsTheEditHistory) {
  open("");
  frame();
  click_text(1);
  type("abc");
  // Replacing the content after typing drops the history, so Ctrl+Z can take the text back neither
  // to "abc" nor to empty.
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
    // The result is ORed into changed, so a later frame with no edit cannot clear a change seen
    // earlier.
    changed = editor::plain_text_area(g, "qn-second-text", text, state) || changed;
    ImGui::End();
  };
  h.frame(plain);
  ImGuiID id = 0;
  // The field's id is its label hashed with the id of the window "plain" as seed, the way ImGui
  // derives an item id inside a window.
  in_context(h, [&] { id = ImHashStr("qn-second-text", 0, ImHashStr("plain")); });
  const auto item = h.find_id(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(h.text_of(*item), "one");
  // Clicking 200 pixels in, past the end of "one", puts the cursor after the text, so the typed "
  // two" is appended.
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
  // The field shows the new string after one frame, with no edit of its own.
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
    // The dim colour is read inside the harness context, where ImGui's current style gives the
    // disabled text colour.
    id = ImHashStr("qn-hinted", 0, ImHashStr("plain"));
    dim = ImGui::GetColorU32(ImGuiCol_TextDisabled);
  });
  const auto item = h.find_id(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(h.text_of(*item), "Type here");
  // Counts every vertex drawn in that colour over all draw lists of the main viewport, so zero
  // means the hint is no longer drawn.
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
  // Once text is typed, the field holds only that text and the hint is no longer shown.
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(h.text_of(*h.find_id(id)), "ab");
  EXPECT_EQ(dimmed_vertices(), 0u);
}

} // namespace
