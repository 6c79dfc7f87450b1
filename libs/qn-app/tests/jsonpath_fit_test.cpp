// The JSONPath page's query row measured as drawn, with the program's own fonts: at 900 and 1280
// points, 100 % and 130 %, in every language, the count of matches stands whole inside the
// window beside Run, and nothing on the row is cut by the window's edge; the query field gives
// way first.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "pages/jsonpath_page.hpp"
#include "shell/layout.hpp"
#include "ui/icons.hpp"

#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::harness::Item;
using qn_i18n::Locale;

// How far anything drawn between y0 and y1 reaches past the right edge of the rectangle it is
// clipped to (0 when nothing does): a glyph cut in the middle reaches past it.
float overflow_in_band(ImGuiContext* context, float y0, float y1) {
  float worst = 0.0f;
  for (ImGuiWindow* window : context->Windows) {
    if (!window->Active || window->DrawList == nullptr) {
      continue;
    }
    const ImDrawList& list = *window->DrawList;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
        const ImDrawVert& v =
            list.VtxBuffer[static_cast<int>(list.IdxBuffer[static_cast<int>(i)] + cmd.VtxOffset)];
        if (v.pos.y > y0 && v.pos.y < y1) {
          worst = std::max(worst, v.pos.x - cmd.ClipRect.z);
        }
      }
    }
  }
  return worst;
}

class JsonPathFit : public AppFixture {
protected:
  JsonPathFit() : AppFixture(Harness::Options{.window_size = {900, 600}, .program_fonts = true}) {
    run([](qn_app::App& a, Gui&) { a.open_tool(ToolKind::JsonPath); });
    settle();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      frame();
    }
  }
  void look(float width, float zoom, Locale locale) {
    h.set_window_size(width, 600);
    run([&](qn_app::App& a, Gui& g) {
      a.set_font_scale(zoom, g);
      a.set_locale(locale, g);
    });
    settle();
  }
  qn_app::pages::JsonPathPageState& page() {
    return app->pages_of(*app->tabs.active_tab()).jsonpath;
  }
};

TEST_F(JsonPathFit, TheCountStandsWholeInsideTheWindowAndTheFieldGivesWayFirst) {
  // As after a run with six-digit many matches.
  page().query = "$..*";
  page().results.assign(123456, "1");
  page().ran = true;
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    for (float width : {900.0f, 1280.0f}) {
      for (float zoom : {1.0f, 1.3f}) {
        SCOPED_TRACE(testing::Message() << locale.tag() << " width " << width << " zoom " << zoom);
        look(width, zoom, locale);
        const ImGuiWindow* central = shown_window(h, qn_app::shell::CENTRAL_ID);
        ASSERT_NE(central, nullptr);
        const auto run =
            h.find(qn_app::ui::icon_label(qn_app::ui::Run, app->i18n.tr("actions.execute")));
        const auto field = h.find("##qn-jsonpath-query");
        ASSERT_TRUE(run && field);
        // Right of Run on its row: the whole count, inside the window.
        Item beyond = *run;
        beyond.x0 = run->x1;
        beyond.x1 = width;
        beyond.y0 = run->y0 - 8.0f;
        beyond.y1 = run->y1 + 8.0f;
        EXPECT_EQ(h.text_of(beyond), app->i18n.tr("desktop.jsonpath.count", {{"count", "123456"}}));
        EXPECT_LE(run->x1, central->Pos.x + central->Size.x);
        // Nothing on the row (the separator under it spans the window by design) reaches past
        // the edge it is clipped to.
        EXPECT_LE(overflow_in_band(h.context(), run->y0, run->y1), 1.0f);
        // The field keeps its full width while there is room, and never shrinks below its
        // least width at these sizes.
        const float field_width = field->x1 - field->x0;
        EXPECT_GE(field_width, qn_app::pages::JSONPATH_QUERY_MIN_WIDTH - 0.5f);
        if (width == 1280.0f && zoom == 1.0f) {
          EXPECT_EQ(field_width, qn_app::pages::JSONPATH_QUERY_WIDTH);
        }
      }
    }
  }
}

TEST(JsonPathRowFit, TheFieldGivesWayFirstThenTheTitle) {
  using qn_app::pages::fit_jsonpath_row;
  using qn_app::pages::JSONPATH_QUERY_MIN_WIDTH;
  using qn_app::pages::JSONPATH_QUERY_WIDTH;
  const struct {
    float available, title, fixed;
    float want_title, want_field;
  } cases[] = {
      // Room for all: the field at its full width.
      {1000, 200, 300, 200, JSONPATH_QUERY_WIDTH},
      // Less room: the field shrinks, the title stays whole.
      {700, 200, 300, 200, 200},
      {620, 200, 300, 200, JSONPATH_QUERY_MIN_WIDTH},
      // Then the title gives way.
      {550, 200, 300, 130, JSONPATH_QUERY_MIN_WIDTH},
      {420, 200, 300, 0, JSONPATH_QUERY_MIN_WIDTH},
      // Then the field again; what keeps its width is never squeezed.
      {380, 200, 300, 0, 80},
      {200, 200, 300, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    const auto fit = fit_jsonpath_row(c.available, c.title, c.fixed);
    EXPECT_FLOAT_EQ(fit.title, c.want_title);
    EXPECT_FLOAT_EQ(fit.field, c.want_field);
  }
}

} // namespace
