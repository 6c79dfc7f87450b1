// The editor's find and replace bar drawn headless: finding as one types, literals and regular
// expressions, replacing one or all, and the buttons without matches.

#include "editor_fixture.hpp"
#include "ui/find_bar.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace editor_testing;

// Tests drive the bar by setting ed() fields directly or by clicking labelled widgets, then read
// the outcome from the drawn text, the tab's input and the editor state.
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
  // The text holds key, Key and KEY; with case ignored all three match, and the first is selected
  // at bytes 2 to 5, just after the opening brace and quote.
  ASSERT_TRUE(h.type_into("##qn-find-text", "key", fn));
  EXPECT_TRUE(shows("1/3"));
  EXPECT_EQ(qn_app::ui::text_edit::selection(ed().area),
            (std::pair<std::uint64_t, std::uint64_t>{2, 5}));
  const ImGuiID find_field = h.find("##qn-find-text")->id;
  EXPECT_EQ(active_id(), find_field);
  // The find field keeps the keyboard, so this quote goes into the search, not the text; each of
  // the three keys is followed by a quote, so the count stays 1/3.
  type("\"");
  EXPECT_EQ(ed().search, "key\"");
  EXPECT_EQ(tab().input, R"({"key": 1, "Key": 2, "KEY": 3})");
  EXPECT_TRUE(shows("1/3"));

  // Next moves on (and hands the keyboard to the text), Previous wraps around.
  ASSERT_TRUE(h.click(label(qn_app::ui::icon_text(qn_app::ui::Next), "qn-find-next"), fn));
  EXPECT_TRUE(shows("2/3"));
  // The second match, Key plus its quote, spans bytes 12 to 16, one byte longer than the first
  // selection because the search grew by the quote.
  EXPECT_EQ(qn_app::ui::text_edit::selection(ed().area),
            (std::pair<std::uint64_t, std::uint64_t>{12, 16}));
  EXPECT_EQ(active_id(), editor::text_area_id(tab().id));
  h.click(label(qn_app::ui::icon_text(qn_app::ui::Next), "qn-find-next"), fn);
  EXPECT_TRUE(shows("3/3")) << h.drawn_text();
  h.click(label(qn_app::ui::icon_text(qn_app::ui::Next), "qn-find-next"), fn);
  // From 3/3, Next wraps back to the first match.
  EXPECT_TRUE(shows("1/3")) << h.drawn_text();
  h.click(label(qn_app::ui::icon_text(qn_app::ui::Previous), "qn-find-previous"), fn);
  EXPECT_TRUE(shows("3/3"));

  ASSERT_TRUE(h.click("Match case", fn));
  // Only the lower-case key followed by a quote is left.
  EXPECT_TRUE(shows("1/1"));
  ASSERT_TRUE(h.click(label(qn_app::ui::icon_text(qn_app::ui::Close), "qn-find-close"), fn));
  frame();
  EXPECT_FALSE(ed().bar_open);
  // Closing hides the bar but keeps the search text for the next opening.
  EXPECT_EQ(ed().search, "key\"");
}

TEST_F(FindBarTest, LiteralsRegularExpressionsAndBadPatterns) {
  open("a.b axb");
  editor::open_find(ed());
  frame();
  h.type_into("##qn-find-text", "a.b", fn);
  EXPECT_TRUE(shows("1/1"));
  h.click("Regular expression", fn);
  // As a literal the dot matches only itself; as a pattern it also matches the x in axb.
  EXPECT_TRUE(shows("1/2"));
  ed().search = "(";
  frame();
  // An unparsable pattern counts as no match and raises no toast.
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
  // The text holds 1500 copies of ab, yet the counter reads 1000.
  EXPECT_TRUE(shows("1/1000"));
  // Selecting index 1 makes Replace change the second ab, as the prefix check below shows.
  ed().current_match = 1;
  const auto revision = tab().revision;
  ASSERT_TRUE(h.click(label("Replace", "qn-replace-one"), fn));
  // $1 goes in as two literal bytes, not as a group reference.
  EXPECT_EQ(tab().input.str().substr(0, 9), "ab $1 ab ");
  EXPECT_GT(tab().revision, revision);
  EXPECT_TRUE(shows("2/1000")); // the same index: now the match after the replaced one
  ASSERT_TRUE(h.click(label("Replace all", "qn-replace-all"), fn));
  EXPECT_EQ(tab().input.str().find("ab"), std::string::npos);
  // Both ab and $1 are two bytes long, so the size is unchanged.
  EXPECT_EQ(tab().input.size(), text.size());
  EXPECT_TRUE(shows("No matches"));
  EXPECT_EQ(tab().status.kind, qn_app::TabStatusKind::Pending);

  // Replacing is one step of the edit history.
  click_text(1);
  // Two undos take back replace-all and then the single replace, each as one step.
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
  // With zzz matching nothing, neither click changes the text.
  EXPECT_EQ(tab().input, "abc");
}

TEST_F(FindBarTest, AReplacementAbove64MiBIsRefused) {
  // The text is 40 MiB plus two 6-byte needles. One 25 MiB replacement would grow it by 25 MiB
  // minus 6, to over 64 MiB, so even a single replace is refused.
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
  // A refused replace leaves the revision as it was.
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
  // pin is three bytes shorter than needle, so the two replacements take away 6 bytes.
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
  // Opening find alone clears the replacement and hides its row; opening replace keeps whatever
  // was there.
  EXPECT_EQ(state.replacement, "");
}

} // namespace
