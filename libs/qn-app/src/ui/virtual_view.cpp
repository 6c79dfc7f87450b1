/*
 * Draws a long read-only text by laying out only the rows and columns in view. show_virtualized
 * gets the line starts from the LineIndex, works out which scrollbars are needed, applies the
 * wheel and the scrollbars to a top row and first column kept in ImGui's state storage, and hands
 * the visible rows to virtual_rows. virtual_rows measures each row character by character up to
 * the width and draws only that part. The scroll state lives in a child window whose id is hashed
 * from the text length.
 */
#include "ui/virtual_view.hpp"

#include "theme/theme.hpp"
#include "ui/editor_paint.hpp"
#include "ui/wrap_layout.hpp"
#include "qn_json/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>

namespace qn_app::editor {
namespace {

using ui::GlyphAdvances;

// The most characters drawn on one row of the virtualised view, whatever the width.
constexpr std::size_t MAX_DRAWN_ROW_CHARS = 4096;
// Columns per notch of a horizontal wheel in the virtualised view.
constexpr int WHEEL_COLUMNS = 8;

} // namespace

void virtual_rows(gui::Gui& gui, const VirtualRowsView& view, std::size_t first, std::size_t last) {
  ImFont* font = ImGui::GetFont();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const GlyphAdvances adv = GlyphAdvances::from_font(*font);
  const ImU32 text_col = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 err_col = error_color(gui);
  const float pad_y = ImGui::GetStyle().ItemSpacing.y * 0.5f;
  const std::string_view text = view.text;
  for (std::size_t i = first; i < last; ++i) {
    const float y = view.y + static_cast<float>(i - first) * view.row_height;
    const auto [b, e] = view.lines->line_span(text, i);
    // When scrolled sideways, column_offset gives the byte of the first visible character of line
    // i; otherwise drawing starts at the line start b.
    const std::uint64_t start =
        view.first_column > 0 ? view.lines->column_offset(text, i, view.first_column) : b;
    // Only the part of the row that fits the width is drawn.
    std::uint64_t end = start;
    float w = 0;
    std::size_t chars = 0;
    // Width is tested before adding, so one character past the edge is still taken and the clip
    // rect cuts it. With width 100 and 8-pixel glyphs, 12 characters reach 96, a 13th makes 104,
    // and the loop stops. The character cap bounds rows of zero-width marks.
    while (end < e && w <= view.width && chars < MAX_DRAWN_ROW_CHARS) {
      const auto c = static_cast<unsigned char>(text[end]);
      if (c < 0x80) {
        w += adv.ascii[c];
        ++end;
      } else {
        std::size_t k = end;
        // decode_utf8 moves k past the whole multi-byte sequence.
        w += adv.of(qn_json::decode_utf8(text, k));
        end = k;
      }
      ++chars;
    }
    // Empty lines, and short lines scrolled past their end, draw nothing.
    if (end == start) {
      continue;
    }
    const std::string_view part = text.substr(start, end - start);
    gui.fonts().cover_text(part);
    const bool is_error = view.error_line && *view.error_line == i + 1;
    draw_run(dl, font, view.x, y + pad_y, is_error ? err_col : text_col, text, start, end, adv);
  }
}

void show_virtualized(gui::Gui& gui, LineIndex& lines, std::string_view text,
                      std::optional<std::uint64_t> error_line, std::optional<std::uint64_t> version,
                      std::string_view out_of_memory_text) {
  // Empty text shows a dimmed dash instead of an empty child window.
  if (text.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted("—");
    ImGui::PopStyleColor();
    return;
  }
  // A null result means memory ran out while finding the lines.
  const std::vector<std::uint64_t>* starts = lines.starts_unless_out_of_memory(text, version);
  if (starts == nullptr) {
    error_label(gui, out_of_memory_text);
    return;
  }
  const std::size_t rows = starts->size();
  const std::uint64_t max_cols = lines.max_line_chars(text);
  ImFont* font = style_font(gui, theme::TextStyle::Monospace);
  ImGui::PushFont(font);
  const ImGuiStyle& style = ImGui::GetStyle();
  // pad_y in virtual_rows is half of the spacing added here, which centres the text in its row.
  const float row_h = font->FontSize + style.ItemSpacing.y;
  // A text of another length starts at the top; one of the same length keeps its place.
  const std::uint64_t length = text.size();
  // A text of a different length gets a different child window and so fresh storage, which puts
  // the view back at row 0 and column 0.
  const ImGuiID id = ImHashData(&length, sizeof(length), ImGui::GetID("qn-virtual-scroll"));
  ImVec2 size = ImGui::GetContentRegionAvail();
  size.x = std::max(size.x, 64.0f);
  size.y = std::max(size.y, 64.0f);
  // Scrolling is done by hand below, so the window's own scrollbar and wheel handling are turned
  // off.
  ImGui::BeginChild(id, size, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoNavInputs);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID row_key = ImGui::GetID("top-row");
  const ImGuiID col_key = ImGui::GetID("first-column");
  std::int64_t top = storage->GetInt(row_key, 0);
  std::int64_t col = storage->GetInt(col_key, 0);

  const ImRect inner = window->InnerRect;
  const float bar = style.ScrollbarSize;
  const float col_w = std::max(1.0f, font->GetCharAdvance('0'));
  const auto total_rows = static_cast<std::int64_t>(rows);
  const auto total_cols = static_cast<std::int64_t>(max_cols);
  // A horizontal bar takes height, which can make a vertical bar needed. The vertical need is
  // therefore tested again after the horizontal one.
  bool need_v = static_cast<float>(total_rows) * row_h > inner.GetHeight();
  const bool need_h =
      static_cast<float>(total_cols) * col_w > inner.GetWidth() - (need_v ? bar : 0);
  need_v = static_cast<float>(total_rows) * row_h > inner.GetHeight() - (need_h ? bar : 0);
  const ImRect body(inner.Min,
                    ImVec2(inner.Max.x - (need_v ? bar : 0), inner.Max.y - (need_h ? bar : 0)));
  // At least one row and one column count as visible, even in a very small body.
  const auto visible_rows =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(body.GetHeight() / row_h));
  const auto visible_cols =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(body.GetWidth() / col_w));

  ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsWindowHovered()) {
    // Shift turns the vertical wheel into horizontal scrolling. A positive notch (wheel up) moves
    // the view up by WHEEL_ROWS rows.
    if (io.MouseWheel != 0 && !io.KeyShift) {
      top -= static_cast<std::int64_t>(std::lround(io.MouseWheel * WHEEL_ROWS));
    }
    float horizontal = io.MouseWheelH;
    if (io.KeyShift) {
      horizontal += io.MouseWheel;
    }
    if (horizontal != 0) {
      col -= static_cast<std::int64_t>(std::lround(horizontal * WHEEL_COLUMNS));
    }
  }
  // With 100 rows and 20 visible, top stays within 0..80, so the last page is full.
  top = std::clamp<std::int64_t>(top, 0, std::max<std::int64_t>(0, total_rows - visible_rows));
  col = std::clamp<std::int64_t>(col, 0, std::max<std::int64_t>(0, total_cols - visible_cols));
  if (need_v) {
    const ImRect bb(ImVec2(inner.Max.x - bar, inner.Min.y),
                    ImVec2(inner.Max.x, inner.Max.y - (need_h ? bar : 0)));
    ImS64 v = top;
    // ScrollbarEx reads and writes the position as a 64-bit value against the visible and total
    // counts.
    ImGui::ScrollbarEx(bb, ImGui::GetID("rows-bar"), ImGuiAxis_Y, &v, visible_rows, total_rows,
                       ImDrawFlags_RoundCornersNone);
    top = v;
  }
  if (need_h) {
    const ImRect bb(ImVec2(inner.Min.x, inner.Max.y - bar),
                    ImVec2(inner.Max.x - (need_v ? bar : 0), inner.Max.y));
    ImS64 v = col;
    ImGui::ScrollbarEx(bb, ImGui::GetID("columns-bar"), ImGuiAxis_X, &v, visible_cols, total_cols,
                       ImDrawFlags_RoundCornersNone);
    col = v;
  }
  // The clamped position is saved for the next frame.
  storage->SetInt(row_key, static_cast<int>(top));
  storage->SetInt(col_key, static_cast<int>(col));

  ImGui::ItemAdd(body, ImGui::GetID("rows"));
  ImGui::PushClipRect(body.Min, body.Max, true);
  VirtualRowsView view;
  view.lines = &lines;
  view.text = text;
  view.error_line = error_line;
  view.first_column = static_cast<std::uint64_t>(col);
  view.x = body.Min.x;
  view.y = body.Min.y;
  view.width = body.GetWidth();
  view.row_height = row_h;
  const auto first = static_cast<std::size_t>(top);
  // One extra row covers a partly visible last row; the end is capped at the row count.
  const auto last = static_cast<std::size_t>(std::min(total_rows, top + visible_rows + 1));
  virtual_rows(gui, view, first, last);
  ImGui::PopClipRect();

  ImGui::EndChild();
  ImGui::PopFont();
}

} // namespace qn_app::editor

