#pragma once
// The document and window commands at the right end of the top bar: theme, language, Open,
// Save, Save As, recent files, Settings, About, Shortcuts. The bar changes nothing itself: it
// reports the clicks, and the top bar carries them out right after drawing it.

#include "runtime/gui.hpp"
#include "theme/theme.hpp"
#include "ui/appearance_menus.hpp"

#include <cstddef>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <span>
#include <string>
#include <string_view>

namespace qn_app::ui {

inline constexpr float RECENT_FILES_COMBO_WIDTH = 140.0f;
// Longer file names are cut in the recent-files list (no real file name comes near it).
inline constexpr std::size_t RECENT_LABEL_MAX_CHARS = 256;
// Where the hover text of a recent file wraps.
inline constexpr float RECENT_TOOLTIP_WRAP = 600.0f;

struct CommandBarRequests {
  bool open = false;
  bool save = false;
  bool save_as = false;
  // The window buttons only ever open their window.
  bool show_settings = false;
  bool show_about = false;
  bool show_shortcuts = false;
  std::optional<std::string> recent_path;
  AppearanceRequest appearance;
};

// Draws the bar on the current line so that Shortcuts ends at the right edge of the window's
// content region and the others stand left of it in the order theme, language, Open, Save,
// Save As, recent files, Settings, About. Where the labels find no room between the cursor and
// the edge, items show their glyph alone with the label as hover text, from the left end
// (theme first); only when even that does not fit do items give way, from the left end too.
// The bar never runs past the edge.
void command_bar(gui::Gui& gui, const qn_i18n::Catalog& catalog, theme::ThemeChoice theme,
                 std::span<const std::string> recent_files, CommandBarRequests& requests);

// How the items stand, counted from the right edge: the first `shown` are drawn, and the last
// `glyph_only` of those (the leftmost on screen) show their glyph alone.
struct CommandBarFit {
  std::size_t shown = 0;
  std::size_t glyph_only = 0;
  bool operator==(const CommandBarFit&) const = default;
};

// The fit of items whose widths with their label and with their glyph alone are `labelled` and
// `glyph` (in order from the right edge, `spacing` between two) into `room`: the fewest labels
// given up from the left end that make the row fit; when all given up do not, the first item
// that does not fit and all after it give way.
CommandBarFit command_bar_fit(std::span<const float> labelled, std::span<const float> glyph,
                              float spacing, float room);

// The entries of the recent-files popup: the weak empty-list text, or one unselected entry per
// path labelled by its file name on one line (a line break shown as "↵") with the whole path as
// hover text; a click stores the path.
void recent_files_menu(gui::Gui& gui, std::span<const std::string> recent_files,
                       const qn_i18n::Catalog& catalog, std::optional<std::string>& chosen);

// The label of a recent path: its last component (trailing separators ignored), else the whole
// path; bytes that are not UTF-8 are shown as U+FFFD.
std::string recent_file_label(std::string_view path);

} // namespace qn_app::ui
