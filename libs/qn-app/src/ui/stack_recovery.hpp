#pragma once
// Drawing cut short by an exception leaves the framework's stacks open: the windows, tables,
// groups, identities, colours, style variables and fonts pushed since it began. What they held
// when a stretch of drawing began is taken down before it, and brought back after the
// exception: each window opened inside is closed with the framework's own recovery of what it
// holds, and the stacks of the window the stretch began in go back to what they were.

struct ImGuiTable;
struct ImGuiWindow;

namespace qn_app::ui {

struct StackState {
  ImGuiWindow* window = nullptr;
  ImGuiTable* table = nullptr;
  int windows = 0;
  int ids = 0;
  int tree_depth = 0;
  int groups = 0;
  int colours = 0;
  int style_vars = 0;
  int fonts = 0;
  int item_flags = 0;
  int focus_scopes = 0;
  int disabled = 0;
  int clip_rects = 0;
};

// The stacks of the current frame as they stand now, inside a window.
StackState store_stack_state();
// Closes what was opened since `state` was taken; the frame goes on from where it stood then.
void recover_stack_state(const StackState& state);

} // namespace qn_app::ui
