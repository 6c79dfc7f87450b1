#pragma once
// The open documents: a tab's text with its size class, job state and results, and the list
// of tabs in strip order. What the pages keep per tab lives with the pages.

#include "jobs/jobs.hpp"
#include "model/leftovers.hpp"
#include "model/shared_text.hpp"
#include "model/shared_value.hpp"
#include "model/tool_kind.hpp"
#include "runtime/gui.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <qn_convert/convert.hpp>
#include <qn_core/format.hpp>
#include <qn_core/parse.hpp>
#include <qn_json/value.hpp>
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

// The catalog text of a failure for want of memory.
inline constexpr std::string_view OUT_OF_MEMORY_KEY = "desktop.messages.outOfMemory";

enum class TabStatusKind : std::uint8_t { Idle, Pending, Processing, Done, Failed };

// A tab's job state: Done carries the elapsed milliseconds, Failed the job error's text.
struct TabStatus {
  TabStatusKind kind = TabStatusKind::Idle;
  std::uint64_t elapsed_ms = 0;
  std::string message;
  // A Failed text of the program's own: the catalog key shown in place of `message`, looked
  // up in the frame so that it follows the interface language.
  std::string message_key;

  static TabStatus idle() { return {}; }
  static TabStatus pending() { return {TabStatusKind::Pending, 0, {}, {}}; }
  static TabStatus processing() { return {TabStatusKind::Processing, 0, {}, {}}; }
  static TabStatus done(std::uint64_t elapsed_ms) {
    return {TabStatusKind::Done, elapsed_ms, {}, {}};
  }
  static TabStatus failed(std::string message, std::string message_key = {}) {
    return {TabStatusKind::Failed, 0, std::move(message), std::move(message_key)};
  }
  friend bool operator==(const TabStatus&, const TabStatus&) = default;
};

// How the result pane shows a result.
enum class ResultView : std::uint8_t { Text = 0, Tree = 1, Table = 2 };

// One open document with its tool page.
struct Tab {
  std::uint64_t id = 0;
  ToolKind tool = ToolKind::Parse;
  std::string title;
  std::optional<std::filesystem::path> path;
  SharedText input;
  SharedText output;
  EditorMode editor_mode = EditorMode::Editable;
  std::optional<std::uint64_t> oversized_size;
  bool modified = false;
  std::uint64_t revision = 0;
  TabStatus status;
  std::optional<gui::TimePoint> deadline;
  // The value of the current text's validation: none while the text is empty, invalid or not
  // validated yet (an edit drops the previous text's value). Shared with running queries.
  SharedValue parsed;
  std::optional<ParseError> parse_error;
  std::optional<ByteSummary> summary;
  IndentStyle indent = IndentStyle::TwoSpaces;
  bool sort_keys = false;
  bool allow_trailing_commas = false;
  bool allow_comments = false;
  std::string converter_id = "yaml";
  qn_convert::ConvertOptions options;
  ResultView result_view = ResultView::Text;
  // Counts the texts set from outside the editor; the pages clear their results when it moves.
  std::uint64_t content_epoch = 0;
  // Moves with every change of `output`: a result lands without a new revision, and one of the
  // same length as the last must still be shown anew.
  std::uint64_t output_version = 0;
  // The revision of the input the output was made from; none without an output.
  std::optional<std::uint64_t> output_revision;
  // Null while the output is the input's own document anew (Format, Minify); else what the
  // other document it is (a conversion, a JSON5 text's JSON) is written in: it is exported
  // under a name of its own.
  const qn_convert::OutputFileType* output_file_type = nullptr;
  // The revision whose validation was sent and has not come back.
  std::optional<std::uint64_t> validation_in_flight;
  // What the tab let go of since the application last collected it.
  Leftovers leftovers;

  // Replaces the whole text (the only way a text from outside the editor enters a tab) and
  // clears the results of the previous one; a text above 64 MiB is dropped, only its size kept.
  // The replaced text and results go to `leftovers`.
  void set_content(std::string text, gui::TimePoint now);
  // Records a change of the input: a new revision, and a validation due 250 ms from now. The
  // parsed value and the parse error of the previous text go.
  void mark_edited(gui::TimePoint now);
  // Whether the output was made from the text as it is now (an edit since makes it stale).
  bool output_is_current() const noexcept { return !output.empty() && output_revision == revision; }
  // Whether the output is a current conversion's: another document than the input, which Save
  // exports (once the input's own changes are saved) and Save As always.
  bool saves_new_document() const noexcept {
    return output_is_current() && output_file_type != nullptr;
  }
  // Whether a job of the current text is still out: one the tab shows as Processing, or the
  // validation that runs behind a failure the tab keeps showing.
  bool waits_for_job() const noexcept {
    return status.kind == TabStatusKind::Processing || validation_in_flight == revision;
  }
  // The converter list's choice; choosing another converter resets the options.
  void select_converter(std::string_view converter_id);
  // Adds the defaults of options the map lacks, keeping every value it holds.
  void merge_converter_defaults();
  // Store a job's result for the current revision; what it replaces goes to `leftovers`.
  void store_validation(std::optional<JsonValue> value, std::optional<ParseError> error);
  // `file_type`: null for an output that is the input's document anew, else what the other
  // document it is is written in.
  void store_output(std::string text, const qn_convert::OutputFileType* file_type = nullptr);
  // Stores a failed job: its parse error (if any) and its text as the Failed status. The output
  // it leaves is no longer current: shown dimmed, and never saved or exported.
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
  // Whether any tab still waits for a job's answer (the window then repaints to collect it).
  bool any_waits_for_job() const noexcept;
};

// The title of a tab opened from or saved to a file: its file name (invalid characters as
// U+FFFD), or the whole path when it has no file name.
std::string tab_title_from_path(const std::filesystem::path& path);

} // namespace qn_app
