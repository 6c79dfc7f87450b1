#pragma once
// The shell's commands and the keyboard shortcuts that trigger them.

#include "runtime/gui.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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
inline constexpr std::size_t COMMAND_COUNT = 18;
// The byte that stands for no command.
inline constexpr std::uint8_t NO_COMMAND = 255;

// The command's byte, or NO_COMMAND.
constexpr std::uint8_t command_byte(std::optional<Command> command) noexcept {
  return command ? static_cast<std::uint8_t>(*command) : NO_COMMAND;
}

// Catalog keys naming the commands, by command value.
inline constexpr std::array<std::string_view, COMMAND_COUNT> COMMAND_LABEL_KEYS = {
    "desktop.tabs.new",          "desktop.tabs.close",          "desktop.tabs.next",
    "desktop.commands.find",     "desktop.commands.replace",    "actions.format",
    "actions.minify",            "actions.copyResult",          "desktop.commands.zoomIn",
    "desktop.commands.zoomOut",  "desktop.commands.zoomReset",  "desktop.commands.focusMode",
    "desktop.commands.shortcuts", "desktop.commands.settings",  "desktop.commands.open",
    "desktop.commands.save",     "desktop.commands.saveAs",     "desktop.commands.about"};

constexpr std::string_view label_key(Command command) noexcept {
  return COMMAND_LABEL_KEYS[static_cast<std::size_t>(command)];
}

// The modifiers a binding asks for; mac_cmd and command are never asked for here.
struct ShortcutModifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
};

// One key binding: the text shown for it, the GLFW key, the command and the modifiers.
struct Shortcut {
  std::string_view label;
  int key = 0;
  Command command = Command::NewTab;
  ShortcutModifiers modifiers;
};

// The sixteen bindings. Their order decides which one wins: Ctrl+Shift+S must be tried before
// Ctrl+S, which would also accept it.
extern const std::array<Shortcut, 16> SHORTCUTS;

// The command of the first binding whose key press is found in this frame's input, that press
// consumed; at most one per frame, so another shortcut pressed in the same frame stays in the
// input for the widgets.
std::optional<Command> detect_shortcut(gui::Gui& gui);

} // namespace qn_app::commands
