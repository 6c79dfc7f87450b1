/*
 * Maps sixteen key bindings to shell commands and, each frame, looks for the first of them whose
 * key press is in the input. Settings and About have no binding in the table. SHORTCUTS is scanned
 * in its declared order, so each entry's position decides which binding takes a press.
 */
#include "commands/commands.hpp"

#include <GLFW/glfw3.h>

namespace qn_app::commands {

namespace {
// Fields in order are alt, ctrl, shift, mac_cmd, command. So SHIFT_ALT sets the first and third
// fields, and NONE asks for no modifier.
constexpr ShortcutModifiers CTRL{false, true, false, false, false};
constexpr ShortcutModifiers CTRL_SHIFT{false, true, true, false, false};
constexpr ShortcutModifiers SHIFT_ALT{true, false, true, false, false};
constexpr ShortcutModifiers NONE{};
} // namespace

const std::array<Shortcut, 16> SHORTCUTS = {{
    {"Ctrl+O", GLFW_KEY_O, Command::Open, CTRL},
    {"Ctrl+Shift+S", GLFW_KEY_S, Command::SaveAs, CTRL_SHIFT},
    {"Ctrl+S", GLFW_KEY_S, Command::Save, CTRL},
    {"Ctrl+Tab", GLFW_KEY_TAB, Command::NextTab, CTRL},
    {"Ctrl+Shift+C", GLFW_KEY_C, Command::CopyResult, CTRL_SHIFT},
    {"Shift+Alt+F", GLFW_KEY_F, Command::Format, SHIFT_ALT},
    {"Shift+Alt+M", GLFW_KEY_M, Command::Minify, SHIFT_ALT},
    {"Ctrl+T", GLFW_KEY_T, Command::NewTab, CTRL},
    {"Ctrl+W", GLFW_KEY_W, Command::CloseTab, CTRL},
    {"Ctrl+F", GLFW_KEY_F, Command::Find, CTRL},
    {"Ctrl+H", GLFW_KEY_H, Command::Replace, CTRL},
    {"Ctrl+=", GLFW_KEY_EQUAL, Command::ZoomIn, CTRL},
    {"Ctrl+-", GLFW_KEY_MINUS, Command::ZoomOut, CTRL},
    {"Ctrl+0", GLFW_KEY_0, Command::ZoomReset, CTRL},
    {"Ctrl+/", GLFW_KEY_SLASH, Command::Shortcuts, CTRL},
    {"F11", GLFW_KEY_F11, Command::FocusMode, NONE},
}};

std::optional<Command> detect_shortcut(gui::Gui& gui) {
  for (const Shortcut& shortcut : SHORTCUTS) {
    // Only alt, ctrl and shift reach the pattern; the mac_cmd and command fields are not passed
    // on.
    const gui::KeyPattern pattern{shortcut.modifiers.alt, shortcut.modifiers.ctrl,
                                  shortcut.modifiers.shift};
    // The scan returns on the first match, so any later bindings are not tried in this frame.
    if (gui.consume_key(shortcut.key, pattern)) {
      return shortcut.command;
    }
  }
  return std::nullopt;
}

} // namespace qn_app::commands
