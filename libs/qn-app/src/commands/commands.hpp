#pragma once
// The shell's commands and the keyboard shortcuts that trigger them.

#include "runtime/gui.hpp"

#include <cstdint>
#include <optional>

namespace qn_app::commands {

enum class Command : std::uint8_t {
  NewTab = 0,
  CloseTab = 1,
  NextTab = 2,
  Find = 3,
  Replace = 4,
  Format = 5,
  Minify = 6,
  CopyResult = 7,
  ZoomIn = 8,
  ZoomOut = 9,
  ZoomReset = 10,
  FocusMode = 11,
  Shortcuts = 12,
  Settings = 13,
  Open = 14,
  Save = 15,
  SaveAs = 16,
  About = 17,
};

// The command whose shortcut was pressed in this frame, its key press consumed; at most one
// per frame. No shortcut is bound yet: always none.
std::optional<Command> detect_shortcut(gui::Gui& gui);

} // namespace qn_app::commands
