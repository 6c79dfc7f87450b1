#pragma once
// The result pane's table view: the first level of a tab's parsed value as rows of key or
// index, a one-line preview and the JSON type, at most 2000 of them. Also the preview text the
// diff page shows for its entries.

#include "model/tab.hpp"
#include "runtime/gui.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <qn_json/value.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qn_app::pages {

inline constexpr std::size_t TABLE_ROW_LIMIT = 2000;
// A preview is the compact text cut to this many characters.
inline constexpr std::size_t TABLE_PREVIEW_CHARS = 120;
// Rows are this high plus the vertical item spacing.
inline constexpr float TABLE_ROW_HEIGHT = 22.0f;
inline constexpr float TABLE_LABEL_MIN_WIDTH = 120.0f;
inline constexpr float TABLE_PREVIEW_MIN_WIDTH = 160.0f;
// In a pane too narrow for the preview's minimum beside the other columns, the preview narrows
// down to this so that the type column stays in view before the table scrolls sideways.
inline constexpr float TABLE_PREVIEW_NARROW_WIDTH = 64.0f;
inline constexpr float TABLE_TYPE_MIN_WIDTH = 72.0f;

// One line of the table.
struct TableRow {
  // "[i]" for an array element, the member name unchanged, or "$" for a scalar root.
  std::string label;
  std::string preview;
  std::string_view type_name;
};

// "null", "boolean", "number", "string", "array" or "object".
std::string_view json_type_name(const qn_json::JsonValue& value) noexcept;

// The compact JSON text of the value, cut to 120 characters with "…" appended when longer.
std::string table_view_value_preview(const qn_json::JsonValue& value);
// The same text; the diff page's name for it.
std::string value_preview(const qn_json::JsonValue& value);

// The number of rows of a parsed value: elements or members up to 2000, one for a scalar,
// none without a value.
std::size_t table_row_count(const std::optional<qn_json::JsonValue>& parsed) noexcept;
// Row `index` (below table_row_count) of the value.
TableRow table_row(const qn_json::JsonValue& root, std::size_t index);
// Every row of the value.
std::vector<TableRow> table_rows(const std::optional<qn_json::JsonValue>& parsed);

// What the table view keeps for a tab: the revision whose rows memory did not suffice for.
// The frames after show the notice instead of failing alike; the next value tries again.
struct TableViewState {
  std::optional<std::uint64_t> out_of_memory_at;
};

// Draws the table of the tab's parsed value, or a dimmed "—" when it has no rows. Only the
// visible rows are built and laid out. When memory runs out building them, the table is cut
// short and `out_of_memory_text` stands in its place from the next frame on.
void show_table_view(gui::Gui& gui, const Tab& tab, TableViewState& state,
                     std::string_view out_of_memory_text);
// The table itself; false when memory ran out building its rows (the rows drawn so far stay).
bool table_view_body(gui::Gui& gui, std::uint64_t tab_id, const qn_json::JsonValue& root,
                     std::size_t row_count);
// The cells of rows [first, last). Each row's texts are made before any of its cells is drawn,
// so that a std::bad_alloc leaves no cell half begun.
void table_view_rows(gui::Gui& gui, const qn_json::JsonValue& root, std::size_t first,
                     std::size_t last);

// The room kept empty after a cell's text before the next column, besides the cell padding:
// a text wider than its column is cut with "…" that much short of the column's edge.
float table_column_gap();

// The identity of a tab's table: "qn-table" salted with the tab id.
std::uint32_t table_id(std::uint64_t tab_id) noexcept;

} // namespace qn_app::pages
