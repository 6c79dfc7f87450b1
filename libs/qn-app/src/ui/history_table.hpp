#pragma once
// The table of the history page and the buttons of its clear-all question. The rows are the
// page's; this sets up the five columns and their look.

#include <imgui.h>
#include <qn_i18n/catalog.hpp>

namespace qn_app::ui {

// The columns' least widths in points: tool, title, time, size, actions.
inline constexpr float HISTORY_TOOL_MIN_WIDTH = 120.0f;
inline constexpr float HISTORY_TITLE_MIN_WIDTH = 200.0f;
inline constexpr float HISTORY_TIME_MIN_WIDTH = 140.0f;
inline constexpr float HISTORY_SIZE_MIN_WIDTH = 80.0f;
inline constexpr float HISTORY_ACTIONS_MIN_WIDTH = 130.0f;
// The least height of the table's scrolled body.
inline constexpr float HISTORY_TABLE_MIN_HEIGHT = 200.0f;
// What the tool, time and size columns keep when their cells are cut to leave the title its
// least width.
inline constexpr float HISTORY_TOOL_CUT_WIDTH = 60.0f;
inline constexpr float HISTORY_TIME_CUT_WIDTH = 70.0f;
inline constexpr float HISTORY_SIZE_CUT_WIDTH = 40.0f;

// The widest cell of each fixed column among the loaded rows.
struct HistoryColumnWidths {
  float tool = 0, time = 0, size = 0, actions = 0;
};

// The fixed columns' widths with their least widths applied.
HistoryColumnWidths history_fixed_widths(const HistoryColumnWidths& widest);

// The fixed columns' widths for `room` points of cells: their least widths while the title
// keeps its 200 points. Where the room is short the others give way first: each gives up what
// it holds beyond its widest cell (tool, size, time, actions in turn), then the tool, time and
// size cells are cut, in that order, down to their cut widths; only then does the title shrink.
// The table never scrolls sideways and Restore and Delete stay whole.
HistoryColumnWidths history_fitted_widths(const HistoryColumnWidths& widest, float room);

// Begins the table without a header, striped, the title column taking what the others leave,
// the body scrolling vertically inside at least 200 points of height, never sideways. True when
// the body is to be drawn, then end it with ImGui::EndTable.
bool begin_history_table(const char* id, const HistoryColumnWidths& widest);

// Draws the table with `body` (which draws the rows) as its body.
template <class Body>
void history_table(const char* id, const HistoryColumnWidths& widest, Body&& body) {
  if (begin_history_table(id, widest)) {
    body();
    ImGui::EndTable();
  }
}

// The buttons of the clear-all question, in a row: the confirm text alone sets `confirmed`;
// the close glyph with its text sets `confirm` to false.
void history_clear_confirm_buttons(const qn_i18n::Catalog& catalog, bool& confirm, bool& confirmed);

} // namespace qn_app::ui
