#pragma once
// The JSONPath page: the tab's text on the left, the query row above, the matches of the last
// run on the right as compact JSON texts; a click on one copies it.

#include "model/tab.hpp"
#include "pages/jsonpath_query.hpp"
#include "runtime/gui.hpp"
#include "ui/toast.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <qn_json/value.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qn_app::ui {
struct EditorState;
}

namespace qn_app::pages {

struct TabPages;

// All result texts of one run together stay within this many bytes.
inline constexpr std::size_t JSONPATH_RESULTS_MAX_BYTES = 1073741824;
inline constexpr float JSONPATH_QUERY_WIDTH = 360.0f;
// The query field gives way first when the row is short of room, down to this width; then the
// title is cut; the count and the Run button keep their width.
inline constexpr float JSONPATH_QUERY_MIN_WIDTH = 120.0f;
// How long the frame of Run waits for the answer: an ordinary query answers in that frame, a
// costly one shows the running state and lands in a later frame.
inline constexpr std::chrono::milliseconds JSONPATH_ANSWER_WAIT{50};

struct JsonPathPageState {
  std::string query;
  std::vector<std::string> results;
  std::optional<std::string> error;
  bool ran = false;
  // Run was pressed while the text's validation was still on its way: the query runs when the
  // value lands, never on the previous text's.
  bool run_waiting = false;
  // The run whose answer has not landed yet. A new Run, an edit of the text and the tab's
  // closing cancel it.
  std::optional<JsonPathRun> running;

  // A new text: the matches go (a running query is cancelled), the query stays.
  void clear_results() {
    results.clear();
    error.reset();
    ran = false;
    run_waiting = false;
    running.reset();
  }
};

// The widths of the title and of the query field on a row of `available` points, given the
// title's own width and the width of all that keeps its size (label, Run button, count and
// the gaps): the field gives way first, down to JSONPATH_QUERY_MIN_WIDTH, then the title, then
// the field again.
struct JsonPathRowFit {
  float title = 0.0f;
  float field = 0.0f;
};
JsonPathRowFit fit_jsonpath_row(float available, float title_width, float fixed_width) noexcept;

// Whether the tab's text is still waiting for the validation that gives its parsed value.
bool validation_pending(const Tab& tab) noexcept;

// What a click on Run does: a blank query fails at once; otherwise the query starts on its own
// thread against the tab's parsed value (or waits for the validation on its way), and this
// frame waits JSONPATH_ANSWER_WAIT for its answer. The running query it replaces is cancelled.
void jsonpath_run(gui::Gui& gui, Tab& tab, JsonPathPageState& state,
                  const qn_i18n::Catalog& catalog, ui::Toasts& toasts);

// The whole page of a JsonPath tab. Replaced results go to the tab's leftovers.
void jsonpath_page(gui::Gui& gui, Tab& tab, JsonPathPageState& state, TabPages& pages,
                   const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                   qn_platform::Clipboard& clipboard);

// The query row; sets `run` when Run is clicked (never on Enter).
void jsonpath_query_bar(gui::Gui& gui, std::string_view title, std::string_view query_label,
                        std::string_view placeholder, std::string_view count_text,
                        JsonPathPageState& state, const qn_i18n::Catalog& catalog, bool& run);
// The editor and the results side by side; a clicked result's index goes to `copy`.
void jsonpath_columns(gui::Gui& gui, std::string_view no_match, float width, float height, Tab& tab,
                      JsonPathPageState& state, ui::EditorState& editor,
                      const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                      std::optional<std::size_t>& copy);
void jsonpath_input_column(gui::Gui& gui, Tab& tab, ui::EditorState& editor,
                           const qn_i18n::Catalog& catalog, ui::Toasts& toasts);
void jsonpath_results_column(gui::Gui& gui, std::string_view no_match,
                             const std::vector<std::string>& results,
                             std::optional<std::size_t>& copy);
void jsonpath_results_list(gui::Gui& gui, std::string_view no_match,
                           const std::vector<std::string>& results,
                           std::optional<std::size_t>& copy);
// One result, cut for display; true when clicked.
bool jsonpath_result_row(gui::Gui& gui, std::string_view result);

} // namespace qn_app::pages
