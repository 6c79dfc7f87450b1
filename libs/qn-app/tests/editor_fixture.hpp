#pragma once
// The editor drawn headless on its own in a page window, with the tabs, per-tab page state and
// toasts it needs, and helpers for keys, clicks, rows and the clipboard.

#include "model/tab.hpp"
#include "pages/input_editor.hpp"
#include "pages/tab_pages.hpp"
#include "runtime/harness.hpp"
#include "theme/theme.hpp"
#include "ui/code_area.hpp"
#include "ui/editor_paint.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <qn_i18n/catalog.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace editor_testing {

using namespace std::chrono_literals;
using qn_app::EditorMode;
using qn_app::Tab;
using qn_app::gui::Gui;
using qn_app::gui::Modifiers;
using qn_app::harness::Harness;
namespace editor = qn_app::editor;

constexpr Modifiers CTRL{false, true, false, false};
constexpr Modifiers SHIFT{false, false, true, false};
constexpr Modifiers CTRL_SHIFT{false, true, true, false};
inline const std::string CLEF = "\xF0\x9D\x84\x9E";  // U+1D11E
inline const std::string SMILE = "\xF0\x9F\x98\x80"; // U+1F600

inline std::string label(std::string_view text, std::string_view id) {
  return std::string(text) + "###" + std::string(id);
}

// Runs `fn` with the harness's GUI context current.
template <class Fn> inline void in_context(Harness& h, Fn&& fn) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  fn();
  ImGui::SetCurrentContext(previous);
}

class EditorTest : public ::testing::Test {
protected:
  EditorTest() {
    catalog.locale = qn_i18n::Locale::EnUs;
    // The dark palette, as the program lays it out.
    h.frame([](Gui& g) { qn_app::theme::apply(g, qn_app::theme::ThemeChoice::Dark, 1.0f); });
  }

  void draw(Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 600));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    if (Tab* t = tabs.active_tab()) {
      editor::show(g, *t, pages.of(*t).editor, catalog, toasts);
    }
    ImGui::End();
  }

  std::uint64_t open(std::string text) {
    const auto id =
        tabs.new_tab(qn_app::ToolKind::Editor, "t", qn_app::IndentStyle::TwoSpaces, false);
    tabs.tabs.back().set_content(std::move(text), h.now());
    return id;
  }
  Tab& tab() { return *tabs.active_tab(); }
  qn_app::ui::EditorState& ed() { return pages.of(tab()).editor; }
  void activate(std::uint64_t id) {
    for (std::size_t i = 0; i < tabs.tabs.size(); ++i) {
      if (tabs.tabs[i].id == id) {
        tabs.active = i;
      }
    }
  }

  void frame() { h.frame(fn); }
  void keys(int key, Modifiers mods = {}) {
    h.press_key(key, mods);
    h.run_until_idle(fn);
  }
  void type(std::string_view text) {
    h.type_text(text);
    h.run_until_idle(fn);
  }
  // Clicks inside the code area of the active tab, `dx` pixels right of its left edge on row
  // `row`.
  void click_text(float dx, int row = 0) {
    const auto item = h.find_id(editor::text_area_id(tab().id));
    ASSERT_TRUE(item);
    h.advance(1s); // not a double click
    h.move_mouse(item->x0 + dx, item->y0 + row_height() * (static_cast<float>(row) + 0.5f));
    frame();
    h.mouse_button(ImGuiMouseButton_Left, true);
    frame();
    h.mouse_button(ImGuiMouseButton_Left, false);
    frame();
  }
  float row_height() {
    float height = 0;
    in_context(h, [&] {
      ImFont* font = h.fonts().font(qn_app::theme::TextStyle::Monospace);
      height = font->FontSize + ImGui::GetStyle().ItemSpacing.y;
    });
    return height;
  }
  ImGuiID active_id() const { return h.context()->ActiveId; }
  ImGuiWindow* scroll_window(std::uint64_t tab_id) {
    char name[256];
    ImFormatString(name, sizeof(name), "page/%08X", editor::scroll_area_id(tab_id));
    ImGuiWindow* found = nullptr;
    in_context(h, [&] { found = ImGui::FindWindowByName(name); });
    return found;
  }
  // Vertices of the last frame drawn in a colour, as their y positions.
  std::vector<float> vertices_in(qn_app::ui::Rgb rgb) {
    const ImU32 col = IM_COL32(rgb.r, rgb.g, rgb.b, 255);
    std::vector<float> ys;
    const ImDrawData& data = h.context()->Viewports[0]->DrawDataP;
    for (int l = 0; l < data.CmdListsCount; ++l) {
      for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
        if (v.col == col) {
          ys.push_back(v.pos.y);
        }
      }
    }
    return ys;
  }
  std::string clipboard() {
    std::string text;
    in_context(h, [&] { text = ImGui::GetClipboardText(); });
    return text;
  }
  void set_clipboard(const std::string& text) {
    in_context(h, [&] { ImGui::SetClipboardText(text.c_str()); });
  }

  Harness h;
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  qn_app::ui::Toasts toasts;
  qn_app::TabList tabs;
  qn_app::pages::TabPageStore pages;
  float width = 800;
  Harness::FrameFn fn = [this](Gui& g) { draw(g); };
};

} // namespace editor_testing
