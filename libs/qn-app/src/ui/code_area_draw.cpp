/*
 * Paints one frame of a code area: the visible rows with line numbers, syntax colours, selection
 * and caret, the outline around the box, and the scroll step that brings the cursor row into view.
 * draw walks only the rows inside the window's clip rectangle. It takes row bounds from the wrap
 * layout in the shared text-area state and line numbers from the line index. Each row is painted
 * in layers: selection fill, unselected text, selected text in the selection colour, then the
 * caret. keep_cursor_in_view acts only while scroll_to_cursor is set, and clears it once the row
 * shows or after a few tries.
 */
#include "theme/theme.hpp"
#include "ui/code_area_widget.hpp"
#include "ui/editor_paint.hpp"
#include "ui/json_lexer.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <string>
#include <vector>

namespace qn_app::editor {

using ui::GlyphAdvances;
namespace text_edit = ui::text_edit;
namespace json_lexer = ui::json_lexer;

void Area::keep_cursor_in_view() {
  if (!st_.scroll_to_cursor) {
    return;
  }
  // Row positions are in content space, the same space as Scroll.y: row 4 with row_h_ 20 spans 80
  // to 100.
  const float top = static_cast<float>(cursor_row()) * row_h_;
  const float bottom = top + row_h_;
  const float view_top = window_->Scroll.y;
  const float view_h = window_->InnerRect.GetHeight();
  if (top < view_top) {
    ImGui::SetScrollY(window_, top);
  } else if (bottom > view_top + view_h) {
    // Puts the row's bottom at the view's bottom: with bottom 300 and view_h 200 the scroll
    // becomes 100.
    ImGui::SetScrollY(window_, bottom - view_h);
  } else {
    // The row is already in view, so the request is finished.
    st_.scroll_to_cursor = false;
    return;
  }
  // The new scroll position takes effect in the next frame; a few tries cover a content that
  // is still growing.
  if (++st_.scroll_tries > 3) {
    st_.scroll_to_cursor = false;
  }
  // Asks for another frame so the pending scroll is checked again without waiting for input.
  gui_.request_repaint();
}

void Area::draw_frame(bool hovered, bool focused) {
  // Over the whole box, scroll bar included, so that an empty field on a fill like its own
  // still shows where it is.
  const theme::FieldOutline state = focused   ? theme::FieldOutline::Focused
                                    : hovered ? theme::FieldOutline::Hovered
                                              : theme::FieldOutline::Idle;
  const ImRect box = window_->Rect();
  ImDrawList* dl = window_->DrawList;
  // Pushed with intersect false so the window's own inner clip does not cut off the outline.
  dl->PushClipRect(box.Min, box.Max, false);
  dl->AddRect(box.Min, box.Max, ImGui::ColorConvertFloat4ToU32(theme::field_outline(gui_, state)),
              ImGui::GetStyle().FrameRounding, 0, FIELD_FRAME_WIDTH);
  dl->PopClipRect();
}

void Area::draw(bool focused) {
  const ui::WrapLayout& l = layout();
  const GlyphAdvances& adv = l.advances();
  ImDrawList* dl = window_->DrawList;
  const ImGuiStyle& style = ImGui::GetStyle();
  const std::size_t rows = l.row_count();
  const float clip_top = window_->ClipRect.Min.y;
  const float clip_bottom = window_->ClipRect.Max.y;
  // First row reaching the clip's top: with origin 100, clip top 160 and row_h_ 20, this is row 3.
  const auto first = static_cast<std::size_t>(
      std::clamp(std::floor((clip_top - origin_.y) / row_h_), 0.0f, static_cast<float>(rows)));
  // One row past the ceiling covers a row cut at the bottom edge. Both bounds are clamped to [0,
  // rows], so an empty layout draws no rows.
  const auto last = static_cast<std::size_t>(std::clamp(
      std::ceil((clip_bottom - origin_.y) / row_h_) + 1.0f, 0.0f, static_cast<float>(rows)));
  const ImU32 text_col = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 sel_col = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  const ImU32 number_col = line_number_color(gui_);
  const ImU32 err_col = error_color(gui_);
  const auto& theme =
      theme::dark_in_use(gui_) ? json_lexer::dark_code_theme() : json_lexer::light_code_theme();
  // sel_b and sel_e bound the selection and are equal when nothing is selected.
  const auto [sel_b, sel_e] = text_edit::selection(st_);
  const std::size_t cursor_row_index = cursor_row();
  // One run buffer for all rows, filled by the highlighter for each code row in turn.
  std::vector<json_lexer::ColoredRun> runs;
  const float pad_y = style.ItemSpacing.y * 0.5f;
  const float text_left = origin_.x + text_x_;

  if (text().empty() && !spec_.hint.empty()) {
    // One row, cut by the area's clip rectangle like any long row.
    const std::string_view hint = spec_.hint.substr(0, spec_.hint.find('\n'));
    // Taking substr up to find's npos keeps the whole hint when it has no line break.
    draw_run(dl, font_, text_left, origin_.y + pad_y, ImGui::GetColorU32(ImGuiCol_TextDisabled),
             hint, 0, hint.size(), adv);
  }
  for (std::size_t r = first; r < last; ++r) {
    const float y = origin_.y + static_cast<float>(r) * row_h_;
    const std::uint64_t rs = l.row_start(r);
    const std::uint64_t re = l.row_end(text(), r);
    const std::size_t line = lines_.line_of(rs);
    const bool line_start = l.starts_line(text(), r);
    // Only a row that begins a line gets a number, so wrapped continuation rows leave the gutter
    // blank.
    if (gutter_ && line_start) {
      const std::string number = std::to_string(line + 1);
      const float w = ui::measure(number, 0, number.size(), adv);
      // Numbers are shown 1-based, and error_line is compared in that same base.
      const bool is_error = spec_.error_line && *spec_.error_line == line + 1;
      // Right-aligned so the number ends one digit's width short of the gutter's right edge.
      dl->AddText(font_, font_->FontSize,
                  ImVec2(origin_.x + gutter_w_ - adv.ascii['0'] - w, y + pad_y),
                  is_error ? err_col : number_col, number.data(), number.data() + number.size());
    }
    // The selected part of the row, drawn apart in the selection's own text colour: the
    // syntax colours do not all read on the selection background.
    std::uint64_t sb = 0, se = 0;
    // The inclusive comparisons also count a selection that only touches the row's ends.
    if (sel_b != sel_e && sel_b <= re && sel_e >= rs) {
      sb = std::max(rs, sel_b);
      se = std::min(re, sel_e);
      const float x0 = ui::measure(text(), rs, sb, adv);
      float x1 = ui::measure(text(), rs, se, adv);
      if (sel_e > re && re < text().size() && text()[re] == '\n') {
        // The selection goes on past the line's end: its line break shows as a space.
        x1 += adv.ascii[' '];
      }
      // Skips an empty fill, e.g. a selection starting at the row's end with no line break after
      // it.
      if (x1 > x0) {
        dl->AddRectFilled(ImVec2(text_left + x0, y), ImVec2(text_left + x1, y + row_h_), sel_col);
      }
    }
    // text[b, e) at x without its selected part, which only advances the pen.
    auto draw_unselected = [&](float at, ImU32 col, std::uint64_t b, std::uint64_t e) {
      // Drawn whole when the row has no selected part or the run lies entirely outside [sb, se).
      if (se <= sb || e <= sb || b >= se) {
        return draw_run(dl, font_, at, y + pad_y, col, text(), b, e, adv);
      }
      if (b < sb) {
        at = draw_run(dl, font_, at, y + pad_y, col, text(), b, sb, adv);
      }
      // The selected middle is only measured, so the pen lands where the later selected pass ends
      // its text.
      at += ui::measure(text(), std::max(b, sb), std::min(e, se), adv);
      if (e > se) {
        at = draw_run(dl, font_, at, y + pad_y, col, text(), se, e, adv);
      }
      return at;
    };
    float x = text_left;
    if (spec_.code) {
      // The lexer gets the whole logical line, this row's bounds relative to it and the state
      // stored for the row. A wrapped row is thus coloured as part of its line, and run offsets
      // come back relative to ls.
      const auto [ls, le] = lines_.line_span(text(), line);
      json_lexer::json_highlight_layouter(std::string_view(text()).substr(ls, le - ls), rs - ls,
                                          re - ls, l.row_state(r), theme, runs, spec_.dialect);
      for (const auto& run : runs) {
        x = draw_unselected(x, run.color, ls + run.begin, ls + run.end);
      }
    } else {
      draw_unselected(x, text_col, rs, re);
    }
    // Selected text goes over the fill in the fixed selection text colour, starting at sb's x.
    if (se > sb) {
      draw_run(dl, font_, text_left + ui::measure(text(), rs, sb, adv), y + pad_y,
               theme::SELECTED_TEXT, text(), sb, se, adv);
    }
    if (focused && r == cursor_row_index) {
      // Caret x is the width from the row start to the cursor; max keeps a cursor before rs at the
      // row start.
      const float cx = text_left + ui::measure(text(), rs, std::max(rs, st_.cursor), adv);
      dl->AddLine(ImVec2(cx, y + 1.0f), ImVec2(cx, y + row_h_ - 1.0f), text_col, 1.0f);
      // Places the platform's input-method window at the caret.
      GImGui->PlatformImePos = ImVec2(cx - 1.0f, y);
    }
  }
}

} // namespace qn_app::editor
