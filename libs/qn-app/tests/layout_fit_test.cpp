// The window's pieces measured at the smallest size the program allows (900 by 600) and at the
// largest zoom, in every language, with the program's own fonts: nothing falls off the right
// edge, floating windows open apart and inside the window, and texts that do not fit are cut
// with "…" so that what follows them keeps its place.

#include "app_fixture.hpp"
#include "area_text.hpp"
#include "shell/layout.hpp"
#include "ui/appearance_menus.hpp"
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
namespace shell = qn_app::shell;

constexpr float MIN_WIDTH = 900.0f;
constexpr float MIN_HEIGHT = 600.0f;
constexpr float LARGEST_ZOOM = 1.3f;

// The command bar's items from left to right on the screen, by the end of their label.
std::vector<std::string> bar_ids(const qn_app::App& app) {
  return {qn_app::ui::theme_button_label(app.i18n, app.theme),
          qn_app::ui::language_button_label(app.i18n.locale),
          "###qn-cmd-open",
          "###qn-cmd-save",
          "###qn-cmd-save-as",
          "##qn-recent-files",
          "###qn-cmd-settings",
          "###qn-cmd-about",
          "###qn-cmd-shortcuts"};
}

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
  void look(float zoom, Locale locale, float width = MIN_WIDTH) {
    h.set_window_size(width, MIN_HEIGHT);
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

TEST_F(LayoutFit, TheCommandBarEndsAtTheRightEdgeAtEveryZoomAndInEveryLanguage) {
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    for (float zoom : {1.0f, LARGEST_ZOOM}) {
      // 899: the tool picker stands beside the search box; 1280: room for all.
      for (float width : {MIN_WIDTH, 899.0f, 1280.0f}) {
        SCOPED_TRACE(testing::Message()
                     << locale_name(locale) << " zoom " << zoom << " width " << width);
        look(zoom, locale, width);
        const ImGuiWindow* top = window(shell::TOP_BAR_ID);
        ASSERT_NE(top, nullptr);
        const float right = top->Pos.x + top->Size.x - top->WindowPadding.x;
        const auto shortcuts = ending_with("###qn-cmd-shortcuts");
        ASSERT_TRUE(shortcuts);
        EXPECT_NEAR(shortcuts->x1, right, 1.0f);
        EXPECT_THAT(std::string(shortcuts->visible_label()),
                    testing::EndsWith(app->i18n.tr("desktop.commands.shortcuts")));
        // What is drawn stands in screen order between the search box and the edge; what gave
        // way did so from the left end.
        const auto search = ending_with("##qn-tool-search");
        ASSERT_TRUE(search);
        float left = search->x1;
        bool gone = true;
        std::size_t drawn = 0;
        for (const std::string& id : bar_ids(*app)) {
          const auto it = ending_with(id);
          if (!it) {
            EXPECT_TRUE(gone) << id << " is missing between drawn items";
            continue;
          }
          gone = false;
          ++drawn;
          EXPECT_GT(it->x0, left) << id;
          EXPECT_LE(it->x1, right + 0.5f) << id;
          left = it->x1;
        }
        // Settings and About have no key: they always find room.
        EXPECT_GE(drawn, 3u);
        if (width == 1280.0f && zoom == 1.0f) {
          EXPECT_EQ(drawn, 9u);
        }
      }
    }
  }
}

TEST(CommandBarFit, ItemsGiveWayFromTheLeftEnd) {
  const std::vector<float> widths = {100, 50, 60};
  EXPECT_EQ(qn_app::ui::command_bar_fit(widths, 8, 1000), 3u);
  EXPECT_EQ(qn_app::ui::command_bar_fit(widths, 8, 226), 3u); // exactly
  EXPECT_EQ(qn_app::ui::command_bar_fit(widths, 8, 225), 2u);
  EXPECT_EQ(qn_app::ui::command_bar_fit(widths, 8, 158), 2u);
  EXPECT_EQ(qn_app::ui::command_bar_fit(widths, 8, 99), 0u);
  // A narrow item further left does not slip in after a wide one gave way.
  const std::vector<float> wide_middle = {100, 500, 10};
  EXPECT_EQ(qn_app::ui::command_bar_fit(wide_middle, 8, 200), 1u);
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

TEST_F(LayoutFit, TheHeaderDescriptionIsCutBeforeTheActionBar) {
  for (Locale locale : qn_i18n::catalog::LOCALES) {
    SCOPED_TRACE(locale_name(locale));
    look(LARGEST_ZOOM, locale);
    const auto format =
        h.find(qn_app::ui::icon_label(qn_app::ui::Format, app->i18n.tr("actions.format")));
    ASSERT_TRUE(format);
    const ImGuiWindow* central = window(shell::CENTRAL_ID);
    ASSERT_NE(central, nullptr);
    Item before = *format;
    before.x0 = central->Pos.x;
    before.x1 = format->x0 - 1.0f;
    const std::string head = h.text_of(before);
    EXPECT_THAT(head, testing::EndsWith("…"));
    // Nothing of it is drawn under the buttons.
    Item bar = *format;
    bar.x1 = central->Pos.x + central->Size.x;
    EXPECT_THAT(h.text_of(bar), testing::StartsWith(qn_app::ui::icon_label(
                                    qn_app::ui::Format, app->i18n.tr("actions.format"))));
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
