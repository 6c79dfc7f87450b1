#include "theme/frame_palette.hpp"

#include <imgui_internal.h>

namespace qn_app::theme {
namespace {

bool same(const ImVec4& a, const ImVec4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Whether the pointer is on the item as the framework will find it: in the window under the
// pointer, with nothing held, the item neither disabled nor clipped away.
bool pointer_on(const ImGuiContext& g, ImGuiID id, const ImRect& bb) {
  return g.HoveredWindow == g.CurrentWindow && (g.ActiveId == 0 || g.ActiveId == id) &&
         (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0 &&
         ImGui::IsMouseHoveringRect(bb.Min, bb.Max) && !ImGui::IsClippedEx(bb, id);
}

} // namespace

void FramePalette::attach(ImGuiContext* context) {
  if (context->TestEngine != this) {
    next_ = static_cast<QnImGuiItemObserver*>(context->TestEngine);
    context->TestEngine = static_cast<QnImGuiItemObserver*>(this);
  }
  context->TestEngineHookItems = true;
}

void FramePalette::begin_frame(const ImGuiStyle& style, ImVec4 text_edit_background) {
  // The style was installed anew for this frame: nothing of ours is left in it.
  border_changed_ = false;
  fill_changed_ = false;
  border_ = style.Colors[ImGuiCol_Border];
  // The palette's hovered and active strokes (the separators take them as they are).
  hover_stroke_ = style.Colors[ImGuiCol_SeparatorHovered];
  active_stroke_ = style.Colors[ImGuiCol_SeparatorActive];
  frame_fill_ = style.Colors[ImGuiCol_FrameBg];
  edit_fill_ = text_edit_background;
}

void FramePalette::restore() {
  ImGuiStyle& style = GImGui->Style;
  if (border_changed_) {
    style.Colors[ImGuiCol_Border] = border_;
    border_changed_ = false;
  }
  if (fill_changed_) {
    style.Colors[ImGuiCol_FrameBg] = frame_fill_;
    fill_changed_ = false;
  }
}

void FramePalette::item_add(ImGuiID id, const ImRect& bb) {
  restore();
  ImGuiContext& g = *GImGui;
  ImGuiStyle& style = g.Style;
  const bool active = g.ActiveId == id;
  // Colours somebody pushed for this item stay theirs.
  if ((active || pointer_on(g, id, bb)) && same(style.Colors[ImGuiCol_Border], border_)) {
    style.Colors[ImGuiCol_Border] = active ? active_stroke_ : hover_stroke_;
    border_changed_ = true;
  }
  if ((g.LastItemData.InFlags & ImGuiItemFlags_Inputable) != 0 &&
      same(style.Colors[ImGuiCol_FrameBg], frame_fill_)) {
    style.Colors[ImGuiCol_FrameBg] = edit_fill_;
    fill_changed_ = true;
  }
  if (next_ != nullptr) {
    next_->item_add(id, bb);
  }
}

void FramePalette::item_info(ImGuiID id, const char* label, int status_flags) {
  restore();
  if (next_ != nullptr) {
    next_->item_info(id, label, status_flags);
  }
}

} // namespace qn_app::theme
