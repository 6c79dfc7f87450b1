// The editor's edits apart from drawing: the edit model with its undo history, and find and
// replace.

#include "alloc_failure.hpp"
#include "ui/find_replace.hpp"
#include "ui/text_edit.hpp"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qn_app::ui::EditKind;
using qn_app::ui::TextAreaState;
namespace te = qn_app::ui::text_edit;
namespace fr = qn_app::ui::find_replace;

// This is the default time point; the tests add offsets to it to make pauses between edits.
const qn_app::gui::TimePoint T0{};

// --- edit model ---------------------------------------------------------------------------

TEST(TextEdit, CharacterAndWordMoves) {
  // The byte offsets are: a 0, b 1, space 2, 中 3–5, U+1F600 6–9, space 10, x_y 11–13, ",," 14–15,
  // two spaces 16–17 and z 18, for a size of 19.
  const std::string text = "ab 中\xF0\x9F\x98\x80 x_y,,  z";
  EXPECT_EQ(te::next_char(text, 3), 6u);  // over 中
  EXPECT_EQ(te::next_char(text, 6), 10u); // over U+1F600
  EXPECT_EQ(te::prev_char(text, 10), 6u);
  // Byte 8 falls inside the four-byte character at 6–9, so the floor moves back to 6.
  EXPECT_EQ(te::floor_boundary(text, 8), 6u);
  EXPECT_EQ(te::next_word(text, 0), 2u);
  EXPECT_EQ(te::next_word(text, 2), 10u);  // non-ASCII characters are word characters
  EXPECT_EQ(te::next_word(text, 10), 14u); // "x_y"
  // A run of punctuation counts as a word of its own, apart from the letters beside it.
  EXPECT_EQ(te::next_word(text, 14), 16u); // ",,"
  EXPECT_EQ(te::next_word(text, 16), text.size());
  EXPECT_EQ(te::prev_word(text, text.size()), 18u);
  EXPECT_EQ(te::prev_word(text, 14), 11u);
  EXPECT_EQ(te::word_at(text, 12), (std::pair<std::uint64_t, std::uint64_t>{11, 14}));
}

TEST(TextEdit, TypingDeletingUndoAndRedoComeBackByteForByte) {
  std::string text;
  TextAreaState st;
  auto t = T0;
  // These add 1, 3, 4 and 1 bytes. Typed 100 ms apart, they join into a single undo step.
  const std::string typed[] = {"a", "中", "\xF0\x9D\x84\x9E", "b"};
  for (const auto& s : typed) {
    te::replace_selection(text, st, s, EditKind::Typing, t);
    t += 100ms;
  }
  EXPECT_EQ(text, "a中\xF0\x9D\x84\x9E"
                  "b");
  EXPECT_EQ(st.history.undo_count(), 1u); // one run of typing
  // Backspace removes whole characters.
  te::delete_backward(text, st, false, t);
  te::delete_backward(text, st, false, t);
  EXPECT_EQ(text, "a中");
  // The two backspaces remove b and the four-byte character whole. That leaves a (1 byte) plus 中
  // (3 bytes), so the cursor is at 4.
  EXPECT_EQ(st.cursor, 4u);
  EXPECT_EQ(st.history.undo_count(), 2u);
  ASSERT_TRUE(te::undo(text, st));
  EXPECT_EQ(text, "a中\xF0\x9D\x84\x9E"
                  "b");
  // The first undo restores the two deleted characters, and the second removes the whole typed
  // run.
  ASSERT_TRUE(te::undo(text, st));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(te::undo(text, st));
  ASSERT_TRUE(te::redo(text, st));
  ASSERT_TRUE(te::redo(text, st));
  EXPECT_EQ(text, "a中");
  EXPECT_FALSE(te::redo(text, st));
  // A new edit drops what could be redone.
  te::undo(text, st);
  te::replace_selection(text, st, "z", EditKind::Typing, t + 10s);
  EXPECT_FALSE(te::redo(text, st));
}

TEST(TextEdit, RunsBreakOnPausesMovesAndOtherEdits) {
  std::string text;
  TextAreaState st;
  te::replace_selection(text, st, "a", EditKind::Typing, T0);
  // A 3 s gap breaks the run, while the 100 ms gaps in the test above do not.
  te::replace_selection(text, st, "b", EditKind::Typing, T0 + 3s); // after a pause
  st.history.break_group();                                        // a cursor move
  te::replace_selection(text, st, "c", EditKind::Typing, T0 + 3s);
  te::replace_selection(text, st, "\n", EditKind::Other, T0 + 3s);
  te::replace_selection(text, st, "d", EditKind::Typing, T0 + 3s);
  // The five steps are: a; b after the pause; c after the break; the newline as another kind of
  // edit; and d after it.
  EXPECT_EQ(st.history.undo_count(), 5u);
  // Selecting and typing replaces the selection in one step.
  st.anchor = 0;
  st.cursor = text.size();
  te::replace_selection(text, st, "x", EditKind::Typing, T0 + 4s);
  EXPECT_EQ(text, "x");
  te::undo(text, st);
  EXPECT_EQ(text, "abc\nd");
  // Undo restores the replaced text and also the selection 0 to 5 that it covered.
  EXPECT_EQ(te::selection(st), (std::pair<std::uint64_t, std::uint64_t>{0, 5}));
}

TEST(TextEdit, HistoryStaysWithinItsMemoryBound) {
  std::string text;
  TextAreaState st;
  st.history = qn_app::ui::UndoHistory(100);
  for (int i = 0; i < 10; ++i) {
    // Each step adds 30 bytes to a history bounded at 100. Three steps take 90 bytes, while four
    // would take 120.
    te::replace_selection(text, st, std::string(30, char('a' + i)), EditKind::Other, T0);
  }
  EXPECT_LE(st.history.bytes(), 100u);
  EXPECT_EQ(st.history.undo_count(), 3u); // the three newest steps
  while (te::undo(text, st)) {
  }
  // Undoing the three kept steps leaves the seven older 30-byte runs.
  EXPECT_EQ(text.size(), 7u * 30); // the older steps can no longer be undone
  // A step larger than the bound alone leaves nothing to undo, never a wrong text.
  te::replace_selection(text, st, std::string(500, 'z'), EditKind::Other, T0);
  // The 500-byte step exceeds the 100-byte bound on its own. With a count of 0, the three earlier
  // steps are gone as well.
  EXPECT_EQ(st.history.undo_count(), 0u);
  EXPECT_FALSE(te::undo(text, st));
}

TEST(TextEdit, TypedAndPastedTextIsCheckedAsUtf8) {
  // The control characters 0x01 and 0x7F, the surrogate 0xD800 and 0x110000, which lies past the
  // code point range, are all dropped. The tab is kept.
  EXPECT_EQ(te::typed_text({U'a', 0x01, U'中', 0xD800, 0x1F600, 0x110000, U'\t', 0x7F}),
            "a中\xF0\x9F\x98\x80\t");
  EXPECT_EQ(te::checked_paste("ok 中文 \xF0\x9F\x98\x80"), "ok 中文 \xF0\x9F\x98\x80");
  // The lone 0xFF becomes one U+FFFD, and the cut-off two-byte lead E4 B8 becomes two.
  EXPECT_EQ(te::checked_paste("a\xFF"
                              "b\xE4\xB8"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
  // The NUL byte is removed rather than replaced.
  EXPECT_EQ(te::checked_paste(std::string("a\0b", 3)), "ab");
}

TEST(TextEdit, AnEditThatFindsNoMemoryChangesNothing) {
  // Each edit with a history that must grow for it; the text has room to spare, so that only
  // the history's growth fails. A long deleted run makes the joined step grow too.
  const std::string run(40, 'r');
  const struct {
    const char* name;
    // The text and its history before the edit.
    std::function<void(std::string&, TextAreaState&)> arrange;
    std::function<void(std::string&, TextAreaState&)> edit;
  } cases[] = {
      {"typing", [](std::string&, TextAreaState&) {},
       [](std::string& t, TextAreaState& st) {
         te::replace_selection(t, st, "x", EditKind::Typing, T0);
       }},
      {"a paste over the selection",
       [](std::string& t, TextAreaState& st) {
         // The selection spans everything but the first and last bytes, so the paste replaces
         // almost the whole text.
         st.anchor = 1;
         st.cursor = t.size() - 1;
       },
       [&](std::string& t, TextAreaState& st) {
         te::replace_selection(t, st, run, EditKind::Other, T0);
       }},
      {"backspace joining the run before it",
       [&](std::string& t, TextAreaState& st) {
         // Until the joined step's text is as long as its room: the next one must grow it.
         te::move_to(st, t.size(), false);
         do {
           // If a backspace fails, ASSERT_TRUE returns from the lambda. This stops the loop
           // instead of spinning on an unchanged history.
           ASSERT_TRUE(te::delete_backward(t, st, false, T0));
         } while (st.history.last_undo()->removed.size() <
                  st.history.last_undo()->removed.capacity());
       },
       [](std::string& t, TextAreaState& st) { te::delete_backward(t, st, false, T0); }},
      {"deleting a word", [](std::string&, TextAreaState&) {},
       [](std::string& t, TextAreaState& st) { te::delete_forward(t, st, true, T0); }},
      {"undo, whose step moves to the redo list",
       [](std::string& t, TextAreaState& st) {
         te::replace_selection(t, st, "x", EditKind::Typing, T0);
       },
       [](std::string& t, TextAreaState& st) { te::undo(t, st); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "[\"" + run + "\", 1]";
    // Reserving 4096 bytes lets the text grow during the edit without allocating.
    text.reserve(4096);
    TextAreaState st;
    c.arrange(text, st);
    const std::string before = text;
    const auto cursor = st.cursor;
    const auto anchor = st.anchor;
    const auto undo = st.history.undo_count();
    const auto redo = st.history.redo_count();
    const auto bytes = st.history.bytes();
    {
      // While this guard lives the edit must throw std::bad_alloc. Afterwards, every saved value
      // must match.
      const alloc_failure::FailAllocations out_of_memory(1);
      EXPECT_THROW(c.edit(text, st), std::bad_alloc);
    }
    EXPECT_EQ(text, before);
    EXPECT_EQ(st.cursor, cursor);
    EXPECT_EQ(st.anchor, anchor);
    EXPECT_EQ(st.history.undo_count(), undo);
    EXPECT_EQ(st.history.redo_count(), redo);
    EXPECT_EQ(st.history.bytes(), bytes);
    // With memory back the same edit goes in, on the history.
    c.edit(text, st);
    EXPECT_NE(text, before);
    // The undo case moves its step to the redo list, so the test checks the sum of both counts.
    EXPECT_NE(st.history.undo_count() + st.history.redo_count(), 0u);
  }
}

// --- find and replace ---------------------------------------------------------------------

TEST(FindReplace, LiteralRegexAndCase) {
  const std::string text = "a.b axb Key key KEY";
  // The query fields are pattern, match case and regex. Literal "a.b" matches once at 0–3, while
  // as a regex it also matches axb at 4–7.
  EXPECT_EQ(fr::find_matches(text, {"a.b", false, false}), (std::vector<fr::Match>{{0, 3}}));
  EXPECT_EQ(fr::find_matches(text, {"a.b", false, true}), (std::vector<fr::Match>{{0, 3}, {4, 7}}));
  EXPECT_EQ(fr::find_matches(text, {"Key", false, false}).size(), 3u);
  EXPECT_EQ(fr::find_matches(text, {"Key", true, false}), (std::vector<fr::Match>{{8, 11}}));
  // An empty pattern finds nothing, and so does the invalid regex "(". As a literal, "(" is an
  // ordinary character.
  EXPECT_TRUE(fr::find_matches(text, {"", false, false}).empty());
  EXPECT_TRUE(fr::find_matches(text, {"(", false, true}).empty());
  EXPECT_EQ(fr::find_matches(text, {"(", false, false}).size(), 0u);
  EXPECT_EQ(fr::find_matches("f(x)", {"(", false, false}), (std::vector<fr::Match>{{1, 2}}));
  // Case folding reaches beyond ASCII.
  EXPECT_EQ(fr::find_matches("ÄRGER ärger", {"ärger", false, false}).size(), 2u);
}

TEST(FindReplace, EmptyMatchesMoveOnByWholeCharacters) {
  const std::string text = "中x";
  const auto matches = fr::find_matches(text, {"y*", false, true});
  // The empty matches fall at 0, at 3 after 中's three bytes, and at 4, the end, and never inside
  // 中. Replacing them inserts a dash at each of those three places.
  EXPECT_EQ(matches, (std::vector<fr::Match>{{0, 0}, {3, 3}, {4, 4}}));
  auto replaced = fr::replace_all(text, {"y*", false, true}, "-");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->text, "-中-x-");
}

TEST(FindReplace, ListStopsAt1000ButReplaceAllTakesEveryMatch) {
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    text += "ab ";
  }
  // The text is 1500 copies of "ab ", or 4500 bytes. The match list stops at 1000 entries.
  EXPECT_EQ(fr::find_matches(text, {"ab", true, false}).size(), 1000u);
  // With regex off, "$1\\0" is inserted literally, with no group references.
  auto replaced = fr::replace_all(text, {"ab", true, false}, "$1\\0");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->count, 1500u);
  EXPECT_EQ(replaced->text.find("ab"), std::string::npos);
  EXPECT_EQ(replaced->text.substr(0, 8), "$1\\0 $1\\");
  EXPECT_EQ(fr::replace_all(text, {"(", false, true}, "x").error(), fr::ReplaceFailure::NoPattern);
  // Each "abcd" adds 2 bytes per match, giving 3000 extra bytes, which exceeds the allowance of
  // 1500 more. With "abc" each match adds 1 byte, exactly 1500, which is allowed.
  EXPECT_EQ(fr::replace_all(text, {"ab", true, false}, "abcd", text.size() + 1500).error(),
            fr::ReplaceFailure::TooLarge);
  EXPECT_TRUE(fr::replace_all(text, {"ab", true, false}, "abc", text.size() + 1500));
}

TEST(FindReplace, CacheIsKeptUntilTheRevisionOrQueryChanges) {
  fr::MatchCache cache;
  std::string text = "aa";
  // The cache is keyed on the revision and the query. With revision 1 unchanged it returns the old
  // two matches even though the text now holds one a.
  EXPECT_EQ(cache.matches(text, 1, {"a", true, false}).size(), 2u);
  text = "ab"; // the same revision would be a writer's fault; the cache trusts it
  EXPECT_EQ(cache.matches(text, 1, {"a", true, false}).size(), 2u);
  EXPECT_EQ(cache.matches(text, 2, {"a", true, false}).size(), 1u);
  EXPECT_EQ(cache.matches(text, 2, {"A", true, false}).size(), 0u);
  EXPECT_EQ(cache.matches(text, 2, {"A", false, false}).size(), 1u);
}

} // namespace
