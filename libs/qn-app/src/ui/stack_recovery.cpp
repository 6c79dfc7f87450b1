#include "ui/stack_recovery.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace qn_app::ui {

StackState store_stack_state() {
  const ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  StackState s;
  s.window = window;
  s.table = g.CurrentTable;
  s.windows = g.CurrentWindowStack.Size;
  s.ids = window->IDStack.Size;
  s.tree_depth = window->DC.TreeDepth;
  s.groups = g.GroupStack.Size;
  s.colours = g.ColorStack.Size;
  s.style_vars = g.StyleVarStack.Size;
  s.fonts = g.FontStack.Size;
  s.item_flags = g.ItemFlagsStack.Size;
  s.focus_scopes = g.FocusScopeStack.Size;
  s.disabled = g.DisabledStackSize;
  s.clip_rects = window->DrawList->_ClipRectStack.Size;
  return s;
}

namespace {

// The windows begun after the state was taken, innermost first.
void close_inner_windows(const StackState& state) {
  ImGuiContext& g = *GImGui;
  while (g.CurrentWindowStack.Size > state.windows) {
    // Tables, tab bars, tree nodes, groups, identities, colours, style variables and flags
    // pushed inside the window since it began.
    ImGui::ErrorCheckEndWindowRecover(nullptr);
    // A scrolling table's own window closes with its table.
    if (g.CurrentWindowStack.Size <= state.windows) {
      break;
    }
    if (g.CurrentWindow->Flags & ImGuiWindowFlags_ChildWindow) {
      ImGui::EndChild();
    } else {
      ImGui::End();
    }
  }
}

// What was pushed in the state's own window since.
void close_within_window(const StackState& state) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  while (g.CurrentTable != nullptr && g.CurrentTable != state.table &&
         (g.CurrentTable->OuterWindow == window || g.CurrentTable->InnerWindow == window)) {
    ImGui::EndTable();
  }
  while (window->DC.TreeDepth > state.tree_depth) {
    ImGui::TreePop();
  }
  while (g.GroupStack.Size > state.groups) {
    ImGui::EndGroup();
  }
  while (window->IDStack.Size > state.ids) {
    ImGui::PopID();
  }
  while (g.DisabledStackSize > state.disabled) {
    ImGui::EndDisabled();
  }
  while (g.ColorStack.Size > state.colours) {
    ImGui::PopStyleColor();
  }
  while (g.ItemFlagsStack.Size > state.item_flags) {
    ImGui::PopItemFlag();
  }
  while (g.StyleVarStack.Size > state.style_vars) {
    ImGui::PopStyleVar();
  }
  while (g.FocusScopeStack.Size > state.focus_scopes) {
    ImGui::PopFocusScope();
  }
  while (window->DrawList->_ClipRectStack.Size > state.clip_rects) {
    ImGui::PopClipRect();
  }
}

} // namespace

void recover_stack_state(const StackState& state) {
  ImGuiContext& g = *GImGui;
  close_inner_windows(state);
  if (g.CurrentWindow == state.window) {
    close_within_window(state);
  }
  // Fonts are not tracked per window: the stack goes back as a whole. The draw lists of the
  // windows closed above start afresh with the next frame.
  if (g.FontStack.Size > state.fonts) {
    g.FontStack.resize(state.fonts);
    ImGui::SetCurrentFont(g.FontStack.empty() ? ImGui::GetDefaultFont() : g.FontStack.back());
  }
  // Sizes or flags set for a window or item that never came.
  g.NextWindowData.ClearFlags();
  g.NextItemData.ClearFlags();
}

} // namespace qn_app::ui
