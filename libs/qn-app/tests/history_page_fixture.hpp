/*
 * Test fixture that draws the History page headless and drives it by clicks. The constructor
 * builds the driver with one job thread and the given settings, switches to English and opens a
 * History tab, which is then the only tab, at index 0. Each frame draws the page alone in a
 * borderless window at the top left, sized from `page_width`. Clicks run whole frames through the
 * harness. The readers then take the toasts, row titles and button counts from the application and
 * the harness.
 */
#pragma once
// The History page drawn headless over a store in a temporary folder, in a 1200-point page
// window, with the labels of its buttons and helpers to click them and read its rows and toasts.

#include "app_jobs_test.hpp"
#include "pages/history_page.hpp"
#include "shell/page_bodies.hpp"
#include "ui/icons.hpp"
#include "user_env.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <initializer_list>
#include <optional>
#include <qn_platform/folders.hpp>
#include <string>
#include <tuple>
#include <vector>

namespace history_testing {

namespace ui = qn_app::ui;
using qn_app::EditorMode;
using qn_app::ToolKind;
using qn_app::jobs::JobSystem;
using qn_platform::HistoryEntry;
using qn_platform::HistoryStore;

// A bare entry with no text: only the id, time and size vary.
inline HistoryEntry entry(std::int64_t id, std::int64_t created_at, std::uint64_t byte_len = 0) {
  HistoryEntry e;
  e.id = id;
  e.tool = "parse";
  e.title = "t";
  e.byte_len = byte_len;
  e.created_at = created_at;
  return e;
}

// The part after "###" is the widget's ID, so the shown label can change without changing the ID.
// Restore and Delete have no ID part, so every row's buttons share one label.
inline const std::string QUERY = ui::icon_label(ui::Search, "Query") + "###qn-history-query";
inline const std::string CLEAR_ALL =
    ui::icon_label(ui::ClearAll, "Clear all") + "###qn-history-clear-all";
inline const std::string RESTORE = ui::icon_label(ui::Restore, "Restore");
inline const std::string DELETE = ui::icon_label(ui::Delete, "Delete");
inline const std::string CONFIRM = "Clear all###qn-history-confirm";
inline const std::string CLOSE = ui::icon_label(ui::Close, "Close") + "###qn-history-confirm-close";

inline qn_platform::config::Settings history_on(std::size_t max_records = 500) {
  qn_platform::config::Settings s;
  s.history.enabled = true;
  s.history.max_records = max_records;
  return s;
}

class HistoryPage : public ::testing::Test {
protected:
  // `env` is declared before `d`, so it is built first, before this driver exists.
  explicit HistoryPage(qn_platform::config::Settings settings = history_on())
      : d(JobSystem(1), std::move(settings)) {
    d.app.i18n.locale = qn_i18n::Locale::EnUs;
    d.app.tabs.new_tab(ToolKind::History, "History", qn_core::IndentStyle::TwoSpaces, false);
  }

  // Records written before the application touches the store, as an earlier run would have.
  static void seed(std::initializer_list<std::tuple<const char*, const char*, std::string>> rows) {
    auto store = HistoryStore::open_default();
    ASSERT_TRUE(store) << store.error().display();
    for (const auto& [tool, title, text] : rows) {
      ASSERT_TRUE(store->insert(tool, title, text, 500));
    }
  }

  void draw(qn_app::gui::Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // `page_width` is read each frame, so a test can narrow the page before drawing.
    ImGui::SetNextWindowSize(ImVec2(page_width, 760));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::shell::history_page(d.app, g);
    ImGui::End();
  }
  void frame() {
    d.harness.frame([&](qn_app::gui::Gui& g) { draw(g); });
  }
  // Clicks the n-th item labelled so (rows share their buttons' labels).
  bool click_nth(const std::string& label, std::size_t n) {
    std::optional<qn_app::harness::Item> found;
    for (const auto& item : d.harness.items()) {
      // Post-decrement counts matches down. With n = 1, the first match compares 1 and leaves 0,
      // and the second match compares 0 and is taken.
      if (item.label == label && n-- == 0) {
        found = item;
        break;
      }
    }
    if (!found) {
      return false;
    }
    click_at(*found);
    return true;
  }
  // Hover, press and release each get a frame, so the item is hovered before the press and the
  // release lands on it.
  void click_at(const qn_app::harness::Item& item) {
    d.harness.move_mouse(item.center_x(), item.center_y());
    frame();
    d.harness.mouse_button(0, true);
    frame();
    d.harness.mouse_button(0, false);
    frame();
  }
  bool click(std::string_view label) {
    return d.harness.click(label, [&](qn_app::gui::Gui& g) { draw(g); });
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& t : d.app.toasts.items()) {
      out.push_back(t.message);
    }
    return out;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const HistoryEntry& e : d.app.history_page.rows) {
      out.push_back(e.title);
    }
    return out;
  }
  std::size_t buttons(const std::string& label) const {
    std::size_t n = 0;
    for (const auto& item : d.harness.items()) {
      // The comparison adds 1 for each item with this exact label and 0 otherwise.
      n += item.label == label;
    }
    return n;
  }

  UserEnv env;
  AppDriver d;
  float page_width = 1200.0f;
};

} // namespace history_testing
