// The small widgets of the bars on their own: the icon button's hover text and the indent menu.

#include "area_text.hpp"
#include "runtime/harness.hpp"
#include "ui/icon_button.hpp"
#include "ui/indent_menu.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <optional>
#include <string>

namespace {

using qn_app::harness::Harness;
using qn_core::IndentStyle;

// Draws `content` in one window covering the harness's screen.
template <class Content> Harness::FrameFn in_window(Content content) {
  // The lambda keeps its own copy of `content`, but the tests' closures capture by reference, so
  // what they refer to must outlive every frame call. The fixed position, the 400x300 size and no
  // decoration put the widgets in the same place each frame, so a position found in one frame can
  // be hovered in the next.
  return [content](qn_app::gui::Gui&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration);
    content();
    ImGui::End();
  };
}

// Runs once with no hover text and once with one, each on a fresh harness. Two frames run after
// the mouse move before hover and tooltip are checked, and a click is a press frame followed by a
// release frame, with `clicked` checked only after the release.
TEST(IconButton, ShowsItsHoverTextOnlyWhenThereIsOne) {
  for (const std::string hover : {"", "Close notes.json"}) {
    SCOPED_TRACE(hover);
    Harness h;
    qn_app::ui::ButtonResponse response;
    const auto fn = in_window([&] { response = qn_app::ui::icon_button(qn_app::ui::Close, hover); });
    h.frame(fn);
    const auto button = h.find(qn_app::ui::icon_text(qn_app::ui::Close));
    ASSERT_TRUE(button.has_value());
    h.move_mouse(button->center_x(), button->center_y());
    h.frame(fn);
    h.frame(fn);
    EXPECT_TRUE(response.hovered);
    EXPECT_FALSE(response.clicked);
    // The tooltip is read back from the framework window named "##Tooltip_00"; with the empty
    // hover text this must come back empty.
    EXPECT_EQ(window_text(h, "##Tooltip_00"), hover);
    h.mouse_button(0, true);
    h.frame(fn);
    h.mouse_button(0, false);
    h.frame(fn);
    EXPECT_TRUE(response.clicked);
  }
}

// The case ("Tab" while the current style is Tab) shows that clicking the current item still sets
// `chosen`.
TEST(IndentMenu, AClickStoresTheItemsStyleEvenWhenItIsCurrent) {
  struct Case {
    IndentStyle current;
    std::string item;
    IndentStyle want;
  };
  const Case cases[] = {
      {IndentStyle::Tab, "4", IndentStyle::FourSpaces},
      {IndentStyle::Tab, "Tab", IndentStyle::Tab},
      {IndentStyle::FourSpaces, "2", IndentStyle::TwoSpaces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Harness h;
    std::optional<IndentStyle> chosen;
    const auto fn = in_window([&] { qn_app::ui::indent_menu(c.current, chosen); });
    h.frame(fn);
    // A frame without a click leaves `chosen` empty.
    EXPECT_FALSE(chosen.has_value());
    ASSERT_TRUE(h.click(c.item, fn));
    EXPECT_EQ(chosen, std::optional<IndentStyle>(c.want));
  }
  // indent_face gives the item labels that the cases above click.
  EXPECT_STREQ(qn_app::ui::indent_face(IndentStyle::TwoSpaces), "2");
  EXPECT_STREQ(qn_app::ui::indent_face(IndentStyle::FourSpaces), "4");
  EXPECT_STREQ(qn_app::ui::indent_face(IndentStyle::Tab), "Tab");
}

} // namespace
