#pragma once
// The shared tool page drawn headless on its own in a page window, with the tabs, per-tab page
// state, toasts and clipboard it needs, and what it asked for each frame.

#include "area_text.hpp"
#include "model/converter_options.hpp"
#include "pages/tool_page.hpp"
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

namespace tool_page_testing {

using qn_app::ResultView;
using qn_app::Tab;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_convert::ConvertOptions;
namespace pages = qn_app::pages;
namespace ui = qn_app::ui;

// Runs `fn` with the harness's GUI context current.
template <class Fn> inline void in_context(Harness& h, Fn&& fn) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  fn();
  ImGui::SetCurrentContext(previous);
}

// The window of the last frame whose name holds `part` (child windows are named after their
// parents and their own id).
inline ImGuiWindow* window_named(Harness& h, std::string_view part) {
  for (ImGuiWindow* w : h.context()->Windows) {
    if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) {
      return w;
    }
  }
  return nullptr;
}

inline std::string button(ui::IconId icon, std::string_view text) {
  return ui::icon_label(icon, text);
}

class ToolPageTest : public ::testing::Test {
protected:
  ToolPageTest() { catalog.locale = qn_i18n::Locale::EnUs; }

  void draw(Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 600));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    if (Tab* t = tabs.active_tab()) {
      requests = pages::tool_page({g, *t, store.of(*t), catalog, toasts, clipboard});
      if (requests.any()) {
        asked.push_back(requests);
      }
    }
    ImGui::End();
  }

  Tab& open(ToolKind tool, std::string text = "", std::string title = "Doc") {
    tabs.new_tab(tool, std::move(title), qn_app::IndentStyle::TwoSpaces, false);
    if (!text.empty()) {
      tabs.tabs.back().set_content(std::move(text), h.now());
    }
    return tabs.tabs.back();
  }
  Tab& tab() { return *tabs.active_tab(); }
  void frame() { h.frame(fn); }
  bool click(std::string_view label) { return h.click(label, fn); }
  // Opens a drop-down; its popup shows from the frame after the click.
  bool open_combo(std::string_view id) {
    const bool found = click(id);
    frame();
    return found;
  }
  std::string result_text() {
    const ImGuiWindow* pane = window_named(h, "qn-result-pane");
    return pane != nullptr ? text_within(h, *pane) : std::string();
  }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  ui::Toasts toasts;
  qn_app::TabList tabs;
  pages::TabPageStore store;
  qn_platform::FakeClipboard clipboard;
  pages::ToolPageRequests requests;
  std::vector<pages::ToolPageRequests> asked;
  float width = 1000;
  Harness::FrameFn fn = [this](Gui& g) { draw(g); };
};

} // namespace tool_page_testing
