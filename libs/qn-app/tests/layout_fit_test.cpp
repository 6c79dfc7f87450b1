// The window's pieces measured at the smallest size the program allows (900 by 600) and at the
// largest zoom, in every language, with the program's own fonts: nothing falls off the right
// edge, floating windows open apart and inside the window, and texts that do not fit are cut
// with "…" so that what follows them keeps its place.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "json_text.hpp"
#include "shell/layout.hpp"
#include "shell/windows.hpp"
#include "theme/fonts.hpp"
#include "ui/command_bar.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_convert/convert.hpp>
#include <qn_platform/history.hpp>

namespace {

using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::harness::Item;
using qn_i18n::Locale;
using testing::HasSubstr;
using testing::Not;
namespace shell = qn_app::shell;

constexpr float MIN_WIDTH = 900.0f;
constexpr float MIN_HEIGHT = 600.0f;
constexpr float LARGEST_ZOOM = 1.3f;

constexpr const char* RECENT_COMBO = "##qn-recent-files";

// The command bar's items from left to right on the screen, by the end of their label.
const std::vector<std::string> BAR_IDS = {
    "###qn-theme-button", "###qn-language-button", "###qn-cmd-open",
    "###qn-cmd-save",     "###qn-cmd-save-as",     RECENT_COMBO,
    "###qn-cmd-settings", "###qn-cmd-about",       "###qn-cmd-shortcuts"};

std::string locale_name(Locale locale) {
  return std::string(locale.tag());
}

class LayoutFit : public AppFixture {
protected:
  LayoutFit()
      : AppFixture(
            Harness::Options{.window_size = {MIN_WIDTH, MIN_HEIGHT}, .program_fonts = true}) {
    settle();
  }
  // The panels measure their contents in the frame before, and a new font needs a frame.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      frame();
    }
  }
  void look(float zoom, Locale locale, float width = MIN_WIDTH, float height = MIN_HEIGHT) {
    h.set_window_size(width, height);
    run([&](qn_app::App& a, Gui& g) {
      a.set_font_scale(zoom, g);
      a.set_locale(locale, g);
    });
    settle();
  }
  ImGuiWindow* window(const char* name) const { return shown_window(h, name); }
  std::optional<Item> ending_with(std::string_view id) const {
    for (const Item& i : h.items()) {
      if (i.label.ends_with(id)) {
        return i;
      }
    }
    return std::nullopt;
  }
  void click_id(std::string_view id) {
    const auto it = ending_with(id);
    ASSERT_TRUE(it) << id;
    click(*it);
    frame();
  }
};

// ---- the command bar --------------------------------------------------------------------------

// Every item stands on the row between the search box and the right edge, in screen order,
// Shortcuts at the edge; where the labels find no room, the items from the left end show their
// glyph alone, with the label as hover text.
TEST_F(LayoutFit, AllNineCommandBarItemsStayOnTheRowAtEveryWidthZoomAndLanguage) {
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    for (float zoom : {1.0f, LARGEST_ZOOM}) {
      // 899: the tool picker stands beside the search box.
      for (float width : {899.0f, MIN_WIDTH, 1280.0f}) {
        SCOPED_TRACE(testing::Message()
                     << locale_name(locale) << " zoom " << zoom << " width " << width);
        look(zoom, locale, width);
        const ImGuiWindow* top = window(shell::TOP_BAR_ID);
        ASSERT_NE(top, nullptr);
        const float right = top->Pos.x + top->Size.x - top->WindowPadding.x;
        const auto search = ending_with("##qn-tool-search");
        ASSERT_TRUE(search);
        float left = search->x1;
        bool labelled = false;
        std::size_t glyph_only = 0;
        for (const std::string& id : BAR_IDS) {
          const auto it = ending_with(id);
          ASSERT_TRUE(it) << id;
          EXPECT_GT(it->x0, left) << id;
          EXPECT_LE(it->x1, right + 0.5f) << id;
          EXPECT_GE(it->y0, top->Pos.y) << id;
          EXPECT_LE(it->y1, top->Pos.y + top->Size.y) << id;
          left = it->x1;
          // The recent-files face is drawn beside its id-only label.
          const std::string face =
              id == RECENT_COMBO ? h.text_of(*it) : std::string(it->visible_label());
          const bool glyph = face.size() <= 3; // one icon glyph
          // Labels give way from the left end: no glyph-only item right of a labelled one.
          EXPECT_FALSE(glyph && labelled) << id;
          labelled = labelled || !glyph;
          glyph_only += glyph ? 1 : 0;
          // A cut face ends with the mark; no glyph of the bar is cut off.
          if (!glyph && id == RECENT_COMBO) {
            const std::string whole = qn_app::ui::icon_label(qn_app::ui::RecentFiles,
                                                             app->i18n.tr("desktop.files.recent"));
            EXPECT_TRUE(face == whole || face.ends_with("…")) << face;
          }
        }
        EXPECT_NEAR(left, right, 1.0f); // Keyboard shortcuts ends at the edge
        EXPECT_EQ(clipped_within(h, *top), "");
        if (width == 1280.0f && zoom == 1.0f) {
          EXPECT_EQ(glyph_only, 0u);
        }
        if (width == MIN_WIDTH && zoom == LARGEST_ZOOM) {
          EXPECT_GT(glyph_only, 0u);
        }
      }
    }
  }
}

TEST_F(LayoutFit, AGlyphOnlyItemShowsItsLabelAsHoverTextAndStillWorks) {
  look(LARGEST_ZOOM, Locale::EnUs, 899.0f);
  const std::pair<const char*, std::string> glyph_only[] = {
      {"###qn-theme-button", "System"},
      {"###qn-language-button", "English"},
      {"###qn-cmd-open", "Open"},
  };
  for (const auto& [id, label] : glyph_only) {
    SCOPED_TRACE(id);
    const auto item = ending_with(id);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->visible_label().size(), 3u); // the glyph alone
    h.move_mouse(item->center_x(), item->center_y());
    settle();
    EXPECT_EQ(window_text(h, "##Tooltip_00"), label);
  }
  // The glyph-only language button still opens its list.
  click_id("###qn-language-button");
  settle();
  EXPECT_TRUE(h.find("简体中文"));
}

TEST(CommandBarFit, LabelsGiveWayFromTheLeftEndBeforeAnyItemDoes) {
  const std::vector<float> labelled = {100, 50, 60};
  const std::vector<float> glyph = {20, 20, 20};
  using Fit = qn_app::ui::CommandBarFit;
  const std::pair<float, Fit> cases[] = {
      {1000, {3, 0}}, {226, {3, 0}}, // exactly
      {225, {3, 1}},                 // the leftmost shows its glyph: 100 + 8 + 50 + 8 + 20
      {186, {3, 1}},  {185, {3, 2}}, {156, {3, 2}}, {155, {3, 3}},
      {76, {3, 3}},   {75, {2, 2}}, // glyphs alone do not fit: items give way from the left end
      {47, {1, 1}},   {19, {0, 0}},
  };
  for (const auto& [room, want] : cases) {
    const Fit fit = qn_app::ui::command_bar_fit(labelled, glyph, 8, room);
    EXPECT_EQ(fit.shown, want.shown) << room;
    EXPECT_EQ(fit.glyph_only, want.glyph_only) << room;
  }
}

// ---- floating windows -------------------------------------------------------------------------

TEST_F(LayoutFit, EachWindowOpensApartInsideTheWindowAndComesToTheFrontWhenAskedAgain) {
  look(LARGEST_ZOOM, Locale::ZhTw);
  const ImGuiWindow* central = window(shell::CENTRAL_ID);
  ASSERT_NE(central, nullptr);
  const float page_x = central->Pos.x + central->Size.x * 0.5f;
  const float page_y = central->Pos.y + central->Size.y * 0.5f;
  const std::pair<const char*, const char*> windows[] = {
      {"###qn-cmd-settings", shell::SETTINGS_WINDOW_ID},
      {"###qn-cmd-about", shell::ABOUT_WINDOW_ID},
      {"###qn-cmd-shortcuts", shell::SHORTCUTS_WINDOW_ID}};
  std::vector<ImVec2> corners;
  for (const auto& [button, id] : windows) {
    SCOPED_TRACE(id);
    click_id(button);
    settle();
    const ImGuiWindow* w = window(id);
    ASSERT_NE(w, nullptr);
    EXPECT_GE(w->Pos.x, 0.0f);
    EXPECT_GE(w->Pos.y, 0.0f);
    EXPECT_LE(w->Pos.x + w->Size.x, MIN_WIDTH);
    EXPECT_LE(w->Pos.y + w->Size.y, MIN_HEIGHT);
    // Over the page, not at the top left over the tab strip and the sidebar.
    EXPECT_LT(w->Pos.x, page_x);
    EXPECT_GT(w->Pos.x + w->Size.x, page_x);
    EXPECT_GT(w->Pos.y + w->Size.y, page_y);
    for (const ImVec2& other : corners) {
      EXPECT_FALSE(other.x == w->Pos.x && other.y == w->Pos.y);
    }
    corners.push_back(w->Pos);
    // The window opened last is in front.
    EXPECT_EQ(h.context()->Windows.back()->RootWindow, w);
  }
  // Settings, now behind the other two, comes to the front; it stays open.
  click_id("###qn-cmd-settings");
  EXPECT_TRUE(app->settings_open);
  const ImGuiWindow* settings = window(shell::SETTINGS_WINDOW_ID);
  ASSERT_NE(settings, nullptr);
  const ImVector<ImGuiWindow*>& order = h.context()->Windows;
  const ImGuiWindow* front = nullptr;
  for (const ImGuiWindow* w : order) {
    if (w->Active && !(w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip))) {
      front = w; // back to front: the last one is drawn over the others
    }
  }
  EXPECT_EQ(front, settings);
}

TEST_F(LayoutFit, TheShortcutsWindowFitsItsRowsAfterAZoomChange) {
  look(0.85f, Locale::EnUs);
  app->shortcuts_open = true;
  settle();
  for (float zoom : {LARGEST_ZOOM, 1.0f, LARGEST_ZOOM}) {
    SCOPED_TRACE(zoom);
    run([&](qn_app::App& a, Gui& g) { a.set_font_scale(zoom, g); });
    // The fit takes a few frames; each asks for the next.
    for (int i = 0; i < 8; ++i) {
      frame();
    }
    const ImGuiWindow* w = window(shell::SHORTCUTS_WINDOW_ID);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ScrollbarY);
    EXPECT_FALSE(w->ScrollbarX);
    EXPECT_EQ(w->ScrollMax.y, 0.0f);
    // Every key text is whole.
    const std::string text = text_within(h, *w);
    for (std::string_view key : {"Ctrl+Shift+C", "Shift+Alt+M", "Ctrl+Shift+S", "Ctrl+Tab"}) {
      EXPECT_THAT(text, testing::HasSubstr(std::string(key)));
    }
    EXPECT_EQ(clipped_within(h, *w), "");
  }
}

// Opened at each zoom and in each language, the windows show every glyph whole: none is cut
// off at a window's or a column's edge.
TEST_F(LayoutFit, TheShortcutsWindowCutsOffNoGlyph) {
  // With the installed monospace family, as the program finds it: key texts of fractional
  // widths.
  qn_app::theme::fonts::install(h.fonts());
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    for (float zoom : {1.0f, LARGEST_ZOOM}) {
      for (float width : {MIN_WIDTH, 1280.0f}) {
        SCOPED_TRACE(testing::Message()
                     << locale_name(locale) << " zoom " << zoom << " width " << width);
        app->shortcuts_open = false;
        look(zoom, locale, width);
        app->shortcuts_open = true;
        for (int i = 0; i < 8; ++i) {
          frame();
        }
        const ImGuiWindow* w = window(shell::SHORTCUTS_WINDOW_ID);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->ScrollbarY);
        EXPECT_EQ(clipped_within(h, *w), "");
      }
    }
  }
}

// The About window holds its head and its help and nothing more, inside the main window; only
// the help scrolls, and only when it is longer than its area. It follows zoom, language and
// size changes while open.
TEST_F(LayoutFit, TheAboutWindowIsSizedToWhatItHolds) {
  app->about_open = true;
  for (const auto& [width, height] :
       {std::pair(MIN_WIDTH, MIN_HEIGHT), std::pair(1280.0f, 800.0f)}) {
    for (Locale locale : qn_i18n::catalog::LOCALES) {
      for (float zoom : {1.0f, LARGEST_ZOOM}) {
        SCOPED_TRACE(testing::Message() << locale_name(locale) << " zoom " << zoom << " size "
                                        << width << "x" << height);
        look(zoom, locale, width, height);
        settle();
        ImGuiWindow* w = window(shell::ABOUT_WINDOW_ID);
        ASSERT_NE(w, nullptr);
        ImGuiWindow* help = nullptr;
        for (ImGuiWindow* child : h.context()->Windows) {
          if (child->ParentWindow == w &&
              std::string_view(child->Name).find("qn-about-help") != std::string_view::npos) {
            help = child;
          }
        }
        ASSERT_NE(help, nullptr);
        EXPECT_FALSE(w->ScrollbarY);
        EXPECT_EQ(w->ScrollMax.y, 0.0f);
        EXPECT_GE(w->Pos.y, 0.0f);
        EXPECT_LE(w->Pos.y + w->Size.y, height + 0.5f);
        // The help ends where the window's padding begins: no line of it is hidden below.
        const float inner_bottom = w->Pos.y + w->Size.y - w->WindowPadding.y;
        EXPECT_NEAR(help->Pos.y + help->Size.y, inner_bottom, 1.0f);
        EXPECT_LE(help->Size.y, shell::ABOUT_HELP_MAX_HEIGHT);
        EXPECT_EQ(help->ScrollbarY, help->ScrollMax.y > 0.0f);
        // The head is whole.
        EXPECT_EQ(h.clipped_text_of(area_of(*w, help->Pos.y)), "");
        // Scrolled to its end, the help shows its last line.
        // The scroll range follows what the frame before laid out.
        for (int i = 0; i < 3; ++i) {
          help->Scroll.y = help->ScrollMax.y;
          frame();
        }
        const std::string last = app->i18n.tr_list("content.utilities.paragraphs").back();
        std::string shown = text_within(h, *help);
        std::erase(shown, '\n');
        std::erase(shown, ' ');
        std::string tail = last.substr(last.size() - 6);
        std::erase(tail, ' ');
        EXPECT_THAT(shown, testing::EndsWith(tail));
        help->Scroll.y = 0.0f;
      }
    }
  }
}

// ---- history ----------------------------------------------------------------------------------

TEST_F(LayoutFit, HistoryWithThirtyRecordsKeepsDeleteInsideTheTable) {
  {
    auto store = qn_platform::HistoryStore::open_default();
    ASSERT_TRUE(store) << store.error().display();
    for (int i = 0; i < 30; ++i) {
      ASSERT_TRUE(store->insert(i % 2 ? "convert" : "parse",
                                "orders-" + std::to_string(i) + "-with-a-long-name.json", "[1]",
                                500));
    }
  }
  app->open_tool(ToolKind::History);
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    SCOPED_TRACE(locale_name(locale));
    look(LARGEST_ZOOM, locale);
    ImGuiTable* table = h.context()->Tables.GetByIndex(0);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->InnerWindow, nullptr);
    EXPECT_FALSE(table->InnerWindow->ScrollbarX);
    const float right = table->InnerWindow->InnerClipRect.Max.x;
    const std::string delete_label =
        qn_app::ui::icon_label(qn_app::ui::Delete, app->i18n.tr("actions.delete"));
    const std::vector<Item> deletes = items_labelled(h, delete_label);
    ASSERT_GT(deletes.size(), 5u);
    for (const Item& d : deletes) {
      EXPECT_LE(d.x1, right + 0.5f);
      EXPECT_THAT(h.text_of(d), testing::HasSubstr(app->i18n.tr("actions.delete")));
    }
  }
}

// ---- converter list ---------------------------------------------------------------------------

TEST_F(LayoutFit, TheConverterListShowsAllNineEntries) {
  app->open_tool(ToolKind::Convert);
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    SCOPED_TRACE(locale_name(locale));
    look(LARGEST_ZOOM, locale);
    click_id("##qn-convert-type");
    settle();
    ImGuiWindow* popup = h.context()->NavWindow;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->Flags & ImGuiWindowFlags_Popup);
    EXPECT_EQ(popup->ScrollMax.y, 0.0f);
    const float bottom = popup->Pos.y + popup->Size.y;
    for (const qn_convert::ConverterSpec& spec : qn_convert::CONVERTERS) {
      const auto entry = h.find(app->i18n.tr(spec.title_key));
      ASSERT_TRUE(entry) << spec.id;
      EXPECT_LE(entry->y1, bottom) << spec.id;
    }
    // Closes the list.
    h.press_key(GLFW_KEY_ESCAPE);
    settle();
  }
}

// ---- status bar, header, tab strip ------------------------------------------------------------

TEST_F(LayoutFit, ALongFailureTextIsCutAndTheFocusModeButtonKeepsItsPlace) {
  look(LARGEST_ZOOM, Locale::EnUs);
  std::string message = "转换失败：";
  for (int i = 0; i < 200; ++i) {
    message += "word" + std::to_string(i) + " ";
  }
  tab(0).status = qn_app::TabStatus::failed(message);
  app->focus_mode = true;
  settle();
  const ImGuiWindow* status = window(shell::STATUS_BAR_ID);
  ASSERT_NE(status, nullptr);
  const auto button = ending_with("###qn-focus-mode");
  ASSERT_TRUE(button);
  EXPECT_NEAR(button->x1, status->Pos.x + status->Size.x - status->WindowPadding.x, 1.0f);
  const std::string text = text_within(h, *status);
  EXPECT_THAT(text, testing::HasSubstr("转换失败：word0 word1"));
  EXPECT_THAT(text, testing::HasSubstr("…"));
  EXPECT_THAT(text, testing::EndsWith(app->i18n.tr("desktop.commands.focusMode")));
  // The row keeps one height.
  EXPECT_EQ(status->Size.y, std::floor(ImGui::GetFrameHeight() + 2.0f));
  // The button still ends focus mode.
  click(*button);
  EXPECT_FALSE(app->focus_mode);
}

// The title and the description left of the action bar: whole, or ending with "…" (the
// description gives way first), never drawn under the buttons nor cut off by a clip.
TEST_F(LayoutFit, HeaderTextsAreCutWithTheMarkBeforeTheActionBar) {
  const std::string long_name =
      "quarterly-customer-orders-export-with-a-very-long-file-name-2024.json";
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    for (float zoom : {1.0f, LARGEST_ZOOM}) {
      for (float width : {MIN_WIDTH, 1280.0f}) {
        for (const bool long_title : {false, true}) {
          SCOPED_TRACE(testing::Message() << locale_name(locale) << " zoom " << zoom << " width "
                                          << width << (long_title ? " long title" : ""));
          look(zoom, locale, width);
          tab(0).title = long_title ? long_name : app->i18n.tr("titles.parse");
          settle();
          const std::string format_label =
              qn_app::ui::icon_label(qn_app::ui::Format, app->i18n.tr("actions.format"));
          const auto format = h.find(format_label);
          ASSERT_TRUE(format);
          const ImGuiWindow* central = window(shell::CENTRAL_ID);
          ASSERT_NE(central, nullptr);
          Item head = *format;
          head.x0 = central->Pos.x;
          head.x1 = format->x0 - 1.0f;
          // Title and description sit on different baselines: one line of text here.
          std::string text = h.text_of(head);
          std::replace(text.begin(), text.end(), '\n', ' ');
          const std::string whole =
              tab(0).title + " " + app->i18n.tr(ToolKind(ToolKind::Parse).description_key());
          EXPECT_TRUE(text == whole || text.ends_with("…")) << text;
          EXPECT_THAT(text, testing::StartsWith(long_title ? "quarterly" : tab(0).title.c_str()));
          if (long_title && width == MIN_WIDTH) {
            // The description gave way before the title, which is cut.
            EXPECT_THAT(text, Not(HasSubstr(long_name)));
            EXPECT_THAT(text, Not(HasSubstr(" "))) << text;
          }
          EXPECT_EQ(h.clipped_text_of(head), "");
          // Nothing of it is drawn under the buttons.
          Item bar = *format;
          bar.x1 = central->Pos.x + central->Size.x;
          EXPECT_THAT(h.text_of(bar), testing::StartsWith(format_label));
        }
      }
    }
  }
}

// Tree rows: name and preview end with "…" where they meet the copy button.
TEST_F(LayoutFit, TreeRowsAreCutWithTheMarkBeforeTheCopyButton) {
  tab(0).parsed = json_of(R"({"short": 1,
    "a_member_name_long_enough_to_fill_a_narrow_pane_on_its_own_and_then_some": true,
    "text": "a string value that runs past the copy path button of any pane this window shows",
    "数据": "中文的值也会在复制路径按钮前面被截断，并以省略号结束，不会从字形中间切开"})");
  tab(0).result_view = qn_app::ResultView::Tree;
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    for (float zoom : {1.0f, LARGEST_ZOOM}) {
      for (float width : {MIN_WIDTH, 1280.0f}) {
        SCOPED_TRACE(testing::Message()
                     << locale_name(locale) << " zoom " << zoom << " width " << width);
        look(zoom, locale, width);
        const ImGuiWindow* central = window(shell::CENTRAL_ID);
        ASSERT_NE(central, nullptr);
        const std::vector<Item> copies = items_labelled(
            h, qn_app::ui::icon_label(qn_app::ui::Copy, app->i18n.tr("tree.copyPath")));
        ASSERT_EQ(copies.size(), 4u);
        std::size_t cut = 0;
        for (std::size_t i = 0; i < copies.size(); ++i) {
          const qn_app::pages::TreeRow& row = app->pages.of(tab(0)).tree.rows.at(i);
          Item line = copies[i];
          line.x0 = central->Pos.x + central->Size.x * 0.5f;
          line.x1 = copies[i].x0 - 1.0f;
          const std::string text = h.text_of(line);
          const std::string whole = row.label + " " + row.summary;
          EXPECT_TRUE(text == whole || text.ends_with("…")) << text;
          EXPECT_FALSE(text.empty());
          cut += text == whole ? 0 : 1;
          EXPECT_EQ(h.clipped_text_of(line), "") << text;
        }
        EXPECT_GT(cut, 0u);
      }
    }
  }
}

TEST_F(LayoutFit, TheTabStripKeepsOneHeightAsTabsOpen) {
  for (float zoom : {1.0f, LARGEST_ZOOM}) {
    SCOPED_TRACE(zoom);
    look(zoom, Locale::ZhCn);
    const float one = window(shell::TAB_STRIP_ID)->Size.y;
    EXPECT_EQ(one, std::floor(ImGui::GetFrameHeight() + 2.0f));
    run([](qn_app::App& a, Gui&) { a.new_parse_tab(); });
    settle();
    EXPECT_EQ(window(shell::TAB_STRIP_ID)->Size.y, one);
    run([](qn_app::App& a, Gui&) { a.open_tool(ToolKind::Diff); });
    settle();
    EXPECT_EQ(window(shell::TAB_STRIP_ID)->Size.y, one);
    const ImGuiWindow* top = window(shell::TOP_BAR_ID);
    EXPECT_EQ(top->Size.y, std::floor(ImGui::GetFrameHeight() + 2.0f * shell::TOP_BAR_SPACE));
  }
}

} // namespace
