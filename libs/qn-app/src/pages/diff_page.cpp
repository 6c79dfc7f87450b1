/*
 * Draws the Diff page and runs its comparisons. DiffPageState::run passes the tab's input and the
 * right text to qn_core::diff_json and keeps either the differences or the parse error. diff_page
 * first handles the toolbar's requests in order: compare, previous, next, copy. It then draws the
 * identical or hint line, the clipped list of differences, the detail of the selected one, and the
 * two editor columns in the space left. The list and the toolbar share state.selected, and a click
 * in the list changes it just as Previous and Next do.
 */
#include "pages/diff_page.hpp"

#include "pages/input_editor.hpp"
#include "pages/tab_pages.hpp"
#include "pages/tool_page.hpp"
#include "theme/theme.hpp"
#include "ui/code_area.hpp"
#include "ui/diff_toolbar.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/json_preview.hpp"
#include "ui/plain_text.hpp"
#include "ui/selectable.hpp"
#include "ui/text_wrap.hpp"

#include <algorithm>
#include <imgui.h>
#include <new>
#include <qn_json/writer.hpp>
#include <utility>

namespace qn_app::pages {
namespace {

using qn_core::DiffEntry;
using qn_core::DiffKind;

// The length bound handed to ui::json_preview for each side's value in the detail lines.
constexpr std::size_t PREVIEW_CHARS = 120;
// The separator between the kind and the path, used both in the list rows and in the copied text.
constexpr std::string_view MIDDLE_DOT = " \xC2\xB7 ";

// Changed, and any value outside the three named kinds, falls through to the changed key;
// kind_word below does the same.
std::string_view kind_key(DiffKind kind) {
  switch (kind) {
  case DiffKind::Added:
    return "desktop.diff.added";
  case DiffKind::Removed:
    return "desktop.diff.removed";
  case DiffKind::Changed:
    break;
  }
  return "desktop.diff.changed";
}

std::string_view kind_word(DiffKind kind) {
  switch (kind) {
  case DiffKind::Added:
    return "add";
  case DiffKind::Removed:
    return "remove";
  case DiffKind::Changed:
    break;
  }
  return "modify";
}

// The path as shown: "$" for the roots, long paths cut.
std::string shown_path(const DiffEntry& entry) {
  // An empty path is the root pair of values, shown as "$".
  return entry.path.empty() ? std::string("$") : ui::shown_label(entry.path);
}

// Scrolls the current window so that the row at `top` (cursor coordinates) of `height` shows.
void reveal_row(float top, float height) {
  const float padding = ImGui::GetStyle().WindowPadding.y;
  const float scroll = ImGui::GetScrollY();
  const float visible = ImGui::GetWindowHeight();
  // Scrolls up so the row's top sits one padding below the view's top, or scrolls down so its
  // bottom plus padding meets the view's bottom. Example: top 200, height 20, padding 8, scroll 0,
  // visible 150 gives 228 > 150, so the scroll becomes 78.
  if (top - padding < scroll) {
    ImGui::SetScrollY(top - padding);
  } else if (top + height + padding > scroll + visible) {
    ImGui::SetScrollY(top + height + padding - visible);
  }
}

// Starts the next item on the same line when `width` still fits there.
void wrap_before(float width) {
  ImGui::SameLine();
  // SameLine comes first, so the available width is measured from the end of the previous item;
  // when it is too narrow, NewLine moves the item to the next line.
  if (ImGui::GetContentRegionAvail().x < width) {
    ImGui::NewLine();
  }
}

} // namespace

// selected and compared are set before the attempt, so Done and Failed both count as a comparison
// that has run.
DiffPageState::Outcome DiffPageState::run(std::string_view left) {
  compared = true;
  selected = 0;
  entries.clear();
  error.reset();
  try {
    auto result = qn_core::diff_json(left, right_text);
    if (result) {
      entries = std::move(*result);
      return Outcome::Done;
    }
    // Only parse failures fill error; any other failure returns Failed with error empty, and
    // diff_page then shows the hint text.
    if (const qn_core::ParseError* parse = result.error().parse_error()) {
      error = *parse;
    }
    return Outcome::Failed;
  } catch (const std::bad_alloc&) {
    // What the diff had built went with the stack; the documents are untouched. Nothing was
    // compared: an empty list must not read as "identical".
    entries.clear();
    error.reset();
    // With compared false the page shows the hint rather than the identical line, which requires
    // compared.
    compared = false;
    return Outcome::OutOfMemory;
  }
}

ui::Rgb diff_kind_color(DiffKind kind, bool dark) noexcept {
  switch (kind) {
  case DiffKind::Added:
    return dark ? ui::Rgb{53, 196, 138} : ui::Rgb{43, 164, 113};
  case DiffKind::Removed:
    return dark ? ui::Rgb{240, 107, 99} : ui::Rgb{213, 73, 65};
  case DiffKind::Changed:
    break;
  }
  return dark ? ui::Rgb{240, 138, 60} : ui::Rgb{227, 115, 24};
}

std::expected<std::string, std::string> diff_copy_text(const DiffEntry& entry) {
  std::string out(kind_word(entry.kind));
  out += MIDDLE_DOT;
  out += entry.path;
  const auto append = [&out](std::string_view sign, const qn_json::JsonValue& value) {
    out += sign;
    // The bound is the current size plus MAX_WRITE_BYTES, so each of the two values gets its own
    // budget on top of the text already written.
    return qn_json::write_compact(value, out, out.size() + qn_json::MAX_WRITE_BYTES);
  };
  if (entry.left) {
    if (auto written = append("\n- ", *entry.left); !written) {
      return std::unexpected(written.error().to_string());
    }
  }
  if (entry.right) {
    if (auto written = append("\n+ ", *entry.right); !written) {
      return std::unexpected(written.error().to_string());
    }
  }
  return out;
}

void diff_entry_row(gui::Gui& gui, const std::vector<DiffEntry>& entries, std::uint64_t& selected,
                    std::string_view no_difference, const qn_i18n::Catalog& catalog,
                    bool reveal_selected) {
  // With no entries only the label is drawn, and the clipper is never started.
  if (entries.empty()) {
    editor::weak_label(no_difference);
    return;
  }
  // Translated once per frame rather than once per row; they are indexed by the kind's number,
  // clamped at 627.
  const std::string kind_texts[] = {catalog.tr(kind_key(DiffKind::Added)),
                                    catalog.tr(kind_key(DiffKind::Removed)),
                                    catalog.tr(kind_key(DiffKind::Changed))};
  const bool dark = theme::dark_in_use(gui);
  const float height = ImGui::GetTextLineHeightWithSpacing();
  if (reveal_selected && selected < entries.size()) {
    // Rows have a uniform height, so the selected row's top is the cursor plus selected × height.
    // For example, selected 5 with a height of 20 lies 100 below the cursor. The repaint request
    // makes sure the scroll takes effect on the next frame.
    reveal_row(ImGui::GetCursorPosY() + static_cast<float>(selected) * height, height);
    gui.request_repaint();
  }
  ImGuiListClipper clipper;
  // The clipper takes an int, so the count is capped at INT32_MAX.
  clipper.Begin(static_cast<int>(std::min<std::size_t>(entries.size(), INT32_MAX)), height);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const DiffEntry& entry = entries[static_cast<std::size_t>(i)];
      const auto kind = static_cast<std::size_t>(entry.kind);
      // Clamping to 2 keeps an unknown kind inside the array, and it is shown with the changed
      // text.
      std::string whole = kind_texts[std::min<std::size_t>(kind, 2)];
      whole += MIDDLE_DOT;
      whole += shown_path(entry);
      gui.fonts().cover_text(whole);
      // The label is drawn over an empty selectable: paths are plain text, "##" as written.
      ImGui::PushID(i);
      const ImVec2 pos = ImGui::GetCursorScreenPos();
      const float width = ImGui::GetContentRegionAvail().x;
      // Every row leaves room for the bar and the gap, so texts line up whether selected or not.
      const std::string label =
          ui::fit_to_width(whole, width - DIFF_KIND_BAR_WIDTH - DIFF_KIND_BAR_GAP);
      const bool is_selected = selected == static_cast<std::uint64_t>(i);
      bool clicked = false;
      {
        const ui::SelectedFill fill(is_selected);
        // The selectable has no visible text; the label is drawn over it afterwards as plain text.
        // PushID(i) keeps each row's id distinct.
        clicked = ImGui::Selectable("##qn-diff-row", is_selected, 0,
                                    ImVec2(width, ImGui::GetTextLineHeight()));
      }
      if (clicked) {
        selected = static_cast<std::uint64_t>(i);
      }
      const ImU32 kind_colour = editor::color(diff_kind_color(entry.kind, dark));
      ImDrawList* draw = ImGui::GetWindowDrawList();
      if (is_selected) {
        // The kind stays visible on the selection: a bar in its colour before the text.
        draw->AddRectFilled(pos,
                            ImVec2(pos.x + DIFF_KIND_BAR_WIDTH, pos.y + ImGui::GetTextLineHeight()),
                            kind_colour);
      }
      // The text is drawn after the selectable, so it lies on top of the selection fill.
      draw->AddText(ImVec2(pos.x + DIFF_KIND_BAR_WIDTH + DIFF_KIND_BAR_GAP, pos.y),
                    is_selected ? theme::SELECTED_TEXT : kind_colour, label.data(),
                    label.data() + label.size());
      ImGui::PopID();
    }
  }
}

void diff_detail(gui::Gui& gui, const qn_i18n::Catalog& catalog, const DiffEntry& entry) {
  // Each text that does not fit the pane ends with "…" at its edge, like every cut text.
  const std::string path_line = catalog.tr("desktop.diff.path", {{"path", shown_path(entry)}});
  gui.fonts().cover_text(path_line);
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Small));
  ui::plain_text(ui::fit_to_width(path_line, ImGui::GetContentRegionAvail().x));
  ImGui::PopFont();
  ImFont* mono = editor::style_font(gui, theme::TextStyle::Monospace);
  const auto side = [&](std::string_view sign, const qn_json::JsonValue& value) {
    std::string line(sign);
    line += ui::json_preview(value, PREVIEW_CHARS);
    gui.fonts().cover_text(line);
    ImGui::PushFont(mono);
    // Each side measures its whole uncut line, so a second preview joins the first on the same
    // line only if it fits whole; the line is then cut to the width left.
    wrap_before(ImGui::CalcTextSize(line.data(), line.data() + line.size()).x);
    ui::plain_text(ui::fit_to_width(line, ImGui::GetContentRegionAvail().x));
    ImGui::PopFont();
  };
  if (entry.left) {
    side("- ", *entry.left);
  }
  if (entry.right) {
    side("+ ", *entry.right);
  }
}

void diff_page_editors(gui::Gui& gui, std::string_view left_label, std::string_view right_label,
                       float width, float height, Tab& tab, DiffPageState& state,
                       ui::EditorState& editor, const qn_i18n::Catalog& catalog,
                       ui::Toasts& toasts) {
  side_by_side(
      "qn-diff-left", "qn-diff-right", width, height,
      [&] {
        editor::small_label(gui, left_label);
        editor::show(gui, tab, editor, catalog, toasts);
      },
      [&] {
        editor::small_label(gui, right_label);
        // The field is the rest of the column: a click anywhere below the label lands in it,
        // and it scrolls only when its text is taller than the column.
        editor::plain_text_area(gui, "qn-diff-right-text", state.right_text, state.right_area,
                                ImVec2(0, 0), {}, catalog.tr(OUT_OF_MEMORY_KEY));
      });
}

void diff_page(gui::Gui& gui, Tab& tab, DiffPageState& state, TabPages& pages,
               const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
               qn_platform::Clipboard& clipboard) {
  // The count is taken before any compare this frame, so the toolbar's position and summary show
  // the previous results until the next frame.
  const std::size_t count = state.entries.size();
  const std::string compare = catalog.tr("actions.compare");
  const std::string previous = catalog.tr("actions.previous");
  const std::string next = catalog.tr("actions.next");
  const std::string copy = catalog.tr("actions.copyResult");
  // The position is shown 1-based: selected 0 of 12 reads current 1, total 12. It is empty when
  // there are no entries.
  const std::string position =
      count == 0
          ? std::string()
          : catalog.tr("desktop.diff.position", {{"current", std::to_string(state.selected + 1)},
                                                 {"total", std::to_string(count)}});
  const std::string summary =
      catalog.tr("desktop.diff.summary", {{"count", std::to_string(count)}});

  ui::DiffToolbarRequests asked;
  ImGui::BeginGroup();
  ui::diff_toolbar(gui, {tab.title, compare, previous, next, copy, position, summary}, count,
                   asked);
  ImGui::EndGroup();

  if (asked.compare) {
    // A million differences hold copies of their values: they are freed off this thread.
    if (!state.entries.empty()) {
      // exchange hands the old list over to the tab's leftovers and leaves state.entries empty
      // before run refills it.
      tab.leftovers.add_whole(std::exchange(state.entries, {}));
    }
    switch (state.run(tab.input.view())) {
    case DiffPageState::Outcome::Done:
      break;
    case DiffPageState::Outcome::Failed:
      toasts.push(gui, ui::ToastKind::Error,
                  state.error ? state.error->display() : catalog.tr("desktop.diff.hint"));
      break;
    case DiffPageState::Outcome::OutOfMemory:
      toasts.push(gui, ui::ToastKind::Error, catalog.tr(OUT_OF_MEMORY_KEY));
      break;
    }
  }
  // Together with the check at 749, this keeps selected within 0 to size − 1 whenever there are
  // entries.
  if (asked.previous && state.selected > 0) {
    --state.selected;
  }
  if (asked.next && state.selected + 1 < state.entries.size()) {
    ++state.selected;
  }
  // Copy does nothing while no difference is selected, for example before any comparison.
  if (asked.copy && state.selected < state.entries.size()) {
    const auto copied = diff_copy_text(state.entries[state.selected]);
    if (!copied) {
      toasts.push(gui, ui::ToastKind::Error, copied.error());
    } else if (const auto done = qn_platform::copy_text(clipboard, *copied); done) {
      toasts.push(gui, ui::ToastKind::Success, copy);
    } else {
      toasts.push(gui, ui::ToastKind::Error, done.error().display());
    }
  }

  if (state.compared && state.entries.empty() && !state.error) {
    const std::string identical = catalog.tr("desktop.diff.identical");
    ImGui::PushStyleColor(ImGuiCol_Text, editor::color(DIFF_IDENTICAL_COLOR));
    ui::plain_text(identical);
    ImGui::PopStyleColor();
  } else if (!state.compared) {
    ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Small));
    ui::wrapped_text(catalog.tr("desktop.diff.hint"));
    ImGui::PopFont();
  }

  // At least one row is kept, so the empty list still has room for its label. Rows are capped at
  // 1000 before multiplying, then the result is capped at DIFF_LIST_MAX_HEIGHT. Example: 3 rows at
  // 20 with padding 8 gives 3 × 20 + 16 = 76, which is under 150.
  const std::size_t rows = std::max<std::size_t>(state.entries.size(), 1);
  const float list_height =
      std::min(DIFF_LIST_MAX_HEIGHT, static_cast<float>(std::min<std::size_t>(rows, 1000)) *
                                             ImGui::GetTextLineHeightWithSpacing() +
                                         ImGui::GetStyle().WindowPadding.y * 2.0f);
  ImGui::BeginChild("qn-diff-list", ImVec2(0, list_height), false);
  diff_entry_row(gui, state.entries, state.selected, catalog.tr("desktop.diff.noSelection"),
                 catalog, asked.previous || asked.next);
  ImGui::EndChild();

  // The detail appears only for a valid selection, so an empty list shows none.
  if (state.selected < state.entries.size()) {
    ImGui::BeginGroup();
    diff_detail(gui, catalog, state.entries[state.selected]);
    ImGui::EndGroup();
  }
  ImGui::Separator();

  // The row of the columns takes all the space left.
  panes_in_rest("qn-diff-columns", [&](float width, float height) {
    // The labels are translated afresh each frame inside the callback that receives the remaining
    // width and height.
    diff_page_editors(gui, catalog.tr("desktop.diff.left"), catalog.tr("desktop.diff.right"), width,
                      height, tab, state, pages.editor, catalog, toasts);
  });
}

} // namespace qn_app::pages
