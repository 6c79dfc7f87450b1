#pragma once
// The pieces of the top bar and the settings window that act on the application: the tools
// menu of the narrow window's tool picker, and the carrying out of a theme, language or zoom
// click.

#include "model/tool_kind.hpp"
#include "runtime/gui.hpp"
#include "ui/appearance_menus.hpp"

#include <optional>
#include <qn_i18n/catalog.hpp>

namespace qn_app {
struct App;
}

namespace qn_app::shell {

// The product title's size in points at zoom 1.0.
inline constexpr float TOP_BAR_TITLE_POINTS = 15.0f;
// The tool picker's width: the framework's default (two thirds of the window) would push the
// search box and the commands out of the row.
inline constexpr float TOOL_PICKER_WIDTH = 160.0f;
inline constexpr float TOOL_SEARCH_WIDTH = 180.0f;
inline constexpr const char* TOOL_PICKER_ID = "##qn-tool-picker";
inline constexpr const char* TOOL_SEARCH_ID = "##qn-tool-search";

// One entry per tool from Parse to Utilities (Home is not listed), the active tab's tool
// selected; a click stores the tool in `chosen`.
void tools_menu(const qn_i18n::Catalog& catalog, std::optional<ToolKind> active,
                std::optional<ToolKind>& chosen);

// Applies what was clicked in the theme, language or font-size controls: each is stored,
// applied and saved, also when it is the current choice.
void apply_appearance(App& app, const ui::AppearanceRequest& request, gui::Gui& gui);

} // namespace qn_app::shell
