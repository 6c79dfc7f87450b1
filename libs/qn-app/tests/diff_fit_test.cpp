// The Diff page's list and detail measured as drawn, with the program's own fonts, in the
// smallest window (900 by 600) at the largest zoom, in every language: a difference whose path
// and values are wider than the pane shows them cut with "…" at the pane's edge, never cut
// through a glyph by the edge.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "shell/layout.hpp"

#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::harness::Item;
using qn_i18n::Locale;
using testing::EndsWith;
using testing::StartsWith;

constexpr float WIDTH = 900.0f;
constexpr float HEIGHT = 600.0f;
constexpr float ZOOM = 1.3f;

// The active child window whose name holds `part` ("<parent>/<id>_<hash>"), when drawn.
const ImGuiWindow* child_named(const Harness& h, std::string_view part) {
  ImGui::SetCurrentContext(h.context());
  for (const ImGuiWindow* w : h.context()->Windows) {
    if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) {
      return w;
    }
  }
  return nullptr;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) {
      out.push_back(text.substr(at, end - at));
    }
    at = end + 1;
  }
  return out;
}

class DiffFit : public AppFixture {
protected:
  DiffFit() : AppFixture(Harness::Options{.window_size = {WIDTH, HEIGHT}, .program_fonts = true}) {
    run([](qn_app::App& a, Gui&) { a.open_tool(ToolKind::Diff); });
  }
  void look(Locale locale) {
    run([&](qn_app::App& a, Gui& g) {
      a.set_font_scale(ZOOM, g);
      a.set_locale(locale, g);
    });
    for (int i = 0; i < 4; ++i) {
      frame();
    }
  }
  // As after Compare: one Changed difference at a long path, its values wide.
  void compare_long_difference() {
    const std::string key =
        "customer_orders_export_" + std::string(60, 'k') + "_数据_" + std::string(40, 'z');
    const std::string before(100, 'b');
    const std::string after = "中文的值" + std::string(90, 'a');
    qn_app::Tab& t = *app->tabs.active_tab();
    t.set_content(R"({"orders": {")" + key + R"(": ")" + before + R"("}})", h.now());
    qn_app::pages::DiffPageState& page = app->pages_of(t).diff;
    page.right_text = R"({"orders": {")" + key + R"(": ")" + after + R"("}})";
    ASSERT_EQ(page.run(t.input.view()), qn_app::pages::DiffPageState::Outcome::Done);
    ASSERT_EQ(page.entries.size(), 1u);
    path = page.entries[0].path;
  }
  std::string path;
};

TEST_F(DiffFit, ALongPathAndWideValuesEndWithTheMarkInsideThePane) {
  compare_long_difference();
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    SCOPED_TRACE(std::string(locale.tag()));
    look(locale);
    const ImGuiWindow* central = shown_window(h, qn_app::shell::CENTRAL_ID);
    const ImGuiWindow* list = child_named(h, "/qn-diff-list_");
    const ImGuiWindow* columns = child_named(h, "/qn-diff-columns_");
    ASSERT_TRUE(central != nullptr && list != nullptr && columns != nullptr);

    // The list's row: the kind, the dot and the head of the path, then the mark.
    const std::vector<std::string> rows = lines_of(text_within(h, *list));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_THAT(rows[0], StartsWith(app->i18n.tr("desktop.diff.changed") + " · orders."));
    EXPECT_THAT(rows[0], EndsWith("…"));
    EXPECT_EQ(clipped_within(h, *list), "");

    // The detail between the list and the columns: the path line and both previews, each on a
    // line of its own and each cut with the mark.
    Item detail = area_of(*central);
    detail.y0 = list->Pos.y + list->Size.y;
    detail.y1 = columns->Pos.y;
    const std::vector<std::string> lines = lines_of(h.text_of(detail));
    ASSERT_EQ(lines.size(), 3u) << h.text_of(detail);
    const std::string path_line = app->i18n.tr("desktop.diff.path", {{"path", path}});
    const std::string path_head = path_line.substr(0, path_line.find("orders.") + 7);
    EXPECT_THAT(lines[0], StartsWith(path_head));
    EXPECT_THAT(lines[0], EndsWith("…"));
    EXPECT_THAT(lines[1], StartsWith("- \"bbbb"));
    EXPECT_THAT(lines[1], EndsWith("…"));
    EXPECT_THAT(lines[2], StartsWith("+ \"中文的值aaaa"));
    EXPECT_THAT(lines[2], EndsWith("…"));
    EXPECT_EQ(h.clipped_text_of(detail), "");
  }
}

// A difference that fits keeps its texts whole, without the mark.
TEST_F(DiffFit, ShortTextsStayWhole) {
  qn_app::Tab& t = *app->tabs.active_tab();
  t.set_content(R"({"a": 1})", h.now());
  qn_app::pages::DiffPageState& page = app->pages_of(t).diff;
  page.right_text = R"({"a": 2})";
  ASSERT_EQ(page.run(t.input.view()), qn_app::pages::DiffPageState::Outcome::Done);
  look(Locale::EnUs);
  const ImGuiWindow* list = child_named(h, "/qn-diff-list_");
  const ImGuiWindow* columns = child_named(h, "/qn-diff-columns_");
  ASSERT_TRUE(list != nullptr && columns != nullptr);
  EXPECT_EQ(text_within(h, *list), app->i18n.tr("desktop.diff.changed") + " · a");
  Item detail = area_of(*shown_window(h, qn_app::shell::CENTRAL_ID));
  detail.y0 = list->Pos.y + list->Size.y;
  detail.y1 = columns->Pos.y;
  const std::string text = h.text_of(detail);
  EXPECT_THAT(text, StartsWith(app->i18n.tr("desktop.diff.path", {{"path", "a"}})));
  EXPECT_THAT(text, testing::HasSubstr("- 1"));
  EXPECT_THAT(text, EndsWith("+ 2"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("…")));
}

} // namespace
