/*
 * The JsonPath tab page has a query bar, an optional error line, and then the tab's input editor
 * beside a list of results; clicking a result copies it to the clipboard. A query runs as a
 * `JsonPathRun` started from the tab's parsed value and revision. Each frame, `jsonpath_page`
 * first polls it without waiting, and it drops a run whose revision no longer matches the tab.
 * While the text is still being validated, a pressed run is parked in `run_waiting` and starts on
 * a later frame. Old results and cancelled runs are handed to `tab.leftovers` instead of being
 * destroyed here.
 */
#include "pages/jsonpath_page.hpp"

#include "pages/input_editor.hpp"
#include "pages/tab_pages.hpp"
#include "pages/tool_page.hpp"
#include "pages/utility_codecs.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/icons.hpp"
#include "ui/plain_text.hpp"

#include <algorithm>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <utility>

namespace qn_app::pages {
namespace {

// Becomes `state.error` when the tab has no parsed value, so it is the line drawn under the query
// bar; the toast carries the translated message.
constexpr std::string_view NO_PARSED_VALUE = "no parsed value";

// A million results are freed off this thread.
void drop_results(Tab& tab, JsonPathPageState& state) {
  // The check keeps an empty vector out of leftovers; `exchange` leaves `state.results` empty.
  if (!state.results.empty()) {
    tab.leftovers.add_whole(std::exchange(state.results, {}));
  }
}

// Cancels the running query; what it holds is freed off this thread.
void drop_run(Tab& tab, JsonPathPageState& state) {
  if (state.running) {
    // Cancelled before it is moved away, so the job is told to stop while it is still reachable
    // through `state.running`.
    state.running->cancel();
    tab.leftovers.add_whole(std::move(*state.running));
    state.running.reset();
  }
}

void failure_toast(gui::Gui& gui, const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                   const std::string& error) {
  const std::string message = ui::shown_text(error);
  // The message's glyphs are requested before the toast draws them.
  gui.fonts().cover_text(message);
  toasts.push(gui, ui::ToastKind::Error,
              catalog.tr("desktop.jsonpath.invalid", {{"message", message}}));
}

// Takes the running query's answer when it has landed, waiting at most `wait` for it; while
// it runs, the window repaints to pick it up. A query whose text has changed since it started
// is cancelled: its matches would not be this text's.
void collect_answer(gui::Gui& gui, Tab& tab, JsonPathPageState& state,
                    const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                    std::chrono::milliseconds wait) {
  if (!state.running) {
    return;
  }
  // The text changed under the run. Clearing `ran` hides the count and takes its width out of the
  // bar.
  if (state.running->revision() != tab.revision) {
    drop_run(tab, state);
    state.ran = false;
    return;
  }
  // Gives nothing while the job is still working; with a zero wait this is a pure poll.
  std::optional<JsonPathAnswer> answer = state.running->answer(wait);
  if (!answer) {
    // Without this repaint, a finished answer would sit unread until the next input event.
    gui.request_repaint_after(JOB_REPAINT_INTERVAL);
    return;
  }
  // Cleared first, so the count text switches from "processing" to the result count.
  state.running.reset();
  if (answer->error) {
    state.error = std::move(answer->error);
    failure_toast(gui, catalog, toasts, *state.error);
  } else {
    state.results = std::move(answer->results);
  }
}

// Run with a query that is not blank, on the value of the text as it is now: on a thread of
// its own, with this frame waiting a short, fixed time for the answer.
void run_query(gui::Gui& gui, Tab& tab, JsonPathPageState& state, const qn_i18n::Catalog& catalog,
               ui::Toasts& toasts) {
  // This order means nothing from an earlier run survives: old matches and any job are dropped,
  // the count is shown, and the previous error line is cleared.
  drop_results(tab, state);
  drop_run(tab, state);
  state.ran = true;
  state.error.reset();
  // With no parsed value there is nothing to query: the error line and a toast take the place of
  // results.
  if (!tab.parsed) {
    state.error = std::string(NO_PARSED_VALUE);
    toasts.push(gui, ui::ToastKind::Error, catalog.tr("desktop.jsonpath.required"));
    return;
  }
  // The query is trimmed, and the tab's revision goes with it so that `collect_answer` can later
  // spot a stale run. `JSONPATH_RESULTS_MAX_BYTES` is the result cap given to the run.
  auto started = JsonPathRun::start(std::string(utilities::trim_unicode(state.query)),
                                    tab.parsed.share(), tab.revision, JSONPATH_RESULTS_MAX_BYTES);
  // A run that cannot start leaves `state.running` empty and shows its error both as the line and
  // as a toast.
  if (!started) {
    state.error = std::move(started.error());
    failure_toast(gui, catalog, toasts, *state.error);
    return;
  }
  state.running = std::move(*started);
  // Waits up to `JSONPATH_ANSWER_WAIT`, so a quick query shows its matches in the same frame;
  // slower ones are picked up by later polls.
  collect_answer(gui, tab, state, catalog, toasts, JSONPATH_ANSWER_WAIT);
}

} // namespace

bool validation_pending(const Tab& tab) noexcept {
  // Pending only while there is no parsed value and either a deadline is set or the status is
  // Processing. With neither, a missing value is final and `run_query` reports it.
  return !tab.parsed && (tab.deadline || tab.status.kind == TabStatusKind::Processing);
}

void jsonpath_run(gui::Gui& gui, Tab& tab, JsonPathPageState& state,
                  const qn_i18n::Catalog& catalog, ui::Toasts& toasts) {
  // A new press replaces a run that was waiting, and cancels one that is running.
  state.run_waiting = false;
  drop_run(tab, state);
  // A query that is blank after trimming never reaches `run_query`; the required message becomes
  // both the toast and the error line.
  if (utilities::trim_unicode(state.query).empty()) {
    std::string required = catalog.tr("desktop.jsonpath.required");
    toasts.push(gui, ui::ToastKind::Error, required);
    state.ran = true;
    state.error = std::move(required);
  } else if (validation_pending(tab)) {
    // The earlier matches are not this text's: they go while the run waits.
    drop_results(tab, state);
    state.clear_results();
    // `jsonpath_page` checks this each frame and starts the query once validation is no longer
    // pending.
    state.run_waiting = true;
  } else {
    run_query(gui, tab, state, catalog, toasts);
  }
}

JsonPathRowFit fit_jsonpath_row(float available, float title_width, float fixed_width) noexcept {
  // Room never goes negative: with 500 points available and 620 fixed, room is 0.
  const float room = std::max(available - fixed_width, 0.0f);
  JsonPathRowFit fit;
  // There are three cases. When the whole title fits beside a minimum field, the field takes what
  // is left, up to `JSONPATH_QUERY_WIDTH`. Otherwise the field keeps its minimum and the title
  // gets the remainder, to be cut. When even the minimum does not fit, the field takes all the
  // room and the title gets none.
  if (room >= title_width + JSONPATH_QUERY_MIN_WIDTH) {
    fit.title = title_width;
    fit.field = std::min(room - title_width, JSONPATH_QUERY_WIDTH);
  } else if (room >= JSONPATH_QUERY_MIN_WIDTH) {
    fit.field = JSONPATH_QUERY_MIN_WIDTH;
    fit.title = room - JSONPATH_QUERY_MIN_WIDTH;
  } else {
    fit.field = room;
  }
  return fit;
}

void jsonpath_query_bar(gui::Gui& gui, std::string_view title, std::string_view query_label,
                        std::string_view placeholder, std::string_view count_text,
                        JsonPathPageState& state, const qn_i18n::Catalog& catalog, bool& run) {
  // Titles are plain text: never a format, "##" shown as written.
  const std::string shown_title = ui::shown_line(title);
  // The glyphs are covered before `width_in` measures the title, so the width matches what is
  // drawn.
  gui.fonts().cover_text(shown_title);
  const std::string run_label = ui::icon_label(ui::Run, catalog.tr("actions.execute"));
  ImFont* heading = editor::style_font(gui, theme::TextStyle::Heading);
  ImFont* small = editor::style_font(gui, theme::TextStyle::Small);
  const auto width_in = [](ImFont* font, std::string_view text) {
    ImGui::PushFont(font);
    const float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    ImGui::PopFont();
    return width;
  };
  // The count stays on screen: what keeps its width is measured first, the rest is shared
  // out between the field and the title.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float gap = style.ItemSpacing.x;
  // This is the width that never shrinks: the label text, the Execute button's text plus padding
  // on both sides, and three gaps between the title, label, field and button.
  float fixed = ImGui::CalcTextSize(query_label.data(), query_label.data() + query_label.size()).x +
                ImGui::CalcTextSize(run_label.c_str()).x + style.FramePadding.x * 2.0f + gap * 3.0f;
  // The count is drawn only after a run, so only then does it take its gap and width from the
  // room.
  if (state.ran) {
    fixed += gap + width_in(small, count_text);
  }
  const JsonPathRowFit fit =
      fit_jsonpath_row(ImGui::GetContentRegionAvail().x, width_in(heading, shown_title), fixed);

  ImGui::PushFont(heading);
  // A title slot narrower than the cut mark alone draws nothing. The dummy keeps the line height
  // so that the items after `SameLine` stay aligned.
  if (fit.title >= width_in(heading, ui::CUT_MARK)) {
    ui::plain_text(ui::fit_to_width(shown_title, fit.title));
  } else {
    ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight()));
  }
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ui::plain_text(query_label);
  ImGui::SameLine();
  // A width of 0 would make ImGui use its default item width, so the field is kept at 1 point or
  // more.
  ImGui::SetNextItemWidth(std::max(fit.field, 1.0f));
  const std::string hint(placeholder);
  // Enter does nothing here: only the button runs the query.
  ImGui::InputTextWithHint("##qn-jsonpath-query", hint.c_str(), &state.query);
  ImGui::SameLine();
  if (ImGui::Button(run_label.c_str())) {
    run = true;
  }
  if (state.ran) {
    ImGui::SameLine();
    editor::small_label(gui, count_text);
  }
}

bool jsonpath_result_row(gui::Gui& gui, std::string_view result) {
  // A result may be the whole document: only its start is drawn, the click copies it whole.
  const std::string shown = ui::shown_text(result);
  gui.fonts().cover_text(shown);
  // The selectable gets an empty visible label, and the text is drawn afterwards at the position
  // saved before it.
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 size = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
  // The row is at least as wide as its text, so the child's horizontal scrollbar can reach the end
  // of a long result.
  const float width = std::max(ImGui::GetContentRegionAvail().x, size.x);
  const bool clicked =
      ImGui::Selectable("##qn-jsonpath-row", false, 0, ImVec2(width, ImGui::GetTextLineHeight()));
  ImGui::GetWindowDrawList()->AddText(pos, ImGui::GetColorU32(ImGuiCol_Text), shown.data(),
                                      shown.data() + shown.size());
  return clicked;
}

void jsonpath_results_list(gui::Gui& gui, std::string_view no_match,
                           const std::vector<std::string>& results,
                           std::optional<std::size_t>& copy) {
  if (results.empty()) {
    editor::weak_label(no_match);
    return;
  }
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Monospace));
  ImGuiListClipper clipper;
  // The clipper counts in `int`, so a longer list is capped at `INT32_MAX` rows.
  clipper.Begin(static_cast<int>(std::min<std::size_t>(results.size(), INT32_MAX)),
                ImGui::GetTextLineHeightWithSpacing());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      // Every row uses the same `##qn-jsonpath-row` label; the index keeps their ids apart.
      ImGui::PushID(i);
      if (jsonpath_result_row(gui, results[static_cast<std::size_t>(i)])) {
        // If several rows report a click in one frame, the last one wins.
        copy = static_cast<std::size_t>(i);
      }
      ImGui::PopID();
    }
  }
  ImGui::PopFont();
}

void jsonpath_results_column(gui::Gui& gui, std::string_view no_match,
                             const std::vector<std::string>& results,
                             std::optional<std::size_t>& copy) {
  // A zero size fills the rest of the column; rows wider than the column scroll sideways.
  ImGui::BeginChild("qn-jsonpath-results", ImVec2(0, 0), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  jsonpath_results_list(gui, no_match, results, copy);
  ImGui::EndChild();
}

void jsonpath_input_column(gui::Gui& gui, Tab& tab, ui::EditorState& editor,
                           const qn_i18n::Catalog& catalog, ui::Toasts& toasts) {
  editor::show(gui, tab, editor, catalog, toasts);
}

void jsonpath_columns(gui::Gui& gui, std::string_view no_match, float width, float height, Tab& tab,
                      JsonPathPageState& state, ui::EditorState& editor,
                      const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                      std::optional<std::size_t>& copy) {
  side_by_side(
      "qn-jsonpath-input", "qn-jsonpath-output", width, height,
      [&] { jsonpath_input_column(gui, tab, editor, catalog, toasts); },
      [&] { jsonpath_results_column(gui, no_match, state.results, copy); });
}

void jsonpath_page(gui::Gui& gui, Tab& tab, JsonPathPageState& state, TabPages& pages,
                   const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
                   qn_platform::Clipboard& clipboard) {
  // The answer of a query still running from an earlier frame.
  collect_answer(gui, tab, state, catalog, toasts, std::chrono::milliseconds(0));
  // The count text reads "processing" while a job runs, shows the number of matches after a run,
  // and is empty before the first run.
  const std::string count_text =
      state.running ? catalog.tr("status.processing")
      : state.ran
          ? catalog.tr("desktop.jsonpath.count", {{"count", std::to_string(state.results.size())}})
          : std::string();
  bool run = false;
  ImGui::BeginGroup();
  jsonpath_query_bar(gui, tab.title, catalog.tr("actions.query"),
                     catalog.tr("desktop.jsonpath.placeholder"), count_text, state, catalog, run);
  ImGui::EndGroup();

  // A press runs now. Otherwise a run that was parked during validation starts on the first frame
  // where validation is no longer pending.
  if (run) {
    jsonpath_run(gui, tab, state, catalog, toasts);
  } else if (state.run_waiting && !validation_pending(tab)) {
    state.run_waiting = false;
    run_query(gui, tab, state, catalog, toasts);
  }

  if (state.error) {
    const std::string shown = ui::shown_text(*state.error);
    gui.fonts().cover_text(shown);
    ImGui::PushStyleColor(ImGuiCol_Text, editor::error_color(gui));
    ui::plain_text(shown);
    ImGui::PopStyleColor();
  }
  ImGui::Separator();

  // The row of the columns takes all the space left.
  std::optional<std::size_t> copy;
  panes_in_rest("qn-jsonpath-columns", [&](float width, float height) {
    jsonpath_columns(gui, catalog.tr("desktop.jsonpath.noMatch"), width, height, tab, state,
                     pages.editor, catalog, toasts, copy);
  });

  // The index is checked against `state.results` before it is read; copying a result reports
  // success or the clipboard error as a toast.
  if (copy && *copy < state.results.size()) {
    if (const auto done = qn_platform::copy_text(clipboard, state.results[*copy]); done) {
      toasts.push(gui, ui::ToastKind::Success, catalog.tr("desktop.jsonpath.copyValue"));
    } else {
      toasts.push(gui, ui::ToastKind::Error, done.error().display());
    }
  }
}

} // namespace qn_app::pages
