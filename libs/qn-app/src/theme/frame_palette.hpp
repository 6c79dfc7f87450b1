#pragma once
// The palette's strokes and fills that the framework has no colour of its own for: its frames
// share one border colour, so hovered and pressed buttons, fields and combo boxes would keep the
// grey outline, and text fields share the fill of every other frame. The framework reports each
// item as it is added, before the item draws its frame; for that one item the border takes the
// accent stroke (hovered or pressed) and a text field's fill the text-edit background. The
// colours go back as soon as the item is done or the next one starts.

#include <imgui.h>
#include <qn_imgui_hooks.h>

namespace qn_app::theme {

class FramePalette final : public QnImGuiItemObserver {
public:
  // Installs itself in the context's item hooks, ahead of an observer already there (the
  // headless harness), which it still informs.
  void attach(ImGuiContext* context);

  // The colours of this frame: the style in use and its text-edit background.
  void begin_frame(const ImGuiStyle& style, ImVec4 text_edit_background);

  void item_add(ImGuiID id, const ImRect& bb) override;
  void item_info(ImGuiID id, const char* label, int status_flags) override;

private:
  void restore();

  QnImGuiItemObserver* next_ = nullptr;
  ImVec4 border_{};
  ImVec4 hover_stroke_{};
  ImVec4 active_stroke_{};
  ImVec4 frame_fill_{};
  ImVec4 edit_fill_{};
  bool border_changed_ = false;
  bool fill_changed_ = false;
};

} // namespace qn_app::theme
