#pragma once
// The History page: the records of the history store, newest first, with their tool, title,
// local time and size, Restore and Delete; above them a search field with Query and Clear all.
// One state serves every History tab of the application. The store work is the application's:
// the page asks for it through `history::Actions`, right after the widget that asked.

#include "runtime/gui.hpp"
#include "ui/history_table.hpp"

#include <cstdint>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/history.hpp>
#include <string>
#include <vector>

namespace qn_app::pages {

struct HistoryPageState {
  // Used only when Query is pressed.
  std::string search;
  // The list last loaded, newest first, without the records' texts.
  std::vector<qn_platform::HistoryEntry> rows;
  // The clear-all question is open.
  bool confirm_clear = false;
  // The page was drawn in this run: its first drawing loads the list.
  bool visited = false;

  // The widest cells of `rows`, measured again when the rows, the font or the offset change.
  struct Measured {
    std::uint64_t key = 0;
    ui::HistoryColumnWidths widest;
  } measured;
};

namespace history {

inline constexpr float SEARCH_WIDTH = 260.0f;
inline constexpr float ROW_HEIGHT = 24.0f;
inline constexpr const char* TABLE_ID = "qn-history-table";
inline constexpr const char* CLEAR_CONFIRM_WINDOW_ID = "###qn-history-clear-confirm";

// What the page asks of the application, carried out at once.
class Actions {
public:
  virtual ~Actions() = default;
  // Loads the rows for the search text.
  virtual void reload() = 0;
  virtual void restore(qn_platform::HistoryEntry entry) = 0;
  virtual void delete_entry(std::int64_t id) = 0;
  // Closes the question and clears every record.
  virtual void clear() = 0;
};

// What the user asked for in the table in this frame.
struct TableRequests {
  std::optional<qn_platform::HistoryEntry> restore;
  std::optional<std::int64_t> delete_id;
};

// The whole page into the current window, in its nine steps; the clear-all question is a
// floating window kept inside the main window.
void show(gui::Gui& gui, HistoryPageState& state, const qn_i18n::Catalog& catalog,
          Actions& actions);

// The search field, Query (sets `query`) and Clear all (sets `confirm_clear`).
void history_search_bar(const qn_i18n::Catalog& catalog, std::string& search, bool& confirm_clear,
                        bool& query);
// The rows of the table: only the visible ones are laid out.
void table_body(gui::Gui& gui, const std::vector<qn_platform::HistoryEntry>& rows,
                const qn_i18n::Catalog& catalog, TableRequests& requests);
void show_rows(gui::Gui& gui, const std::vector<qn_platform::HistoryEntry>& rows,
               const qn_i18n::Catalog& catalog, TableRequests& requests);
// One row's five cells; `offset_seconds` is the local offset at the moment of drawing.
void show_row(gui::Gui& gui, const qn_platform::HistoryEntry& entry,
              const qn_i18n::Catalog& catalog, std::int64_t offset_seconds,
              TableRequests& requests);
// The body of the clear-all question.
void history_clear_confirm(const qn_i18n::Catalog& catalog, bool& confirm, bool& confirmed);

// "YYYY-MM-DD HH:MM" of the Unix seconds moved by the offset (the year zero-padded to four
// characters, its sign included), or "—" when the instant or the moved time lies outside the
// years -9999 to 9999.
std::string local_time_text(std::int64_t created_at, std::int64_t offset_seconds);

// The widest cell of the fixed columns among the rows, in the current font.
ui::HistoryColumnWidths measure_columns(gui::Gui& gui,
                                        const std::vector<qn_platform::HistoryEntry>& rows,
                                        const qn_i18n::Catalog& catalog,
                                        std::int64_t offset_seconds);

} // namespace history
} // namespace qn_app::pages
