#pragma once
// The application's state: the tabs with their content rules and page states, and the window
// thread's side of the background jobs (job starts, history recording, the result pump).

#include "qn_app/gui.hpp"
#include "qn_app/jobs.hpp"
#include "qn_app/tool_kind.hpp"
#include "qn_app/ui/find_replace.hpp"
#include "qn_app/ui/line_index.hpp"
#include "qn_app/ui/text_edit.hpp"
#include "qn_app/ui/toast.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <qn_convert/convert.hpp>
#include <qn_core/diff.hpp>
#include <qn_core/format.hpp>
#include <qn_core/parse.hpp>
#include <qn_json/value.hpp>
#include <qn_platform/config.hpp>
#include <qn_platform/history.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qn_app {

using jobs::ByteSummary;
using qn_core::IndentStyle;
using qn_core::ParseError;
using qn_json::JsonValue;

// Texts up to this many bytes are edited in the text editor.
inline constexpr std::uint64_t EDITABLE_MAX_BYTES = 2'097'152;
// Texts above this many bytes are not kept, only their size.
inline constexpr std::uint64_t KEPT_MAX_BYTES = 67'108'864;
// The pause after the last edit before the text is validated.
inline constexpr std::chrono::milliseconds VALIDATION_DELAY{250};
// How often the window repaints while a job is in flight.
inline constexpr std::chrono::milliseconds JOB_REPAINT_INTERVAL{30};

// The size class of a tab's text.
enum class EditorMode : std::uint8_t { Editable = 0, Virtualized = 1, Oversized = 2 };

// The class of a text of `bytes` bytes.
EditorMode editor_mode_for(std::uint64_t bytes) noexcept;

enum class TabStatusKind : std::uint8_t { Idle, Pending, Processing, Done, Failed };

// A tab's job state: Done carries the elapsed milliseconds, Failed the job error's text.
struct TabStatus {
  TabStatusKind kind = TabStatusKind::Idle;
  std::uint64_t elapsed_ms = 0;
  std::string message;

  static TabStatus idle() { return {}; }
  static TabStatus pending() { return {TabStatusKind::Pending, 0, {}}; }
  static TabStatus processing() { return {TabStatusKind::Processing, 0, {}}; }
  static TabStatus done(std::uint64_t elapsed_ms) { return {TabStatusKind::Done, elapsed_ms, {}}; }
  static TabStatus failed(std::string message) {
    return {TabStatusKind::Failed, 0, std::move(message)};
  }
  friend bool operator==(const TabStatus&, const TabStatus&) = default;
};

// How the result pane shows a result.
enum class ResultView : std::uint8_t { Text = 0, Tree = 1, Table = 2 };

// The editor's per-tab state: find and replace texts, the current match and the bar's switches.
struct EditorState {
  std::string search;
  std::string replacement;
  LineIndex line_index;
  std::uint64_t current_match = 0;
  bool bar_open = false;
  bool replace_visible = false;
  bool case_sensitive = false;
  bool use_regex = false;
  // The code area's cursor, selection, edit history and layout (ui/text_edit.hpp).
  ui::TextAreaState area;
  // The find bar's matches of the last text revision and query.
  ui::find_replace::MatchCache matches;
};

// One visible line of the tree view.
struct TreeRow {
  std::string path;
  std::string label;
  std::string summary;
  std::uint64_t depth = 0;
  bool is_container = false;
  bool expanded = false;
};

struct TreeViewState {
  std::optional<std::uint64_t> built_for;
  std::vector<TreeRow> rows;
  std::set<std::string> expanded;
  bool dirty = false;
};

struct DiffPageState {
  std::string right_text;
  std::vector<qn_core::DiffEntry> entries;
  std::optional<ParseError> error;
  std::uint64_t selected = 0;
  bool compared = false;
};

struct JsonPathPageState {
  std::string query;
  std::vector<std::string> results;
  std::optional<std::string> error;
  bool ran = false;
};

namespace converter_options {
// The option map of a converter (or alias) at its defaults; empty for an unknown id.
qn_convert::ConvertOptions defaults_for(std::string_view converter_id);
// An independent copy of an option map, made for each Convert job.
qn_convert::ConvertOptions clone_map(const qn_convert::ConvertOptions& options);
} // namespace converter_options

// One open document with its tool page.
struct Tab {
  std::uint64_t id = 0;
  ToolKind tool = ToolKind::Parse;
  std::string title;
  std::optional<std::filesystem::path> path;
  std::string input;
  std::string output;
  EditorMode editor_mode = EditorMode::Editable;
  std::optional<std::uint64_t> oversized_size;
  bool modified = false;
  std::uint64_t revision = 0;
  TabStatus status;
  std::optional<gui::TimePoint> deadline;
  std::optional<JsonValue> parsed;
  std::optional<ParseError> parse_error;
  std::optional<ByteSummary> summary;
  IndentStyle indent = IndentStyle::TwoSpaces;
  bool sort_keys = false;
  bool allow_trailing_commas = false;
  bool allow_comments = false;
  std::string converter_id = "yaml";
  qn_convert::ConvertOptions options;
  ResultView result_view = ResultView::Text;
  EditorState editor;
  TreeViewState tree;
  DiffPageState diff;
  JsonPathPageState jsonpath;

  // Replaces the whole text (the only way a text from outside the editor enters a tab) and
  // clears the results of the previous one; a text above 64 MiB is dropped, only its size kept.
  void set_content(std::string text, gui::TimePoint now);
  // Records a change of the input: a new revision, and a validation due 250 ms from now.
  void mark_edited(gui::TimePoint now);
  // The converter list's choice; choosing another converter resets the options.
  void select_converter(std::string_view converter_id);
  // Adds the defaults of options the map lacks, keeping every value it holds.
  void merge_converter_defaults();
  // Stores a failed job: its parse error (if any) and its text as the Failed status.
  void apply_failure(const jobs::JobError& error, const jobs::Elapsed& elapsed);
};

// The tabs in strip order and the active one. Ids grow from 1 and are never reused in a run.
struct TabList {
  std::optional<std::size_t> active;
  std::vector<Tab> tabs;
  std::uint64_t next_id = 1;

  // Appends a tab, makes it active and returns its id.
  std::uint64_t new_tab(ToolKind tool, std::string title, IndentStyle indent, bool sort_keys);
  // The active tab; none when the index is out of range.
  Tab* active_tab() noexcept;
  const Tab* active_tab() const noexcept;
  Tab* find(std::uint64_t id) noexcept;
};

// The title of a tab opened from or saved to a file: its file name (invalid characters as
// U+FFFD), or the whole path when it has no file name.
std::string tab_title_from_path(const std::filesystem::path& path);

// The part of the application object that runs the background jobs: the tabs, the job system,
// the working settings, the toasts and the history store.
struct App {
  App(qn_platform::config::Settings settings, jobs::JobSystem jobs);

  TabList tabs;
  jobs::JobSystem jobs;
  qn_platform::config::Settings settings;
  ui::Toasts toasts;
  // Opened on first use; one attempt per run (shared with the history page).
  std::optional<qn_platform::history::HistoryStore> history_store;
  bool history_open_tried = false;

  // Start a job for the active tab (nothing without one, with an empty text or when the tab
  // is oversized) and record its input in the history.
  void start_format();
  void start_minify();
  void start_convert();
  void start_json5();
  // Records the active tab's input under the tool id when history is on.
  void record_history(std::string_view tool_id);
  // Once per frame: takes finished results into their tabs, sends due validations and asks
  // for the next repaint while work is outstanding.
  void poll_jobs(gui::Gui& gui);

private:
  void start_job(jobs::JobKind kind, std::string_view tool_id);
};

} // namespace qn_app
