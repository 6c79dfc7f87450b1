#pragma once
// The frame of the window: the edge panels, the central area and the floating windows.

namespace qn_app::shell {

// The window width (points) from which the sidebar is shown.
inline constexpr float SIDEBAR_MIN_WINDOW_WIDTH = 900.0f;
inline constexpr float SIDEBAR_DEFAULT_WIDTH = 200.0f;
inline constexpr float SIDEBAR_MIN_WIDTH = 96.0f;
// The top, tab-strip and status panels take their content's height, at least this.
inline constexpr float EDGE_PANEL_MIN_HEIGHT = 20.0f;
// Space above and below the top bar's row.
inline constexpr float TOP_BAR_SPACE = 6.0f;
// How far apart (in lines of text) the floating windows first open, so that none covers
// another's title.
inline constexpr float FLOATING_WINDOW_STEP = 2.0f;
// The inner margin of the central area.
inline constexpr float CENTRAL_MARGIN = 8.0f;

// Fixed ids of the areas, in the order they are laid out.
inline constexpr const char* TOP_BAR_ID = "qn-top-bar";
inline constexpr const char* TAB_STRIP_ID = "qn-tab-strip";
inline constexpr const char* STATUS_BAR_ID = "qn-status-bar";
inline constexpr const char* SIDEBAR_ID = "qn-sidebar";
inline constexpr const char* CENTRAL_ID = "qn-central";
// Window names: the translated title is drawn, the part after "###" is the identity.
inline constexpr const char* SHORTCUTS_WINDOW_ID = "###qn-shortcuts-window";
inline constexpr const char* SETTINGS_WINDOW_ID = "###qn-settings-window";
inline constexpr const char* ABOUT_WINDOW_ID = "###qn-about-window";

// Whether the sidebar shows at a window width: from 900 points, not in focus mode (a width
// that is not a number hides it).
bool sidebar_shown(float window_width, bool focus_mode);

} // namespace qn_app::shell
