#pragma once
// The result pane's tree view: the parsed value of a tab as indented rows that open and close,
// each with a button that copies its path. The rows are flattened from the value only when the
// value or the expansion changes, at most 5000 of them, and only the visible ones are drawn.

#include "model/tab.hpp"
#include "pages/path_set.hpp"
#include "runtime/gui.hpp"
#include "ui/toast.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <qn_json/value.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qn_app::pages {

// The flattening stops as soon as this many rows exist.
inline constexpr std::size_t TREE_ROW_LIMIT = 5000;
// It also stops once the rows' paths and labels hold this many bytes: every path repeats its
// parents' names, so a long name above many rows would otherwise be copied thousands of times.
inline constexpr std::size_t TREE_ROW_TEXT_BUDGET = std::size_t{16} << 20;
// Expand all stops adding paths once the set would take about this many bytes: paths repeat
// long names too, and a document of millions of small containers would fill the memory. The
// rows show at most 5000 of them; the budget holds every container of a 60 MiB document of
// records and the first few million of a document of nothing but containers.
inline constexpr std::size_t TREE_EXPANDED_TEXT_BUDGET = std::size_t{128} << 20;
// Expand all walks the value a slice per frame, at most this many values and about this long,
// so that a document of millions of containers never holds up a frame.
inline constexpr std::size_t EXPAND_ALL_SLICE_VALUES = 400'000;
inline constexpr std::chrono::milliseconds EXPAND_ALL_SLICE_TIME{10};
// What one path costs the set besides its text (its entry and its share of the table).
inline constexpr std::size_t TREE_EXPANDED_ENTRY_COST = 32;
// A scalar's summary is its compact text cut to this many characters.
inline constexpr std::size_t TREE_SUMMARY_CHARS = 80;
inline constexpr float TREE_INDENT = 14.0f;
inline constexpr float TREE_LEAF_GAP = 12.0f;
// The path of the root value, which has no row and is always open.
inline constexpr std::string_view TREE_ROOT_PATH = "$";

// One visible line of the tree view.
struct TreeRow {
  std::string path;
  // "[i]" for an array element, the member name unchanged for an object member.
  std::string label;
  std::string summary;
  std::uint64_t depth = 0;
  bool is_container = false;
  bool expanded = false;
};

// Expand all, a slice at a time: the paths of the containers of one value, in document order,
// go into a set of their own, which takes the place of the open set once complete. The value
// must stay where it is until then (the view starts over when it is replaced).
class ExpandAllJob {
public:
  ExpandAllJob(const qn_json::JsonValue& root, std::string root_path);
  // Walks at most `max_values` more values, or once the walk is over places as many paths in
  // the set's table; true once every container's path is in the set (or the set reached
  // TREE_EXPANDED_TEXT_BUDGET).
  bool step(std::size_t max_values);
  bool done() const noexcept { return frames_.empty() && placed_; }
  const qn_json::JsonValue* root() const noexcept { return root_; }
  PathSet take() { return std::move(paths_); }

private:
  struct Frame {
    const qn_json::JsonValue* container;
    std::size_t next;
    std::size_t path_length;
  };
  const qn_json::JsonValue* root_;
  std::vector<Frame> frames_;
  std::string current_; // the path of the container on top, then of the child being looked at
  std::size_t bytes_ = 0;
  // The paths are only stored during the walk; the table is built after it, also in parts,
  // sized once for all of them (growing it step by step would rehash millions in one frame).
  PathSet paths_;
  bool placed_ = false;
};

struct TreeViewState {
  // The tab revision the rows were built from.
  std::optional<std::uint64_t> built_for;
  std::vector<TreeRow> rows;
  // Paths of the open containers.
  PathSet expanded;
  // The expansion or the value changed: the rows are rebuilt before the next drawing.
  bool dirty = false;
  // Expand all under way; the rows keep the old expansion until it completes.
  std::optional<ExpandAllJob> expand_job;
  // Memory ran out building the rows: the notice stands in their place until the value or the
  // expansion changes, which tries again.
  bool rows_out_of_memory = false;
  // Expand all, opening a row or taking a path ran out of memory in this frame; the open set
  // is as it was. The caller says so and clears it.
  bool action_out_of_memory = false;

  bool expanding() const noexcept { return expand_job.has_value(); }

  // A new text: rows and expansion belong to the old one.
  void reset() { *this = TreeViewState{}; }

  // Rebuilds the rows when dirty or built for another revision: "$" is opened and the root's
  // children are flattened. Without a value there are no rows; when memory runs out, none
  // either, and rows_out_of_memory is set.
  void rebuild(const std::optional<qn_json::JsonValue>& parsed, std::uint64_t revision);

  // Appends the rows of the children of `value` (at `depth`), and below every open container
  // the rows of its children, in depth-first document order, until the limits are reached.
  static void push_children(std::vector<TreeRow>& rows, const PathSet& expanded,
                            const qn_json::JsonValue& value, const std::string& parent_path,
                            std::uint64_t depth);
  // Appends the row of one value, then its children's rows when it is an open container.
  static void push_row(std::vector<TreeRow>& rows, const PathSet& expanded,
                       const qn_json::JsonValue& value, std::string path, std::string label,
                       std::uint64_t depth);
  // Adds the path of `value` and of every array and object below it (no row limit), at once.
  static void expand_all(PathSet& expanded, const qn_json::JsonValue& value,
                         const std::string& path);
  // Starts Expand all on the tab's value (none: nothing happens) and takes its first slice.
  void start_expand_all(const std::optional<qn_json::JsonValue>& parsed);
  // Takes the next slice of Expand all, starting over when the value was replaced (set dirty
  // or moved) and dropping it when there is none; the open set is swapped in, dirty, once
  // complete. True while it goes on. When memory runs out, Expand all is dropped with what it
  // had gathered and action_out_of_memory is set; it is not tried again until asked for.
  bool continue_expand_all(const std::optional<qn_json::JsonValue>& parsed);
};

// The path of a member: "parent.name" when the name is an identifier (an ASCII letter or "_",
// then ASCII letters, digits or "_"), otherwise "parent[" + the name as a JSON string + "]".
std::string tree_member_path(std::string_view parent, std::string_view name);

// "[n]" for an array, "{n}" for an object, the compact text cut to 80 characters otherwise.
std::string tree_summary(const qn_json::JsonValue& value);

// The three button texts: expand all, collapse all, copy path; and the notice shown when
// memory runs out.
struct TreeViewLabels {
  std::string expand_all;
  std::string collapse_all;
  std::string copy_path;
  std::string out_of_memory;
};

// What the user did in one frame of the view.
enum class TreeToolbarAction : std::uint8_t { None, ExpandAll, CollapseAll };
struct TreeRowClicks {
  bool arrow = false;
  bool copy = false;
};
struct TreeRowsClicks {
  std::optional<std::size_t> arrow; // index of the row whose arrow was clicked
  std::optional<std::size_t> copy;  // index of the row whose copy button was clicked
};

// Draws the view of the tab's parsed value and gives the path of the row whose copy button
// was clicked in this frame. Expand and collapse clicks show from the next frame on; Expand
// all on a large value goes on over the following frames (asking for them), the view usable
// meanwhile. Rows that memory did not suffice for show the notice in their place, under the
// buttons (Collapse all may make them fit).
std::optional<std::string> show_tree_view(gui::Gui& gui, const Tab& tab, TreeViewState& state,
                                          const TreeViewLabels& labels);
// The drawing pieces of show_tree_view.
TreeToolbarAction tree_view_toolbar(const TreeViewLabels& labels);
TreeRowsClicks tree_view_rows(gui::Gui& gui, std::uint64_t tab_id,
                              const std::vector<TreeRow>& rows, std::string_view copy_label);
TreeRowClicks tree_view_row(gui::Gui& gui, const TreeRow& row, std::string_view copy_label);

// The identity of a tab's row area: "qn-tree" salted with the tab id.
std::uint32_t tree_scroll_id(std::uint64_t tab_id) noexcept;

// Puts a path from the tree view on the clipboard and says so in a toast: Success with the
// path (cut for display), or Error without the clipboard's own text (the out-of-memory notice
// when memory ran out).
void copy_tree_path(gui::Gui& gui, qn_platform::Clipboard& clipboard,
                    const qn_i18n::Catalog& catalog, ui::Toasts& toasts, std::string_view path);

// The Tree view as the result pane shows it: the button texts from the catalog, and a clicked
// path put on the clipboard with a Success toast (an Error toast when the clipboard fails); an
// action that ran out of memory gets an Error toast with the out-of-memory notice.
void tree_view_pane(gui::Gui& gui, const Tab& tab, TreeViewState& state,
                    const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                    qn_platform::Clipboard& clipboard);

} // namespace qn_app::pages
