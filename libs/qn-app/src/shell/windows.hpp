#pragma once
// The bodies of the settings, about and shortcuts windows (the layout opens the windows and
// calls the bodies declared in areas.hpp); the help and the grid rows they are made of.

#include "commands/commands.hpp"
#include "runtime/gui.hpp"

#include <array>
#include <qn_i18n/catalog.hpp>
#include <string_view>

namespace qn_app::shell {

inline constexpr std::string_view APP_VERSION = "1.1.1";
// The tools the about window explains, in order (Home and History have no help).
inline constexpr std::array<std::string_view, 8> ABOUT_HELP_TOOLS = {
    "parse", "minify", "editor", "json5", "convert", "diff", "jsonpath", "utilities"};
// The help scrolls beyond this height.
inline constexpr float ABOUT_HELP_MAX_HEIGHT = 360.0f;
inline constexpr float ABOUT_HELP_TOOL_SPACE = 6.0f;
inline constexpr float ABOUT_HELP_SIDE_SPACE = 4.0f;
// The about window's width when it first opens; the help wraps to it.
inline constexpr float ABOUT_WINDOW_WIDTH = 480.0f;
// The key text of a command without a binding.
inline constexpr std::string_view NO_SHORTCUT = "—";

// The key text of a command's binding, or NO_SHORTCUT.
std::string_view shortcut_text(commands::Command command);

// For each tool: its heading (strong, skipped when empty), each paragraph wrapped, a space.
void about_help_sections(const gui::Gui& gui, const qn_i18n::Catalog& catalog);
// One row per command in command order: its name, then its keys in monospace.
void shortcuts_rows(gui::Gui& gui, const qn_i18n::Catalog& catalog);

} // namespace qn_app::shell
