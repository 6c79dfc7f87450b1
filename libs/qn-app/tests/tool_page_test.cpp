// The shared tool page drawn headless: the pane split, the action bar per tool and the requests
// it records, the view switch, the result pane's summary line and Text view, and the copy-path
// toasts (the convert panel: convert_panel_test.cpp).

#include "alloc_failure.hpp"
#include "app_jobs_test.hpp"
#include "area_text.hpp"
#include "drawn_colours.hpp"
#include "model/converter_options.hpp"
#include "pages/convert_panel.hpp"
#include "pages/tool_page.hpp"
#include "runtime/harness.hpp"
#include "theme/theme.hpp"
#include "tool_page_fixture.hpp"
#include "ui/display_text.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <functional>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_i18n/catalog.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tool_page_testing;

TEST(PaneWidth, HalvesTheSpaceLeftBesideTheGapButNeverBelowEighty) {
  const struct {
    float available;
    float pane;
  } cases[] = {{400, 194}, {100, 80}, {12, 80}, {0, 80}, {172, 80}, {174, 81}, {1012, 500}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(pages::pane_width(c.available), c.pane) << c.available;
  }
}

TEST_F(ToolPageTest, TwoPanesSplitTheRegionAndOverflowItWhenItIsNarrow) {
  open(ToolKind::Parse, R"({"a": 1})");
  for (float region : {400.0f, 100.0f}) {
    h.frame([&](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
      // A borderless child has no padding: the panes get exactly `region` points.
      ImGui::BeginChild("host", ImVec2(region, 300));
      pages::two_pane({g, tab(), store.of(tab()), catalog, toasts, clipboard});
      ImGui::EndChild();
      ImGui::End();
    });
    ImGuiWindow* host = window_named(h, "/host_");
    ImGuiWindow* input = window_named(h, "qn-input-pane");
    ImGuiWindow* result = window_named(h, "qn-result-pane");
    ASSERT_TRUE(host && input && result);
    const float pane = region == 400 ? 194 : 80;
    EXPECT_FLOAT_EQ(input->Size.x, pane);
    EXPECT_FLOAT_EQ(result->Size.x, pane);
    EXPECT_FLOAT_EQ(input->Size.y, 300);
    EXPECT_FLOAT_EQ(input->Pos.x, host->Pos.x);
    EXPECT_FLOAT_EQ(result->Pos.x, host->Pos.x + pane + pages::PANE_GAP);
    const float host_right = host->Pos.x + region;
    if (region == 400) {
      EXPECT_FLOAT_EQ(result->Pos.x + result->Size.x, host_right);
    } else {
      EXPECT_GT(result->Pos.x + result->Size.x, host_right);
    }
  }
}

TEST_F(ToolPageTest, EachToolShowsItsActionButtonsRightAlignedInOrder) {
  const std::string format = button(ui::Format, "Format");
  const std::string convert = button(ui::Convert, "Convert");
  const std::string minify = button(ui::Minify, "Minify");
  const std::string copy = button(ui::Copy, "Copy result");
  const struct {
    ToolKind tool;
    std::vector<std::string> row; // left to right
  } cases[] = {
      {ToolKind::Parse, {format, minify, copy}},
      {ToolKind::Minify, {format, minify, copy}},
      {ToolKind::Editor, {format, minify, copy}},
      {ToolKind::Json5, {format, convert, minify, copy}},
      {ToolKind::Convert, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool.stored_id());
    open(c.tool, "[1]");
    frame();
    std::vector<qn_app::harness::Item> found;
    for (const std::string& label : {format, convert, minify, copy}) {
      auto item = h.find(label);
      if (item && item->label.ends_with("###qn-convert-run")) {
        item.reset(); // the convert panel's own button, not the bar's
      }
      const bool expected = std::find(c.row.begin(), c.row.end(), label) != c.row.end();
      EXPECT_EQ(item.has_value(), expected) << label;
      if (item && expected) {
        found.push_back(*item);
      }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
    ASSERT_EQ(found.size(), c.row.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].label, c.row[i]);
      if (i > 0) {
        EXPECT_GT(found[i].x0, found[i - 1].x1); // no overlap
        EXPECT_FLOAT_EQ(found[i].y0, found[0].y0);
      }
    }
    if (!found.empty()) {
      // The last button ends at the right edge of the page's content.
      in_context(h, [&] {
        EXPECT_NEAR(found.back().x1, width - ImGui::GetStyle().WindowPadding.x, 1.0f);
      });
    }
    // The view buttons come with the action bar; Convert has neither.
    EXPECT_EQ(h.find(button(ui::ViewTree, "Tree")).has_value(), c.tool != ToolKind::Convert);
  }
}

TEST_F(ToolPageTest, AClickOnAnActionButtonIsRecordedOnceAndNothingElse) {
  using R = pages::ToolPageRequests;
  const struct {
    std::string label;
    bool R::*flag;
  } cases[] = {
      {button(ui::Format, "Format"), &R::format},
      {button(ui::Convert, "Convert"), &R::json5},
      {button(ui::Minify, "Minify"), &R::minify},
      {button(ui::Copy, "Copy result"), &R::copy_result},
  };
  open(ToolKind::Json5, "{a: 1}");
  frame();
  for (const auto& c : cases) {
    asked.clear();
    ASSERT_TRUE(click(c.label)) << c.label;
    ASSERT_EQ(asked.size(), 1u) << c.label;
    R expected;
    expected.*c.flag = true;
    EXPECT_EQ(asked[0].format, expected.format);
    EXPECT_EQ(asked[0].json5, expected.json5);
    EXPECT_EQ(asked[0].minify, expected.minify);
    EXPECT_EQ(asked[0].copy_result, expected.copy_result);
    EXPECT_FALSE(asked[0].convert);
  }
  // The page itself starts nothing: the tab is as it was.
  EXPECT_EQ(tab().status.kind, qn_app::TabStatusKind::Pending);
}

TEST_F(ToolPageTest, TheViewSwitchSetsTheViewAndKeepsTheCurrentOne) {
  open(ToolKind::Parse, "[1]");
  frame();
  const std::string text = button(ui::ViewText, "Text");
  const std::string tree = button(ui::ViewTree, "Tree");
  const std::string table = button(ui::ViewTable, "Table");
  const struct {
    std::string label;
    ResultView view;
  } steps[] = {{tree, ResultView::Tree},
               {tree, ResultView::Tree},
               {table, ResultView::Table},
               {text, ResultView::Text},
               {text, ResultView::Text}};
  for (const auto& s : steps) {
    ASSERT_TRUE(click(s.label));
    EXPECT_EQ(tab().result_view, s.view) << s.label;
  }
  EXPECT_TRUE(asked.empty());
}

// The selected view's label stands on the strong blue selection fill: it is drawn in the
// selection's text colour in both themes, the other labels in the theme's text colour.
TEST_F(ToolPageTest, TheSelectedViewLabelIsDrawnInTheSelectionTextColour) {
  open(ToolKind::Parse, "[1]");
  const struct {
    qn_app::theme::ThemeChoice choice;
    ImU32 text;
  } themes[] = {{qn_app::theme::ThemeChoice::Light, IM_COL32(31, 35, 41, 255)},
                {qn_app::theme::ThemeChoice::Dark, IM_COL32(231, 233, 236, 255)}};
  // The colours of the vertices inside an item, without its frame's fill.
  auto label_colours = [&](const std::string& label, ImU32 fill) {
    const auto item = h.find(label);
    std::set<ImU32> out;
    EXPECT_TRUE(item) << label;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    for (int l = 0; item && l < ImGui::GetDrawData()->CmdListsCount; ++l) {
      for (const ImDrawVert& v : ImGui::GetDrawData()->CmdLists[l]->VtxBuffer) {
        if (v.pos.x > item->x0 && v.pos.x < item->x1 && v.pos.y > item->y0 && v.pos.y < item->y1 &&
            v.col != fill) {
          out.insert(v.col);
        }
      }
    }
    ImGui::SetCurrentContext(previous);
    return out;
  };
  const std::string text = button(ui::ViewText, "Text");
  const std::string tree = button(ui::ViewTree, "Tree");
  for (const auto& t : themes) {
    h.frame([&](Gui& g) { qn_app::theme::apply(g, t.choice, 1.0f); });
    tab().result_view = ResultView::Tree;
    frame();
    frame();
    const ImU32 fill = ImGui::ColorConvertFloat4ToU32((t.choice == qn_app::theme::ThemeChoice::Dark
                                                           ? qn_app::theme::dark_style()
                                                           : qn_app::theme::light_style())
                                                          .Colors[ImGuiCol_Header]);
    EXPECT_EQ(label_colours(tree, fill), (std::set<ImU32>{qn_app::theme::SELECTED_TEXT}));
    EXPECT_EQ(label_colours(text, fill), (std::set<ImU32>{t.text}));
  }
}

TEST(SummaryText, SizesWithUnitsAndTheRateWithOneDecimal) {
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  catalog.locale = qn_i18n::Locale::EnUs;
  const struct {
    qn_app::ByteSummary summary;
    std::string text;
  } cases[] = {
      {{100, 75, 25.0}, "Source 100.00 B · Result 75.00 B · Compression 25.0%"},
      {{3, 2, 33.33}, "Source 3.00 B · Result 2.00 B · Compression 33.3%"},
      {{100, 150, -50.0}, "Source 100.00 B · Result 150.00 B · Compression -50.0%"},
      {{0, 0, 0.0}, "Source 0.00 B · Result 0.00 B · Compression 0.0%"},
      {{2048, 1536, 25.0}, "Source 2.00 KB · Result 1.50 KB · Compression 25.0%"},
      {{1'048'576, 1, 100.0}, "Source 1.00 MB · Result 1.00 B · Compression 100.0%"},
      // Above the largest signed size the text shows that size instead of a negative one.
      {{~0ull, 0, 100.0}, "Source 8796093022208.00 MB · Result 0.00 B · Compression 100.0%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pages::summary_text(catalog, c.summary), c.text);
  }
}

TEST_F(ToolPageTest, TheSummaryLineShowsInEveryViewExactlyWhenASummaryIsThere) {
  open(ToolKind::Minify, R"({"a": [1, 2]})");
  tab().store_output(R"({"a":[1,2]})");
  for (const bool with_summary : {true, false}) {
    tab().summary.reset();
    if (with_summary) {
      tab().summary = qn_app::ByteSummary{3, 2, 33.33};
    }
    for (const ResultView view : {ResultView::Text, ResultView::Tree, ResultView::Table}) {
      tab().result_view = view;
      frame();
      const bool shown = result_text().find("Compression 33.3%") != std::string::npos;
      EXPECT_EQ(shown, with_summary) << static_cast<int>(view) << "\n" << result_text();
    }
  }
}

TEST_F(ToolPageTest, TheTextViewShowsTheOutputAndADimDashWithoutScrollAreaWhenEmpty) {
  open(ToolKind::Parse, R"({"a": 1})");
  frame();
  ImGuiWindow* pane = window_named(h, "qn-result-pane");
  ASSERT_TRUE(pane);
  const auto scroll_areas = [&] {
    int n = 0;
    for (ImGuiWindow* w : h.context()->Windows) {
      n += w->Active && w->ParentWindow == pane ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(result_text(), "—");
  EXPECT_EQ(scroll_areas(), 0);

  tab().store_output("{\n  \"a\": 1\n}");
  frame();
  EXPECT_EQ(scroll_areas(), 1);
  EXPECT_EQ(result_text(), "{\n\"a\": 1\n}");
  // A new result of the same length lands without a new revision: its own lines are shown.
  tab().store_output("[\n  \"bb\", 2\n]");
  frame();
  EXPECT_EQ(result_text(), "[\n\"bb\", 2\n]");
  // A new text of the tab clears the output.
  tab().set_content("[2]", h.now());
  frame();
  EXPECT_EQ(result_text(), "—");
}

// An output of an older text (kept after an edit, or after the current text's job failed) is
// drawn dimmed and without the summary that described it; a result of the current text is not.
TEST_F(ToolPageTest, AnOutputOfAnOlderTextIsDimmedAndLosesItsSummary) {
  const std::string output = "[\n  1,\n  2,\n  3\n]";
  open(ToolKind::Parse, "[1, 2, 3]");
  tab().store_output(output);
  tab().summary = qn_app::ByteSummary{9, 19, -111.11};
  ImU32 normal = 0, dimmed = 0;
  float line = 0;
  in_context(h, [&] {
    normal = ImGui::GetColorU32(ImGuiCol_Text);
    dimmed = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    line = ImGui::GetFontSize();
  });
  // The colours of the output's glyphs, below where the summary line would be.
  auto output_colours = [&] {
    const ImGuiWindow* pane = window_named(h, "qn-result-pane");
    EXPECT_TRUE(pane);
    const float top = pane != nullptr ? pane->Pos.y + 2 * line : 0;
    const float left = pane != nullptr ? pane->Pos.x : 0;
    return drawn_colours(h, [&](const ImDrawVert& v) { return v.pos.x > left && v.pos.y > top; });
  };
  const struct {
    const char* state;
    std::function<void()> make;
    bool current;
  } cases[] = {
      {"made from the text", [] {}, true},
      {"the text edited since", [&] { tab().mark_edited(h.now()); }, false},
      {"a new result of the text", [&] { tab().store_output(output); }, true},
      // Another job of the same text failed: what the earlier one made no longer stands.
      {"a later job failed",
       [&] { tab().apply_failure({qn_convert::ConvertError::unsupported("array")}, {}); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    c.make();
    frame();
    frame();
    EXPECT_EQ(result_text().find("Compression") != std::string::npos, c.current) << result_text();
    EXPECT_NE(result_text().find("3\n]"), std::string::npos) << result_text();
    const auto colours = output_colours();
    EXPECT_EQ(colours.contains(normal), c.current);
    EXPECT_EQ(colours.contains(dimmed), !c.current);
  }
}

TEST_F(ToolPageTest, TheOutputUsesItsOwnLineStartsNotTheInputEditors) {
  // Input and output of the same length: line starts taken from the input would cut the
  // output's lines in the wrong places.
  open(ToolKind::Parse, "[1,\n2,3]");
  tab().store_output("[1,2,\n3]");
  frame();
  frame();
  EXPECT_EQ(result_text(), "[1,2,\n3]");
}

TEST_F(ToolPageTest, ALongOutputIsIndexedOverFramesThatAskForTheNext) {
  open(ToolKind::Parse, "[1]");
  std::string output = "[\n\"first\",\n";
  output.append(pages::OUTPUT_SCAN_BYTES_PER_FRAME + 1000, ' ');
  output += "\n\"last\"\n]";
  tab().store_output(output);
  frame();
  EXPECT_TRUE(h.repaint_request().immediate);
  EXPECT_EQ(result_text().find("first"), std::string::npos);
  frame();
  EXPECT_NE(result_text().find("\"first\","), std::string::npos) << result_text();
  const qn_app::LineIndex& lines = store.of(tab()).output_lines;
  EXPECT_TRUE(lines.built());
  EXPECT_EQ(lines.text_len(), output.size());
}

TEST(LineIndexByParts, GivesTheSameStartsAndWidestLineAsOneScan) {
  const std::string texts[] = {
      "",
      "\n",
      "a",
      "a\nb",
      "a\r\nbb\r\n",
      "中文\r\n\r\n😀😀😀 end",
      "x\r\r\r",
      std::string(5000, 'q') + "\r\n" + std::string(10, 'z'),
      "ab\nc" + std::string(30, '\r') + "\nzz",
      "\xFF\xFE\x80\nok",
  };
  for (const std::string& text : texts) {
    qn_app::LineIndex whole;
    const std::vector<std::uint64_t> starts = whole.starts(text);
    const std::uint64_t widest = whole.max_line_chars(text);
    for (const std::uint64_t budget : {1ull, 2ull, 3ull, 7ull, 64ull, 1ull << 30}) {
      qn_app::LineIndex parts;
      int calls = 0;
      while (!parts.build_within(text, 7, budget)) {
        ASSERT_LT(++calls, 100000);
      }
      EXPECT_EQ(parts.starts(text, 7), starts) << text.size() << " by " << budget;
      EXPECT_EQ(parts.max_line_chars(text), widest) << text.size() << " by " << budget;
      // Built: a further call or a lookup of the same version scans nothing anew.
      EXPECT_TRUE(parts.build_within(text, 7, 1));
    }
  }
  // Another version, or another text, starts over.
  qn_app::LineIndex index;
  while (!index.build_within("a\nb", 1, 1)) {
  }
  EXPECT_FALSE(index.build_within("a\nb", 2, 1));
  EXPECT_FALSE(index.build_within("xyz\n", 2, 1));
  while (!index.build_within("xyz\n", 2, 1)) {
  }
  EXPECT_EQ(index.starts("xyz\n", 2), (std::vector<std::uint64_t>{0, 4}));
}

TEST_F(ToolPageTest, AConvertTabAlwaysShowsItsOutputAsText) {
  open(ToolKind::Convert, R"({"a": 1})");
  tab().result_view = ResultView::Tree;
  tab().store_output("a: 1\n");
  frame();
  EXPECT_EQ(result_text(), "a: 1");
  EXPECT_FALSE(h.find(button(ui::ViewText, "Text")));
  EXPECT_FALSE(h.find(button(ui::Format, "Format")));
}

TEST_F(ToolPageTest, TitlesAreDrawnAsWrittenAndTheToolDescriptionBesideThem) {
  open(ToolKind::Parse, "", "a##b %s %d");
  frame();
  const std::string drawn = h.drawn_text();
  EXPECT_NE(drawn.find("a##b %s %d"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("Validate and format JSON"), std::string::npos) << drawn;
  open(ToolKind::Convert, "", "c##d");
  frame();
  EXPECT_NE(h.drawn_text().find("c##d"), std::string::npos);
}

// ---- copying a tree path ------------------------------------------------------------------

TEST_F(ToolPageTest, CopyingATreePathSaysSoOrThatItFailed) {
  const std::string long_path = "$." + std::string(5000, 'k');
  // The clipboard keeps a copy: of a path of 2 MiB, while memory is short, it cannot.
  const std::string huge_path = "$." + std::string(2u << 20, 'k');
  constexpr std::size_t SHORT_OF_MEMORY = std::size_t{1} << 20;
  const struct {
    std::string path;
    bool fail;
    std::size_t fail_allocations_from; // 0: memory to spare
    ui::ToastKind kind;
    std::string message;
  } cases[] = {
      {"$.a[0].b", false, 0, ui::ToastKind::Success, "Copied path $.a[0].b"},
      {long_path, false, 0, ui::ToastKind::Success, "Copied path " + ui::shown_text(long_path)},
      {"$.a", true, 0, ui::ToastKind::Error,
       "Copy failed; please select and copy the text manually"},
      {huge_path, true, SHORT_OF_MEMORY, ui::ToastKind::Error,
       "Out of memory; the task could not be completed"},
  };
  for (const auto& c : cases) {
    clipboard = {};
    if (c.fail && c.fail_allocations_from == 0) {
      clipboard.fail_with(
          qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Unknown, "secret"});
    }
    toasts = {};
    h.frame([&](Gui& g) {
      const alloc_failure::FailAllocations out_of_memory(c.fail_allocations_from);
      pages::copy_tree_path(g, clipboard, catalog, toasts, c.path);
    });
    ASSERT_EQ(toasts.items().size(), 1u);
    EXPECT_EQ(toasts.items().back().kind, c.kind);
    EXPECT_EQ(toasts.items().back().message, c.message);
    EXPECT_EQ(clipboard.text(), c.fail ? "" : c.path); // the whole path is copied
  }
}

TEST(ShownText, CutsLongTextsAtACharacterWithAnEllipsis) {
  const std::string cjk_1001 = [] {
    std::string s;
    for (int i = 0; i < 1001; ++i) {
      s += "中";
    }
    return s;
  }();
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {std::string(1000, 'a'), std::string(1000, 'a')},
      {std::string(1001, 'a'), std::string(1000, 'a') + "…"},
      // 1000 characters of three bytes each are not cut by their 3000 bytes.
      {cjk_1001.substr(0, 3000), cjk_1001.substr(0, 3000)},
      {cjk_1001, cjk_1001.substr(0, 3000) + "…"},
      // Ill-formed bytes count one each and are kept as they are.
      {std::string(999, 'a') + "\xFF\xFE", std::string(999, 'a') + "\xFF…"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::shown_text(c.text), c.shown) << c.text.size();
  }
  EXPECT_EQ(ui::shown_text("abcdef", 3), "abc…");
}

TEST(OutputVersion, MovesWithEveryStoredOutputAndNewText) {
  qn_app::Tab tab;
  const auto v0 = tab.output_version;
  tab.store_output("a");
  const auto v1 = tab.output_version;
  tab.store_output("a"); // the same text again still counts
  const auto v2 = tab.output_version;
  tab.set_content("x", {});
  const auto v3 = tab.output_version;
  EXPECT_LT(v0, v1);
  EXPECT_LT(v1, v2);
  EXPECT_LT(v2, v3);
  EXPECT_TRUE(tab.output.empty());
}

} // namespace
