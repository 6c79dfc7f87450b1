#pragma once
// The read-only view of a long text: lays out only the rows in view (and of a long row only
// the part in view).

#include "runtime/gui.hpp"
#include "ui/line_index.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qn_app::editor {

// Rows per notch of the mouse wheel in the virtualised view.
inline constexpr int WHEEL_ROWS = 3;

// `version`, when given, ties the line starts to the text's revision. The scroll position is
// kept per text length within the current id scope. When memory runs out finding the lines,
// `out_of_memory_text` stands in the view's place (until the text or version changes).
void show_virtualized(gui::Gui& gui, LineIndex& lines, std::string_view text,
                      std::optional<std::uint64_t> error_line, std::optional<std::uint64_t> version,
                      std::string_view out_of_memory_text);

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

} // namespace qn_app::editor
