// Text fields measured as drawn in the whole program, with its own fonts, at 900 by 600 and
// 1280 by 800, at 100 % and 130 %, in every language: every field shows its fill inside a frame
// that takes the accent while hovered or focused; the Diff page's right field is its whole
// column; the find bar keeps inside its pane; the History title keeps its least width.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "drawn_colours.hpp"
#include "theme/theme.hpp"
#include "ui/code_area.hpp"
#include "ui/find_bar.hpp"
#include "ui/history_table.hpp"
#include "ui/icons.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_platform/history.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::harness::Item;
using qn_app::theme::ThemeChoice;
using qn_i18n::Locale;
namespace theme = qn_app::theme;

struct Look {
  float width, height, zoom;
};
constexpr Look LOOKS[] = {{900, 600, 1.0f}, {900, 600, 1.3f}, {1280, 800, 1.0f}, {1280, 800, 1.3f}};

ImU32 u32(const ImVec4& c) {
  return ImGui::ColorConvertFloat4ToU32(c);
}

// The child window `name` drawn in the last frame (the framework names a child
// "<parent>/<name>_<id>").
ImGuiWindow* child_named(const Harness& h, std::string_view name) {
  for (ImGuiWindow* w : h.context()->Windows) {
    const std::string_view full(w->Name);
    const std::string_view last = full.substr(full.rfind('/') + 1);
    if (w->Active && last.starts_with(name) && last.substr(name.size()).starts_with('_')) {
      return w;
    }
  }
  return nullptr;
}

// The colours of the vertices the last frame drew on the window's outer edge (a child's
// background may go to its parent's draw list, its frame to its own).
std::set<ImU32> edge_colours(const Harness& h, const ImGuiWindow& w) {
  const ImRect r = w.Rect();
  const auto near = [](float a, float b) { return std::abs(a - b) <= 1.5f; };
  return drawn_colours(h, [&](const ImDrawVert& v) {
    const bool across = v.pos.x >= r.Min.x - 1.5f && v.pos.x <= r.Max.x + 1.5f;
    const bool along = v.pos.y >= r.Min.y - 1.5f && v.pos.y <= r.Max.y + 1.5f;
    return (across && (near(v.pos.y, r.Min.y) || near(v.pos.y, r.Max.y))) ||
           (along && (near(v.pos.x, r.Min.x) || near(v.pos.x, r.Max.x)));
  });
}

Item rect_of(const ImGuiWindow& w) {
  Item item;
  item.x0 = w.Pos.x;
  item.y0 = w.Pos.y;
  item.x1 = w.Pos.x + w.Size.x;
  item.y1 = w.Pos.y + w.Size.y;
  return item;
}

// ---- the frame of a field ----------------------------------------------------------------------

// A plain field in a window of its own: the fill and the grey frame at rest, the accent stroke
// while the pointer is on it and while it holds the keyboard, the grey again once a click
// elsewhere took the keyboard away; in both palettes.
TEST(FieldFrame, FillAndFrameAtRestAccentOnHoverAndFocus) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Harness h;
    h.frame([&](Gui& g) { theme::apply(g, dark ? ThemeChoice::Dark : ThemeChoice::Light, 1.0f); });
    const ImGuiStyle style = dark ? theme::dark_style() : theme::light_style();
    const ImU32 fill = u32(theme::text_edit_background(dark));
    const ImU32 grey = u32(style.Colors[ImGuiCol_Border]);
    const ImU32 accent = u32(style.Colors[ImGuiCol_SeparatorHovered]);
    const ImU32 focused = u32(style.Colors[ImGuiCol_SeparatorActive]);
    EXPECT_EQ(grey, dark ? IM_COL32(58, 61, 68, 255) : IM_COL32(220, 220, 220, 255));
    EXPECT_EQ(accent, dark ? IM_COL32(75, 135, 255, 255) : IM_COL32(0, 82, 217, 255));

    std::string text;
    qn_app::ui::TextAreaState area;
    const auto draw = [&](Gui& g) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 300));
      ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration);
      qn_app::editor::plain_text_area(g, "qn-field", text, area, ImVec2(300, 120), "hint");
      ImGui::End();
    };
    const auto field = [&] {
      const ImGuiWindow* w = child_named(h, "qn-field-scroll");
      EXPECT_NE(w, nullptr);
      return w;
    };
    // The pointer to (x, y), with a click there when asked, and the frames that show it.
    const auto pointer = [&](float x, float y, bool click) {
      h.move_mouse(x, y);
      if (click) {
        h.mouse_button(0, true);
        h.frame(draw);
        h.mouse_button(0, false);
      }
      h.frame(draw);
      h.frame(draw);
    };
    pointer(390, 290, false);
    // An empty field on a window of the same fill still shows its frame.
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(u32(style.Colors[ImGuiCol_WindowBg]), fill);
    EXPECT_TRUE(edge_colours(h, *field()).contains(fill));
    EXPECT_TRUE(edge_colours(h, *field()).contains(grey));
    EXPECT_FALSE(edge_colours(h, *field()).contains(accent));

    const Item box = rect_of(*field());
    pointer(box.center_x(), box.y1 - 10, false);
    EXPECT_TRUE(edge_colours(h, *field()).contains(accent));
    EXPECT_FALSE(edge_colours(h, *field()).contains(grey));

    // A click gives it the keyboard; the outline stays with the pointer gone.
    pointer(box.center_x(), box.y1 - 10, true);
    pointer(390, 290, false);
    EXPECT_TRUE(area.keyboard_focus);
    EXPECT_TRUE(edge_colours(h, *field()).contains(focused));
    EXPECT_FALSE(edge_colours(h, *field()).contains(grey));

    // A click elsewhere takes the keyboard away.
    pointer(390, 290, true);
    EXPECT_FALSE(area.keyboard_focus);
    EXPECT_TRUE(edge_colours(h, *field()).contains(grey));
    EXPECT_FALSE(edge_colours(h, *field()).contains(accent));
  }
}

// ---- the whole program -------------------------------------------------------------------------

class FieldFit : public AppFixture {
protected:
  FieldFit() : AppFixture(Harness::Options{.window_size = {900, 600}, .program_fonts = true}) {
    settle();
  }
  // The panels measure their contents in the frame before, and a new font needs a frame.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      frame();
    }
  }
  void look(const Look& l, Locale locale) {
    h.set_window_size(l.width, l.height);
    run([&](qn_app::App& a, Gui& g) {
      a.set_font_scale(l.zoom, g);
      a.set_locale(locale, g);
    });
    settle();
  }
  std::optional<Item> ending_with(std::string_view id) const {
    for (const Item& i : h.items()) {
      if (i.label.ends_with(id)) {
        return i;
      }
    }
    return std::nullopt;
  }
  void click_at(float x, float y) {
    h.move_mouse(x, y);
    frame();
    h.mouse_button(0, true);
    frame();
    h.mouse_button(0, false);
    frame();
  }
  qn_app::Tab& active() { return *app->tabs.active_tab(); }
};

std::string trace(const Look& l, Locale locale) {
  return fmt::format("{}x{} at {} in {}", l.width, l.height, l.zoom, locale.tag());
}

// Utilities and Diff in both palettes: each of their fields, empty, draws the text-edit fill
// inside the grey frame.
TEST_F(FieldFit, UtilitiesAndDiffFieldsShowFillAndFrameInBothThemes) {
  const char* utilities[] = {"qn-url-input-scroll",       "qn-url-output-scroll",
                             "qn-base64-input-scroll",    "qn-base64-output-scroll",
                             "qn-timestamp-input-scroll", "qn-timestamp-output-scroll"};
  for (const ThemeChoice choice : {ThemeChoice::Light, ThemeChoice::Dark}) {
    const bool dark = choice == ThemeChoice::Dark;
    SCOPED_TRACE(dark ? "dark" : "light");
    run([&](qn_app::App& a, Gui& g) { a.set_theme(choice, g); });
    const ImGuiStyle style = dark ? theme::dark_style() : theme::light_style();
    const ImU32 fill = u32(theme::text_edit_background(dark));
    const ImU32 grey = u32(style.Colors[ImGuiCol_Border]);
    h.set_window_size(1280, 800);
    app->open_tool(ToolKind::Utilities);
    settle();
    for (const char* name : utilities) {
      SCOPED_TRACE(name);
      const ImGuiWindow* w = child_named(h, name);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(edge_colours(h, *w).contains(fill));
      EXPECT_TRUE(edge_colours(h, *w).contains(grey));
    }
    app->open_tool(ToolKind::Diff);
    settle();
    const ImGuiWindow* right = child_named(h, "qn-diff-right-text-scroll");
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(edge_colours(h, *right).contains(fill));
    EXPECT_TRUE(edge_colours(h, *right).contains(grey));
  }
}

// The right field of the Diff page is its whole column below the label: a click in its lowest
// part and typing puts the text in it; it scrolls only once its text is taller than the column.
TEST_F(FieldFit, TheDiffRightFieldFillsItsColumnAndTakesClicksAnywhere) {
  app->open_tool(ToolKind::Diff);
  for (const Look& l : LOOKS) {
    for (Locale locale : qn_i18n::catalog::LOCALES) {
      SCOPED_TRACE(trace(l, locale));
      qn_app::pages::DiffPageState& diff = app->pages_of(active()).diff;
      diff.right_text.clear();
      look(l, locale);
      const ImGuiWindow* column = child_named(h, "qn-diff-right");
      const ImGuiWindow* field = child_named(h, "qn-diff-right-text-scroll");
      ASSERT_NE(column, nullptr);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->ParentWindow, column);
      EXPECT_NEAR(field->Pos.x, column->Pos.x, 0.5f);
      EXPECT_NEAR(field->Pos.x + field->Size.x, column->Pos.x + column->Size.x, 0.5f);
      EXPECT_NEAR(field->Pos.y + field->Size.y, column->Pos.y + column->Size.y, 1.0f);
      // Only the label (in the small style) stands above it.
      EXPECT_LT(field->Pos.y - column->Pos.y, 24.0f);
      EXPECT_FALSE(field->ScrollbarY);
      EXPECT_FALSE(column->ScrollbarY);

      click_at(field->Pos.x + field->Size.x * 0.5f, field->Pos.y + field->Size.y * 0.9f);
      h.type_text("[1, 2]");
      h.run_until_idle([&](Gui& g) { app->ui(g); });
      frame();
      EXPECT_EQ(diff.right_text, "[1, 2]");
      EXPECT_THAT(h.text_of(rect_of(*field)), testing::HasSubstr("[1, 2]"));
    }
  }
  // A text taller than the column scrolls.
  std::string tall;
  for (int i = 0; i < 200; ++i) {
    tall += std::to_string(i) + "\n";
  }
  app->pages_of(active()).diff.right_text = tall;
  settle();
  const ImGuiWindow* field = child_named(h, "qn-diff-right-text-scroll");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->ScrollbarY);
}

// The find and replace bar, open with matches, in the Parse page's input pane and the Diff
// page's left column: every control lies inside the pane, the close button ends the first row,
// and the switches and buttons show their whole labels.
TEST_F(FieldFit, TheFindBarKeepsInsideItsPane) {
  const std::pair<ToolKind, const char*> pages[] = {{ToolKind::Parse, "qn-input-pane"},
                                                    {ToolKind::Diff, "qn-diff-left"}};
  const char* controls[] = {"##qn-find-text",    "###qn-find-case",     "###qn-find-regex",
                            "###qn-find-close",  "###qn-find-previous", "###qn-find-next",
                            "##qn-replace-text", "###qn-replace-one",   "###qn-replace-all"};
  for (const auto& [tool, pane_name] : pages) {
    app->open_tool(tool);
    run([&](qn_app::App&, Gui& g) { active().set_content(R"(["a", "ab", "abc"])", g.now()); });
    qn_app::ui::EditorState& editor = app->pages_of(active()).editor;
    qn_app::editor::open_replace(editor);
    editor.search = "a";
    for (const Look& l : LOOKS) {
      for (Locale locale : qn_i18n::catalog::LOCALES) {
        SCOPED_TRACE(trace(l, locale) + " " + pane_name);
        look(l, locale);
        const ImGuiWindow* pane = child_named(h, pane_name);
        ASSERT_NE(pane, nullptr);
        const float left = pane->Pos.x;
        const float right = std::min(pane->Pos.x + pane->Size.x, l.width);
        for (const char* id : controls) {
          const auto item = ending_with(id);
          ASSERT_TRUE(item) << id;
          EXPECT_GE(item->x0, left - 0.5f) << id;
          EXPECT_LE(item->x1, right + 0.5f) << id;
        }
        const auto field = ending_with("##qn-find-text");
        const auto close = ending_with("###qn-find-close");
        EXPECT_NEAR(close->center_y(), field->center_y(), 1.0f);
        EXPECT_THAT(h.text_of(*close),
                    testing::HasSubstr(qn_app::ui::icon_text(qn_app::ui::Close)));
        for (const auto& [id, key] :
             {std::pair{"###qn-find-case", "desktop.editor.caseSensitive"},
              std::pair{"###qn-find-regex", "desktop.editor.regex"},
              std::pair{"###qn-replace-one", "desktop.editor.replaceOne"},
              std::pair{"###qn-replace-all", "desktop.editor.replaceAll"}}) {
          EXPECT_THAT(h.text_of(*ending_with(id)), testing::HasSubstr(app->i18n.tr(key))) << id;
        }
      }
    }
  }
}

// History: the title column keeps its 200 points while the tool, time and size columns give way;
// a record title that fits in them is drawn whole; Restore and Delete stay whole.
// What a table column draws, as the harness measures items.
Item cell_of(const ImGuiTableColumn& column) {
  Item cell;
  cell.x0 = column.ClipRect.Min.x;
  cell.x1 = column.ClipRect.Max.x;
  cell.y0 = column.ClipRect.Min.y;
  cell.y1 = column.ClipRect.Max.y;
  return cell;
}

TEST_F(FieldFit, TheHistoryTitleKeepsItsLeastWidth) {
  {
    auto store = qn_platform::HistoryStore::open_default();
    ASSERT_TRUE(store) << store.error().display();
    for (const char* tool : {"parse", "minify", "convert", "json5", "editor"}) {
      ASSERT_TRUE(store->insert(tool, "Format Converter", "[1]", 123456));
    }
  }
  app->open_tool(ToolKind::History);
  bool gave_way = false;
  for (const Look& l : LOOKS) {
    for (Locale locale : qn_i18n::catalog::LOCALES) {
      SCOPED_TRACE(trace(l, locale));
      look(l, locale);
      ImGuiTable* table = h.context()->Tables.GetByIndex(0);
      ASSERT_NE(table, nullptr);
      const ImGuiTableColumn& title = table->Columns[1];
      EXPECT_GE(title.WidthGiven, qn_app::ui::HISTORY_TITLE_MIN_WIDTH);
      const std::string titles = h.text_of(cell_of(title));
      EXPECT_THAT(titles, testing::HasSubstr("Format Converter"));
      EXPECT_THAT(titles, testing::Not(testing::HasSubstr("…")));
      const float right = table->InnerWindow->InnerClipRect.Max.x;
      const std::string delete_label =
          qn_app::ui::icon_label(qn_app::ui::Delete, app->i18n.tr("actions.delete"));
      for (const Item& d : items_labelled(h, delete_label)) {
        EXPECT_LE(d.x1, right + 0.5f);
        EXPECT_THAT(h.text_of(d), testing::HasSubstr(app->i18n.tr("actions.delete")));
      }
      const ImGuiTableColumn& tool = table->Columns[0];
      if (tool.WidthGiven + 0.5f < app->history_page.measured.widest.tool) {
        // A tool name that lost room ends with the mark, never mid-word against the title.
        gave_way = true;
        EXPECT_THAT(h.text_of(cell_of(tool)), testing::HasSubstr("…"));
      }
    }
  }
  // English at 130 % in the smallest window: the long tool names are what gave way.
  EXPECT_TRUE(gave_way);
}

} // namespace
