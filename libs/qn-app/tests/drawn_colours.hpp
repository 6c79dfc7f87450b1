/*
 * Collects the set of vertex colours in a harness's last draw data, keeping only the vertices that
 * a predicate accepts, or all of them. The harness's context is made current for the read, and the
 * caller's context is restored afterwards.
 */
#pragma once
// Every vertex colour of a harness's last frame, or of the vertices `keep` accepts.

#include "runtime/harness.hpp"

#include <imgui.h>
#include <set>

template <class Keep>
std::set<ImU32> drawn_colours(const qn_app::harness::Harness& h, Keep&& keep) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  std::set<ImU32> out;
  if (const ImDrawData* data = ImGui::GetDrawData()) {
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        if (keep(v)) {
          out.insert(v.col);
        }
      }
    }
  }
  ImGui::SetCurrentContext(previous);
  return out;
}

inline std::set<ImU32> drawn_colours(const qn_app::harness::Harness& h) {
  return drawn_colours(h, [](const ImDrawVert&) { return true; });
}
