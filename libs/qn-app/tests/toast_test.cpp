/*
 * Drives the toast list through a headless harness, one frame at a time: tests push toasts in one
 * frame and call show in later ones, then read back the drawn text, colours, timed repaint
 * requests and the toast window's rectangle. The harness's clock is moved by hand between frames,
 * so age and expiry are checked to the millisecond. Lookups in the harness's ImGui context always
 * swap that context in and restore the previous one afterwards.
 */
#include "drawn_colours.hpp"
#include "runtime/harness.hpp"
#include "theme/theme.hpp"
#include "ui/toast.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::ui::ToastKind;
using qn_app::ui::Toasts;

// Copies the messages out in the list's own order, so a whole queue can be compared with one
// vector.
std::vector<std::string> messages(const Toasts& toasts) {
  std::vector<std::string> out;
  for (const auto& t : toasts.items()) {
    out.push_back(t.message);
  }
  return out;
}

// FindWindowByName searches only the current context, so the harness's context is made current for
// the lookup and the caller's is restored, even if it was null.
ImGuiWindow* toast_area(const Harness& h) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  ImGuiWindow* area = ImGui::FindWindowByName("##qn-toasts");
  ImGui::SetCurrentContext(previous);
  return area;
}

// Five pushes in one frame leave four, so the oldest is dropped first; one push alone is enough to
// ask for an immediate repaint.
TEST(Toasts, KeepsTheNewestFourAndAsksForARepaintOnPush) {
  Harness h;
  Toasts toasts;
  h.frame([&](Gui& g) {
    for (int i = 1; i <= 5; ++i) {
      toasts.push(g, ToastKind::Info, "toast " + std::to_string(i));
    }
  });
  EXPECT_TRUE(h.repaint_request().immediate);
  EXPECT_EQ(messages(toasts),
            (std::vector<std::string>{"toast 2", "toast 3", "toast 4", "toast 5"}));
  // Pushing draws nothing; the text appears only in a later frame that calls show.
  h.frame([&](Gui& g) { toasts.show(g); });
  const std::string drawn = h.drawn_text();
  EXPECT_EQ(drawn.find("toast 1"), std::string::npos);
  // Oldest on top.
  EXPECT_LT(drawn.find("toast 2"), drawn.find("toast 5"));
}

// At 2.9 s the toast is still drawn and a repaint is asked for 200 ms later; at exactly 3.0 s the
// frame drops it and asks for no further repaint.
TEST(Toasts, ExpireInTheFirstFrameThreeSecondsAfterThePush) {
  Harness h;
  Toasts toasts;
  auto show = [&](Gui& g) { toasts.show(g); };
  h.frame(show);
  // With no toasts, show asks for neither a timed nor an immediate repaint, so the window can
  // sleep.
  EXPECT_FALSE(h.repaint_request().at || h.repaint_request().immediate); // none: no repaint
  h.frame([&](Gui& g) { toasts.push(g, ToastKind::Success, "saved"); });
  h.advance(2900ms);
  h.frame(show);
  EXPECT_NE(h.drawn_text().find("saved"), std::string::npos);
  EXPECT_EQ(h.repaint_request().at, h.now() + 200ms);
  h.advance(100ms);
  h.frame(show);
  EXPECT_TRUE(toasts.items().empty());
  EXPECT_EQ(h.drawn_text().find("saved"), std::string::npos);
  EXPECT_FALSE(h.repaint_request().at);

  // A clock reading earlier than the push cannot age a toast.
  h.frame([&](Gui& g) { toasts.push(g, ToastKind::Info, "early"); });
  // Moving the clock back 10 s must leave the toast in place rather than counting it as old.
  h.advance(-10s);
  h.frame(show);
  EXPECT_EQ(toasts.items().size(), 1u);
}

// A frame that a file dialog held for 4 s pushes its toast at the end: the toast is aged from
// then, not from the frame's start, and is seen for its full three seconds.
TEST(Toasts, AgeCountsFromThePushNotFromTheStartOfItsFrame) {
  Harness h;
  Toasts toasts;
  auto show = [&](Gui& g) { toasts.show(g); };
  // The clock moves inside the frame before the push, so created must equal the later reading, not
  // the frame's start.
  h.frame([&](Gui& g) {
    h.advance(4s); // the dialog was open
    toasts.push(g, ToastKind::Error, "save failed");
    toasts.show(g);
  });
  ASSERT_EQ(toasts.items().size(), 1u);
  EXPECT_EQ(toasts.items().front().created, h.now());
  EXPECT_NE(h.drawn_text().find("save failed"), std::string::npos);
  h.frame(show); // the next frame, at once
  EXPECT_NE(h.drawn_text().find("save failed"), std::string::npos);
  h.advance(2900ms);
  h.frame(show);
  EXPECT_NE(h.drawn_text().find("save failed"), std::string::npos);
  h.advance(100ms);
  h.frame(show);
  EXPECT_TRUE(toasts.items().empty());
}

TEST(Toasts, ColoursFollowTheThemeInUse) {
  Harness h;
  Toasts toasts;
  h.frame([&](Gui& g) { toasts.push(g, ToastKind::Error, "failed"); });
  h.frame([&](Gui& g) {
    qn_app::theme::apply(g, qn_app::theme::ThemeChoice::Light, 1.0f);
    toasts.show(g);
  });
  // Under the light theme the light colours are present and the colour expected later under the
  // dark theme is absent, so stale colours would fail here.
  auto colours = drawn_colours(h);
  EXPECT_TRUE(colours.contains(IM_COL32(213, 73, 65, 255)));
  EXPECT_TRUE(colours.contains(IM_COL32(245, 247, 250, 255)));
  EXPECT_TRUE(colours.contains(IM_COL32(220, 220, 220, 255)));
  EXPECT_FALSE(colours.contains(IM_COL32(240, 107, 99, 255)));

  // Switching the theme recolours the shown toast in the next frame.
  h.frame([&](Gui& g) {
    qn_app::theme::apply(g, qn_app::theme::ThemeChoice::Dark, 1.0f);
    toasts.show(g);
  });
  colours = drawn_colours(h);
  EXPECT_TRUE(colours.contains(IM_COL32(240, 107, 99, 255)));
  EXPECT_TRUE(colours.contains(IM_COL32(34, 35, 39, 255)));
  EXPECT_TRUE(colours.contains(IM_COL32(58, 61, 68, 255)));
  EXPECT_FALSE(colours.contains(IM_COL32(213, 73, 65, 255)));
}

TEST(Toasts, ShowTheKindsGlyphBeforeTheMessage) {
  // The second option loads the program's fonts, so Chinese text and the icon glyphs read back
  // from the drawn output.
  Harness h(Harness::Options{{1280.0f, 800.0f}, true});
  Toasts toasts;
  h.frame([&](Gui& g) {
    toasts.push(g, ToastKind::Error, "复制失败");
    toasts.push(g, ToastKind::Success, "已保存");
  });
  h.frame([&](Gui& g) { toasts.show(g); });
  h.frame([&](Gui& g) { toasts.show(g); }); // after the atlas took the new characters
  const std::string drawn = h.drawn_text();
  // The glyph and the message are joined by a single space, matching what icon_label builds.
  const std::string error =
      std::string(qn_app::ui::ICON_GLYPHS[qn_app::ui::ToastError]) + " 复制失败";
  const std::string success =
      std::string(qn_app::ui::ICON_GLYPHS[qn_app::ui::ToastSuccess]) + " 已保存";
  EXPECT_NE(drawn.find(error), std::string::npos) << drawn;
  EXPECT_NE(drawn.find(success), std::string::npos) << drawn;
}

TEST(Toasts, SitInTheBottomRightCornerWrapAndLetThePointerThrough) {
  Harness h;
  h.set_window_size(1000.0f, 700.0f);
  Toasts toasts;
  int clicks = 0;
  auto page = [&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorPos(ImVec2(700, 640));
    if (ImGui::Button("Under the toast")) {
      ++clicks;
    }
    ImGui::End();
    toasts.show(g);
  };
  const std::string long_message(40, 'w');
  h.frame([&](Gui& g) {
    toasts.push(g, ToastKind::Info, long_message + " " + long_message + " " + long_message);
  });
  h.frame(page);

  ImGuiWindow* area = toast_area(h);
  ASSERT_NE(area, nullptr);
  // The area's right and bottom edges sit 16 pixels inside the 1000 by 700 window.
  EXPECT_FLOAT_EQ(area->Pos.x + area->Size.x, 1000.0f - 16.0f);
  EXPECT_FLOAT_EQ(area->Pos.y + area->Size.y, 700.0f - 16.0f);
  EXPECT_LE(area->Size.x, 360.0f);
  EXPECT_GT(area->Size.x, 300.0f);
  // Three 40-character words cannot fit within the at most 360-pixel width, so the message must
  // break onto several lines.
  EXPECT_NE(h.drawn_text().find('\n'), std::string::npos); // wrapped onto several lines

  const auto button = h.find("Under the toast");
  ASSERT_TRUE(button);
  // Both checks place the button's centre inside the toast area, so the click proves the area lets
  // the pointer through to the page below.
  ASSERT_GE(button->center_x(), area->Pos.x);
  ASSERT_GE(button->center_y(), area->Pos.y);
  EXPECT_TRUE(h.click("Under the toast", page));
  EXPECT_EQ(clicks, 1);
}

} // namespace
