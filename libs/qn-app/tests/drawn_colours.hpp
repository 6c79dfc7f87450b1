#pragma once
// Every vertex colour of a harness's last frame.

#include "runtime/harness.hpp"

#include <imgui.h>
#include <set>

inline std::set<ImU32> drawn_colours(const qn_app::harness::Harness& h) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context());
  std::set<ImU32> out;
  if (const ImDrawData* data = ImGui::GetDrawData()) {
    for (int l = 0; l < data->CmdListsCount; ++l) {
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
        out.insert(v.col);
      }
    }
  }
  ImGui::SetCurrentContext(previous);
  return out;
}
