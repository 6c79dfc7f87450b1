#pragma once
// Reading back what a harness's last frame drew in one area of the window.

#include "runtime/harness.hpp"

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>
#include <string_view>
#include <vector>

// The framework window of that name, when the last frame drew it.
inline ImGuiWindow* shown_window(const qn_app::harness::Harness& h, const char* name) {
  ImGui::SetCurrentContext(h.context());
  ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w != nullptr && w->Active ? w : nullptr;
}

// The window's rectangle, or its part above `bottom`.
inline qn_app::harness::Item area_of(const ImGuiWindow& w, float bottom = 1e9f) {
  qn_app::harness::Item area;
  area.x0 = w.Pos.x;
  area.y0 = w.Pos.y;
  area.x1 = w.Pos.x + w.Size.x;
  area.y1 = std::min(bottom, w.Pos.y + w.Size.y);
  return area;
}

// The text drawn inside the window's rectangle, or inside its part above `bottom`.
inline std::string text_within(const qn_app::harness::Harness& h, const ImGuiWindow& w,
                               float bottom = 1e9f) {
  return h.text_of(area_of(w, bottom));
}

// The glyphs drawn inside the window's rectangle that their clip rectangle cuts off.
inline std::string clipped_within(const qn_app::harness::Harness& h, const ImGuiWindow& w) {
  return h.clipped_text_of(area_of(w));
}

// The text drawn inside the named window; empty when it was not drawn.
inline std::string window_text(const qn_app::harness::Harness& h, const char* name) {
  const ImGuiWindow* w = shown_window(h, name);
  return w != nullptr ? text_within(h, *w) : std::string();
}

// Every widget of the last frame with that full or visible label, in drawing order.
inline std::vector<qn_app::harness::Item> items_labelled(const qn_app::harness::Harness& h,
                                                         std::string_view label) {
  std::vector<qn_app::harness::Item> out;
  for (const qn_app::harness::Item& item : h.items()) {
    if (item.label == label || item.visible_label() == label) {
      out.push_back(item);
    }
  }
  return out;
}
