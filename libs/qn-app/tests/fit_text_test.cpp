// Texts cut to a width with "…": two texts on one row, the second giving way first.

#include "runtime/harness.hpp"
#include "ui/fit_text.hpp"

#include <gmock/gmock.h>
#include <imgui.h>
#include <string>
#include <vector>

namespace {

using qn_app::ui::CUT_MARK;
using qn_app::ui::fit_pair_to_width;
using qn_app::ui::TextPair;

float width_of(const std::string& text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

TEST(FitPairToWidth, TheSecondGivesWayFirstAndACutRowEndsWithTheMark) {
  qn_app::harness::Harness h;
  h.frame([&](qn_app::gui::Gui&) {
    ImFont* font = ImGui::GetFont();
    const float gap = 4.0f;
    const std::string title = "title";
    const std::string description = "a longer description";
    const float title_w = width_of(title);
    const float mark_w = width_of(std::string(CUT_MARK));
    const float whole = title_w + gap + width_of(description);
    const auto fit = [&](float width, const std::string& second = "a longer description") {
      return fit_pair_to_width(title, font, second, font, gap, width);
    };

    // Room for both: both whole.
    TextPair pair = fit(whole);
    EXPECT_EQ(pair.first, title);
    EXPECT_EQ(pair.second, description);

    // Less room: the description is cut, the title stays whole.
    const float cut_room = title_w + gap + width_of("a longer") + mark_w;
    pair = fit(cut_room);
    EXPECT_EQ(pair.first, title);
    EXPECT_EQ(pair.second, "a longer…");
    EXPECT_LE(title_w + gap + width_of(pair.second), cut_room);

    // Not even the description's mark fits: it is left out and the title shows the mark,
    // though the title alone would fit.
    pair = fit(title_w + gap + mark_w * 0.5f);
    EXPECT_TRUE(pair.second.empty());
    EXPECT_THAT(pair.first, testing::EndsWith("…"));
    EXPECT_THAT(pair.first, testing::StartsWith("t"));
    EXPECT_LE(width_of(pair.first), title_w);

    // A title wider than the room is cut on its own.
    pair = fit(width_of("ti") + mark_w);
    EXPECT_EQ(pair.first, "ti…");
    EXPECT_TRUE(pair.second.empty());

    // Without a second text the first keeps the whole room.
    pair = fit(title_w, "");
    EXPECT_EQ(pair.first, title);
    EXPECT_TRUE(pair.second.empty());
  });
}

// A cut keeps whole characters: the head is the longest run of whole characters that fits with
// the mark, a multi-byte character is never split, and an ill-formed byte counts as one.
TEST(FitToWidth, CutsBetweenWholeCharactersOnly) {
  qn_app::harness::Harness h;
  h.frame([&](qn_app::gui::Gui&) {
    const float mark_w = width_of(std::string(CUT_MARK));
    struct Case {
      std::string text;
      std::vector<std::size_t> ends; // where each character ends
    };
    const Case cases[] = {
        {"abcdef", {1, 2, 3, 4, 5, 6}},
        {"aé中\U0001F1E6bcdef", {1, 3, 6, 10, 11, 12, 13, 14, 15}},
        {"a\xFF\xFE" "bcdef", {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(qn_app::ui::fit_to_width(c.text, width_of(c.text)), c.text);
      // Heads that leave at least three characters out, so that the whole never fits.
      for (std::size_t i = 0; i + 3 < c.ends.size(); ++i) {
        const std::string head = c.text.substr(0, c.ends[i]);
        // Room for the head and the mark, and for a little more, but not the next character.
        for (float extra : {0.0f, 0.5f}) {
          const float room = width_of(head) + mark_w + extra;
          EXPECT_EQ(qn_app::ui::fitting_head(c.text, room), c.ends[i]) << c.text << " " << i;
          EXPECT_EQ(qn_app::ui::fit_to_width(c.text, room), head + "…");
        }
      }
      // Not even one character beside the mark: the mark alone.
      EXPECT_EQ(qn_app::ui::fit_to_width(c.text, mark_w), "…");
    }
  });
}

} // namespace
