#pragma once
// One page of a tab drawn headless in a page window, with the tabs, per-tab page state, toasts
// and clipboard it needs, and helpers to find, click and read its rows.

#include "model/tab.hpp"
#include "pages/tab_pages.hpp"
#include "runtime/harness.hpp"
#include "ui/icons.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace page_testing {

using qn_app::Tab;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::harness::Item;
namespace pages = qn_app::pages;
namespace ui = qn_app::ui;

class PageTest : public ::testing::Test {
protected:
  explicit PageTest(ToolKind tool) {
    catalog.locale = qn_i18n::Locale::EnUs;
    tabs.new_tab(tool, "Doc", qn_app::IndentStyle::TwoSpaces, false);
  }

  Tab& tab() { return *tabs.active_tab(); }
  pages::TabPages& state() { return store.of(tab()); }
  void frame() { h.frame(fn); }
  bool click(std::string_view label) { return h.click(label, fn); }
  bool has(std::string_view label) { return h.find(label).has_value(); }
  // The items carrying `label`, top to bottom.
  std::vector<Item> all(std::string_view label) {
    std::vector<Item> out;
    for (const Item& item : h.items()) {
      if (item.label == label) {
        out.push_back(item);
      }
    }
    return out;
  }
  void click_at(const Item& item) {
    h.move_mouse(item.center_x(), item.center_y());
    frame();
    h.mouse_button(0, true);
    frame();
    h.mouse_button(0, false);
    frame();
  }
  std::string toast(std::size_t back = 0) {
    const auto& items = toasts.items();
    return items.size() > back ? items[items.size() - 1 - back].message : std::string();
  }
  std::string label(ui::IconId icon, std::string_view key) {
    return ui::icon_label(icon, catalog.tr(key));
  }
  std::string drawn() { return h.drawn_text(); }
  // The text drawn inside the first child window whose name holds `part`.
  std::string drawn_in(std::string_view part) {
    for (ImGuiWindow* w : h.context()->Windows) {
      if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) {
        Item item;
        item.x0 = w->Pos.x;
        item.y0 = w->Pos.y;
        item.x1 = w->Pos.x + w->Size.x;
        item.y1 = w->Pos.y + w->Size.y;
        return h.text_of(item);
      }
    }
    return {};
  }
  template <class Fn> void in_context(Fn&& fn) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    fn();
    ImGui::SetCurrentContext(previous);
  }

  virtual void draw(Gui& g) = 0;

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  ui::Toasts toasts;
  qn_app::TabList tabs;
  pages::TabPageStore store;
  qn_platform::FakeClipboard clipboard;
  // Wide enough, when widened, for texts of a thousand characters on one line.
  float width = 1100;
  void widen() {
    width = 16000;
    h.set_window_size(width, 700);
  }
  Harness::FrameFn fn = [this](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 700));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    draw(g);
    ImGui::End();
  };
};

} // namespace page_testing
