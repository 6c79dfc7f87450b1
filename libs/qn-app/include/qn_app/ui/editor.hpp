#pragma once
// The text editor of a tab's input: a code editor widget of our own (cursor and selection as
// byte offsets, undo, soft wrap, JSON colouring, line-number gutter and error line) for
// editable texts, a read-only virtualised view for texts above 2 MiB, a size notice for texts
// not kept, and the find and replace bar above them. The same editing widget serves plain
// multi-line fields (no colours, no gutter).

#include "qn_app/gui.hpp"
#include "qn_app/state.hpp"
#include "qn_app/ui/find_replace.hpp"
#include "qn_app/ui/line_index.hpp"
#include "qn_app/ui/text_edit.hpp"
#include "qn_app/ui/toast.hpp"

#include <cstddef>
#include <cstdint>
#include <imgui.h>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <span>
#include <string>
#include <string_view>

namespace qn_app::editor {

// Colours of the views.
inline constexpr ui::Rgb LINE_NUMBER_DARK{166, 173, 184};
inline constexpr ui::Rgb LINE_NUMBER_LIGHT{94, 102, 115};
inline constexpr ui::Rgb ERROR_DARK{240, 107, 99};
inline constexpr ui::Rgb ERROR_LIGHT{213, 73, 65};

// Texts with more lines get no gutter.
inline constexpr std::size_t GUTTER_MAX_LINES = 4000;
inline constexpr float GUTTER_MIN_WIDTH = 40.0f;
// The code area asks for min(max(lines, 8), 200) rows of height.
inline constexpr std::size_t MIN_DESIRED_ROWS = 8;
inline constexpr std::size_t MAX_DESIRED_ROWS = 200;
// Width of the find and replace fields.
inline constexpr float FIND_FIELD_WIDTH = 180.0f;
// Rows per notch of the mouse wheel in the virtualised view.
inline constexpr int WHEEL_ROWS = 3;

bool shows_gutter(std::size_t line_count) noexcept;
std::size_t desired_rows(std::size_t line_count) noexcept;
// Whether the framework's current visuals are dark (dark window background).
bool dark_visuals();

// Identities kept by the framework for a tab: the text area (from the tab id alone) and the
// scroll area (salted with "qn-editor-scroll").
ImGuiID text_area_id(std::uint64_t tab_id) noexcept;
ImGuiID scroll_area_id(std::uint64_t tab_id) noexcept;

// Draws the find bar when open, then the editor for the tab's mode. May change the input (and
// mark the tab edited) and the tab's EditorState; a refused replacement pushes an Error toast.
void show(gui::Gui& gui, Tab& tab, const qn_i18n::Catalog& catalog, ui::Toasts& toasts);

// Selects [start, end) of the input in the code area (cursor at end), scrolls it into view
// and, when `focus` is set, gives the code area the keyboard focus. Nothing unless the tab is
// Editable and its code area has been drawn.
void select_range(Tab& tab, std::uint64_t start, std::uint64_t end, gui::Gui& gui,
                  bool focus = true);

// The Find and Replace commands.
void open_find(EditorState& state) noexcept;
void open_replace(EditorState& state) noexcept;

// The find and replace bar and its rows.
void find_bar(gui::Gui& gui, Tab& tab, const qn_i18n::Catalog& catalog, ui::Toasts& toasts);
void match_navigator(std::size_t count, Tab& tab, std::span<const ui::find_replace::Match> matches,
                     gui::Gui& gui, const qn_i18n::Catalog& catalog);
void replace_bar(const qn_i18n::Catalog& catalog, Tab& tab, std::size_t count,
                 std::span<const ui::find_replace::Match> matches, gui::Gui& gui,
                 ui::Toasts& toasts);

// The read-only view of a long text that lays out only the rows in view (and of a long row
// only the part in view). `version`, when given, ties the line starts to the text's revision.
// The scroll position is kept per text length within the current id scope.
void show_virtualized(gui::Gui& gui, LineIndex& lines, std::string_view text,
                      std::optional<std::uint64_t> error_line,
                      std::optional<std::uint64_t> version = std::nullopt);

// What virtual_rows draws from.
struct VirtualRowsView {
  LineIndex* lines = nullptr;
  std::string_view text;
  std::optional<std::uint64_t> error_line; // from 1
  std::uint64_t first_column = 0;          // horizontal scroll, in characters
  float x = 0, y = 0;                      // screen position of the first row drawn
  float width = 0;                         // of the visible part
  float row_height = 0;
};
// Draws rows [first, last) of the view, each from its first visible character to the right
// edge.
void virtual_rows(gui::Gui& gui, const VirtualRowsView& view, std::size_t first, std::size_t last);

// A plain multi-line field (no colours, no gutter) filling `size` (0 = the space left);
// true when the user changed the text in this frame.
bool plain_text_area(gui::Gui& gui, std::string_view id, std::string& text,
                     ui::TextAreaState& state, ImVec2 size = ImVec2(0, 0));

} // namespace qn_app::editor
