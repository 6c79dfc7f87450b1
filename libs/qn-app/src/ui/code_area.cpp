/*
 * Runs one frame of a text-editing widget whose cursor and selection are byte offsets into a UTF-8
 * string, with soft wrap through a WrapLayout and line starts through a LineIndex. An Area is
 * built for each call of code_area. Its run guards against running out of memory, and run_frame
 * first resyncs with a text replaced from outside. It then pushes the monospace font, the fill
 * colour and a child window, lays out rows, settles keyboard focus, handles the mouse and then the
 * keys, and draws. Every text change goes through edit, which runs the step with editing_ set and
 * then updates the caches through apply. That ordering lets run tell a refused step, which left
 * everything intact, from a failure during the cache update. The flags child_open_, colour_pushed_
 * and font_pushed_ record what is pushed, so close_opened can balance the ImGui stacks after an
 * exception.
 */
#include "ui/code_area.hpp"

#include "qn_json/unicode.hpp"
#include "theme/theme.hpp"
#include "ui/code_area_widget.hpp"
#include "ui/editor_paint.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <new>
#include <utility>
#include <vector>

namespace qn_app::editor {

using ui::Edit;
using ui::EditKind;
using ui::GlyphAdvances;
using ui::TextAreaState;
namespace text_edit = ui::text_edit;

namespace {

// Counts the decimal digits of n, with 0 counting as one: 9 gives 1, 10 gives 2 and 4000 gives 4.
std::size_t decimal_digits(std::size_t n) {
  std::size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

} // namespace

// Walks the row's characters, summing their advances, and returns the first character whose
// horizontal middle lies right of x. With 8-point glyphs, x = 3 returns the row start and x = 5
// returns the second character. Past every glyph it returns the row end.
std::uint64_t Area::offset_at_x(std::size_t row, float x, bool& end_affinity) const {
  const ui::WrapLayout& l = layout();
  const std::uint64_t rs = l.row_start(row);
  const std::uint64_t re = l.row_end(text(), row);
  const GlyphAdvances& adv = l.advances();
  float acc = 0;
  std::size_t i = rs;
  end_affinity = false;
  while (i < re) {
    std::size_t j = i;
    const auto b = static_cast<unsigned char>(text()[i]);
    float w;
    // ASCII bytes read their width from the table; other bytes decode one UTF-8 character, and
    // decode_utf8 advances j past it.
    if (b < 0x80) {
      w = adv.ascii[b];
      ++j;
    } else {
      w = adv.of(qn_json::decode_utf8(text(), j));
    }
    if (x < acc + w * 0.5f) {
      return i;
    }
    acc += w;
    i = j;
  }
  // The end of a row that the next row continues by wrapping is also where that row starts; the
  // affinity flag tells the cursor to sit at the end of this row instead.
  end_affinity = row + 1 < l.row_count() && !l.starts_line(text(), row + 1);
  return re;
}

std::uint64_t Area::offset_at_mouse(ImVec2 mouse, bool& end_affinity) const {
  // The mouse is converted to a fractional row: with an 18-point row, a point 40 below the origin
  // gives 2.22, so row 2.
  const float rel = (mouse.y - origin_.y) / row_h_;
  const auto rows = static_cast<long>(layout().row_count());
  if (rel >= static_cast<float>(rows)) {
    // Below the last line: the end of the text, as in every editor.
    end_affinity = false;
    return text().size();
  }
  // A point above the first row gives a negative row, which the clamp brings to row 0.
  const long row = std::clamp(static_cast<long>(std::floor(rel)), 0L, rows - 1);
  return offset_at_x(static_cast<std::size_t>(row), mouse.x - (origin_.x + text_x_), end_affinity);
}

// On the first call of a frame, chooses the string to edit: spec_.text, or the copy that
// spec_.writable_text hands out. It repoints text() and the layout at that string, and later calls
// return the same one.
std::string& Area::writable() {
  if (own_ == nullptr) {
    own_ = spec_.text != nullptr ? spec_.text : &spec_.writable_text();
    text_ = own_;
    st_.layout.bind(*own_);
  }
  return *own_;
}

// editing_ is true only while the step runs, so a bad_alloc inside it is taken as a refused step.
// The cache update in apply runs after the flag is cleared.
template <class Step> void Area::edit(Step&& step) {
  editing_ = true;
  const std::optional<Edit> e = step();
  editing_ = false;
  if (e) {
    apply(*e);
  }
}

void Area::apply(const Edit& edit) {
  // The text has changed: whatever follows, the caller learns of it.
  changed_ = true;
  st_.scroll_to_cursor = true;
  st_.scroll_tries = 0;
  // The line index and the layout are patched in place from the edit's position, removed length
  // and inserted text, not rebuilt.
  lines_.apply_edit(text(), edit.pos, edit.removed, edit.inserted, std::nullopt);
  st_.layout.apply_edit(text(), edit.pos, edit.removed, edit.inserted);
}

void Area::handle_mouse(bool hovered, bool focused) {
  ImGuiIO& io = ImGui::GetIO();
  bool affinity = false;
  if (hovered && io.MouseClicked[0]) {
    const std::uint64_t off = offset_at_mouse(io.MousePos, affinity);
    // A double click selects the word around the point; a single click moves the cursor (Shift
    // extends the selection) and starts a drag selection.
    if (io.MouseDoubleClicked[0]) {
      const auto [b, e] = text_edit::word_at(text(), off);
      st_.anchor = b;
      st_.cursor = e;
      st_.at_row_end = false;
    } else {
      text_edit::move_to(st_, off, io.KeyShift);
      st_.at_row_end = affinity;
      st_.mouse_selecting = true;
    }
    st_.preferred_x.reset();
    st_.history.break_group();
  } else if (st_.mouse_selecting && io.MouseDown[0] && focused) {
    st_.cursor = offset_at_mouse(io.MousePos, affinity);
    st_.at_row_end = affinity;
    // Dragging past the edges scrolls.
    if (io.MousePos.y < window_->InnerRect.Min.y) {
      ImGui::SetScrollY(window_, std::max(0.0f, window_->Scroll.y - row_h_));
      // The repaint keeps the scroll going while the mouse is held still beyond the edge.
      gui_.request_repaint();
    } else if (io.MousePos.y > window_->InnerRect.Max.y) {
      ImGui::SetScrollY(window_, window_->Scroll.y + row_h_);
      gui_.request_repaint();
    }
  }
  // Releasing the button anywhere ends the drag, even outside the area.
  if (!io.MouseDown[0]) {
    st_.mouse_selecting = false;
  }
}

void Area::move_vertically(long rows, bool extend) {
  const std::size_t row = cursor_row();
  // preferred_x survives a run of vertical moves, so passing through a short row does not lose the
  // starting column.
  const float px = st_.preferred_x.value_or(x_in_row(row, st_.cursor));
  const long last = static_cast<long>(layout().row_count()) - 1;
  const long target = static_cast<long>(row) + rows;
  std::uint64_t off;
  bool affinity = false;
  // Moving above the first row goes to the start of the text, and below the last row to its end.
  if (target < 0) {
    off = 0;
  } else if (target > last) {
    off = text().size();
  } else {
    off = offset_at_x(static_cast<std::size_t>(target), px, affinity);
  }
  text_edit::move_to(st_, off, extend);
  st_.at_row_end = affinity;
  st_.preferred_x = px;
}

void Area::handle_keys() {
  ImGuiIO& io = ImGui::GetIO();
  const gui::TimePoint now = gui_.now();
  const bool ctrl = io.KeyCtrl;
  const bool shift = io.KeyShift;
  auto pressed = [](int key) { return ImGui::IsKeyPressed(key, true); };
  auto moved = [&] {
    st_.scroll_to_cursor = true;
    st_.scroll_tries = 0;
    st_.history.break_group();
  };

  if (!io.InputQueueCharacters.empty()) {
    // Typed characters are taken unless Ctrl is held without Alt, so a Ctrl shortcut does not also
    // type its letter. The queue is emptied either way.
    if (!ctrl || io.KeyAlt) {
      edit([&]() -> std::optional<Edit> {
        std::vector<char32_t> typed(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end());
        const std::string s = text_edit::typed_text(typed);
        if (s.empty()) {
          return std::nullopt;
        }
        gui_.fonts().cover_text(s);
        return text_edit::replace_selection(writable(), st_, s, EditKind::Typing, now);
      });
    }
    io.InputQueueCharacters.resize(0);
  }
  if (pressed(GLFW_KEY_ENTER) || pressed(GLFW_KEY_KP_ENTER)) {
    edit([&]() -> std::optional<Edit> {
      return text_edit::replace_selection(writable(), st_, "\n", EditKind::Other, now);
    });
  }
  // Ctrl+Tab is left alone; a plain Tab inserts a tab as typing.
  if (pressed(GLFW_KEY_TAB) && !ctrl) {
    edit([&]() -> std::optional<Edit> {
      return text_edit::replace_selection(writable(), st_, "\t", EditKind::Typing, now);
    });
  }
  if (pressed(GLFW_KEY_BACKSPACE)) {
    edit([&] { return text_edit::delete_backward(writable(), st_, ctrl, now); });
  }
  if (pressed(GLFW_KEY_DELETE)) {
    edit([&] { return text_edit::delete_forward(writable(), st_, ctrl, now); });
  }
  if (ctrl && pressed(GLFW_KEY_A)) {
    st_.anchor = 0;
    st_.cursor = text().size();
    st_.at_row_end = false;
    st_.history.break_group();
  }
  // Copies the selection; with Ctrl+X it also removes it, the cut being done by delete_forward on
  // the selection still held in st_.
  if (ctrl && (pressed(GLFW_KEY_C) || pressed(GLFW_KEY_X)) && text_edit::has_selection(st_)) {
    edit([&]() -> std::optional<Edit> {
      const auto [b, e] = text_edit::selection(st_);
      ImGui::SetClipboardText(text().substr(b, e - b).c_str());
      if (!ImGui::IsKeyPressed(GLFW_KEY_X, true)) {
        return std::nullopt;
      }
      return text_edit::delete_forward(writable(), st_, false, now);
    });
  }
  if (ctrl && pressed(GLFW_KEY_V)) {
    edit([&]() -> std::optional<Edit> {
      const char* clip = ImGui::GetClipboardText();
      if (clip == nullptr || *clip == '\0') {
        return std::nullopt;
      }
      const std::string s = text_edit::checked_paste(clip);
      if (s.empty()) {
        return std::nullopt;
      }
      gui_.fonts().cover_text(s);
      return text_edit::replace_selection(writable(), st_, s, EditKind::Other, now);
    });
  }
  // Ctrl+Z without Shift undoes; Ctrl+Y or Ctrl+Shift+Z redoes.
  if (ctrl && !shift && pressed(GLFW_KEY_Z)) {
    edit([&] { return text_edit::undo(writable(), st_); });
  }
  if (ctrl && (pressed(GLFW_KEY_Y) || (shift && pressed(GLFW_KEY_Z)))) {
    edit([&] { return text_edit::redo(writable(), st_); });
  }

  if (pressed(GLFW_KEY_LEFT)) {
    // With a selection and no Shift, the arrow collapses the selection to its near edge instead of
    // moving.
    if (text_edit::has_selection(st_) && !shift) {
      text_edit::move_to(st_, text_edit::selection(st_).first, false);
    } else {
      text_edit::move_to(st_,
                         ctrl ? text_edit::prev_word(text(), st_.cursor)
                              : text_edit::prev_char(text(), st_.cursor),
                         shift);
    }
    st_.preferred_x.reset();
    moved();
  }
  if (pressed(GLFW_KEY_RIGHT)) {
    if (text_edit::has_selection(st_) && !shift) {
      text_edit::move_to(st_, text_edit::selection(st_).second, false);
    } else {
      text_edit::move_to(st_,
                         ctrl ? text_edit::next_word(text(), st_.cursor)
                              : text_edit::next_char(text(), st_.cursor),
                         shift);
    }
    st_.preferred_x.reset();
    moved();
  }
  if (pressed(GLFW_KEY_UP)) {
    move_vertically(-1, shift);
    moved();
  }
  if (pressed(GLFW_KEY_DOWN)) {
    move_vertically(1, shift);
    moved();
  }
  if (pressed(GLFW_KEY_PAGE_UP)) {
    // Page Up and Page Down move the cursor by the visible row count and scroll by the same
    // height.
    move_vertically(-static_cast<long>(visible_rows_), shift);
    ImGui::SetScrollY(
        window_, std::max(0.0f, window_->Scroll.y - static_cast<float>(visible_rows_) * row_h_));
    moved();
  }
  if (pressed(GLFW_KEY_PAGE_DOWN)) {
    move_vertically(static_cast<long>(visible_rows_), shift);
    ImGui::SetScrollY(window_, window_->Scroll.y + static_cast<float>(visible_rows_) * row_h_);
    moved();
  }
  if (pressed(GLFW_KEY_HOME)) {
    // Home goes to the start of the visual row, or of the text with Ctrl.
    const std::uint64_t off = ctrl ? 0 : layout().row_start(cursor_row());
    text_edit::move_to(st_, off, shift);
    st_.preferred_x.reset();
    moved();
  }
  if (pressed(GLFW_KEY_END)) {
    if (ctrl) {
      text_edit::move_to(st_, text().size(), shift);
    } else {
      const std::size_t row = cursor_row();
      text_edit::move_to(st_, layout().row_end(text(), row), shift);
      // Same end-of-row affinity rule as offset_at_x.
      st_.at_row_end = row + 1 < layout().row_count() && !layout().starts_line(text(), row + 1);
    }
    st_.preferred_x.reset();
    moved();
  }
}

bool Area::run() {
  // If this same text has already failed for want of memory, only the notice is shown, with no new
  // attempt, until the text changes.
  if (st_.out_of_memory_at && *st_.out_of_memory_at == sync_key()) {
    error_label(gui_, spec_.out_of_memory_text);
    return false;
  }
  st_.out_of_memory_at.reset();
  try {
    return run_frame();
  } catch (const std::bad_alloc&) {
    // A failure inside an edit step is only refused; a failure anywhere else gives the area up.
    return editing_ ? refuse_edit() : give_up();
  }
}

// Unwinds only what run_frame had pushed when the exception came, so the ImGui stacks stay
// balanced.
void Area::close_opened() {
  if (child_open_) {
    ImGui::EndChild();
    child_open_ = false;
  }
  if (colour_pushed_) {
    ImGui::PopStyleColor();
    colour_pushed_ = false;
  }
  if (font_pushed_) {
    ImGui::PopFont();
    font_pushed_ = false;
  }
}

bool Area::refuse_edit() {
  close_opened();
  // The step left the text, the cursor and the history as they were; the caches follow the
  // text, edits of this frame before the step included.
  st_.mouse_selecting = false;
  st_.edit_refused = true;
  // Edits applied earlier in this frame are still reported as a change.
  return changed_;
}

// Drops the history, layout and line index, and clamps the cursor and selection to the text.
bool Area::give_up() {
  close_opened();
  // The caches may stand half updated; the text is whole (every change of it is one step).
  st_.history.clear();
  st_.layout.invalidate();
  st_.mouse_selecting = false;
  lines_.clear();
  text_edit::clamp(text(), st_);
  // Every frame would fail alike: the notice stays until the text is another.
  st_.out_of_memory_at = sync_key();
  error_label(gui_, spec_.out_of_memory_text);
  return changed_;
}

bool Area::run_frame() {
  ImGuiContext& g = *GImGui;
  ImGuiIO& io = g.IO;

  // A text replaced from outside: the caches and the edit history belong to the old one.
  const std::uint64_t key = sync_key();
  // For a plain field, whose key is its fingerprint, the line index is also cleared; with a
  // version, the line index is kept.
  if (st_.synced_version != key) {
    st_.history.clear();
    st_.layout.invalidate();
    st_.mouse_selecting = false;
    text_edit::clamp(text(), st_);
    if (!spec_.version) {
      lines_.clear();
    }
    st_.synced_version = key;
    // Only texts up to 2 MiB are scanned with cover_text.
    if (text().size() <= COVER_SCAN_MAX_BYTES) {
      gui_.fonts().cover_text(text());
    }
  }
  const std::size_t line_count = line_starts().size();

  font_ = style_font(gui_, theme::TextStyle::Monospace);
  ImGui::PushFont(font_);
  font_pushed_ = true;
  // A row is one font height plus the vertical item spacing.
  row_h_ = font_->FontSize + g.Style.ItemSpacing.y;
  ImVec2 size = spec_.size;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // A zero or negative size takes the space that is left.
  if (size.x <= 0) {
    size.x = avail.x;
  }
  if (size.y <= 0) {
    size.y = avail.y;
  }
  size.x = std::max(size.x, MIN_AREA_SIDE);
  // A plain field may be one row high, like the buttons beside it.
  size.y = std::max(size.y, spec_.code ? MIN_AREA_SIDE : row_h_);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, theme::text_edit_background(theme::dark_in_use(gui_)));
  colour_pushed_ = true;
  const std::string scroll_name(spec_.scroll_name);
  ImGui::BeginChildEx(scroll_name.empty() ? nullptr : scroll_name.c_str(), spec_.scroll_id, size,
                      false, ImGuiWindowFlags_NoNavInputs);
  child_open_ = true;
  window_ = ImGui::GetCurrentWindow();

  const GlyphAdvances adv = GlyphAdvances::from_font(*font_);
  const float digit = adv.ascii['0'] > 0 ? adv.ascii['0'] : font_->FontSize * 0.5f;
  gutter_ = spec_.code && shows_gutter(line_count);
  // The gutter holds the digits plus two, and is at least 40 points wide; 1234 lines with 8-point
  // digits give 6 × 8 = 48.
  gutter_w_ = gutter_ ? std::max(GUTTER_MIN_WIDTH,
                                 static_cast<float>(decimal_digits(line_count) + 2) * digit)
                      : 0.0f;
  // A plain field keeps its text off the frame as the framework's own fields do.
  text_x_ = gutter_w_ + (gutter_ ? digit * 0.5f : g.Style.FramePadding.x);
  const float width = ImGui::GetContentRegionAvail().x;
  // Room for the cursor at the end of a full row.
  const float wrap_w = std::max(digit, std::floor(width - text_x_ - 2.0f));
  // The layout is rebuilt only when the glyph widths, the wrap width or the dialect change;
  // otherwise apply has kept it current.
  if (!st_.layout.valid_for(adv.key, wrap_w, spec_.dialect)) {
    st_.layout.build(text(), adv, wrap_w, spec_.dialect);
  }
  // Rebinding is needed every frame, since text() may point to a different string than in the last
  // frame.
  st_.layout.bind(text());
  origin_ = window_->DC.CursorPos;
  visible_rows_ =
      std::max<std::size_t>(1, static_cast<std::size_t>(window_->InnerRect.GetHeight() / row_h_));
  const std::size_t desired = spec_.code ? desired_rows(line_count) : 1;
  // The content is as tall as the wrapped rows or the desired rows, whichever is more; a plain
  // field desires only one.
  const float content_h = static_cast<float>(std::max(st_.layout.row_count(), desired)) * row_h_;
  const ImRect bb(origin_, ImVec2(origin_.x + width, origin_.y + content_h));
  ImGui::ItemSize(bb);
  ImGui::ItemAdd(bb, spec_.id);
  // The whole box is the field: the empty part below the text takes clicks too.
  const ImRect hit(bb.Min, ImVec2(bb.Max.x, std::max(bb.Max.y, window_->InnerRect.Max.y)));
  const bool hovered = ImGui::ItemHoverable(hit, spec_.id);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  }

  // Keyboard focus: taken by a click in the text or by select_range; a click elsewhere than
  // this scroll area gives it up; clicking the scroll bar keeps it.
  auto take_focus = [&] {
    ImGui::SetActiveID(spec_.id, window_);
    ImGui::SetFocusID(spec_.id, window_);
    ImGui::FocusWindow(window_);
    st_.keyboard_focus = true;
  };
  // A focus request from select_in_area is consumed here, once.
  if (st_.focus_request) {
    st_.focus_request = false;
    take_focus();
  }
  if (hovered && io.MouseClicked[0]) {
    take_focus();
  } else if (io.MouseClicked[0] && !ImGui::IsWindowHovered()) {
    st_.keyboard_focus = false;
    if (g.ActiveId == spec_.id) {
      ImGui::ClearActiveID();
    }
  }
  // A focus the state still holds is restored as the active item when nothing else is active and
  // this window has navigation focus.
  if (st_.keyboard_focus && g.ActiveId == 0 && g.NavWindow == window_) {
    ImGui::SetActiveID(spec_.id, window_);
  }
  const bool focused = g.ActiveId == spec_.id;

  handle_mouse(hovered, focused);
  if (focused) {
    // Other widgets stay clickable while the text holds the keyboard.
    g.ActiveIdAllowOverlap = !io.MouseDown[0];
    g.WantTextInputNextFrame = 1;
    handle_keys();
  }
  // Rows added by this frame's edits extend the content at once.
  const float new_h = static_cast<float>(std::max(st_.layout.row_count(), desired)) * row_h_;
  // Rows added by this frame's edits extend the scrollable height now, not on the next frame.
  window_->DC.CursorMaxPos.y = std::max(window_->DC.CursorMaxPos.y, origin_.y + new_h);

  draw(focused);
  draw_frame(hovered, focused);
  keep_cursor_in_view();
  st_.drawn = true;

  // The three are popped in reverse order of pushing, and each flag is cleared so close_opened
  // cannot pop twice.
  ImGui::EndChild();
  child_open_ = false;
  ImGui::PopStyleColor();
  colour_pushed_ = false;
  ImGui::PopFont();
  font_pushed_ = false;
  return changed_;
}

bool shows_gutter(std::size_t line_count) noexcept {
  return line_count <= GUTTER_MAX_LINES;
}

std::size_t desired_rows(std::size_t line_count) noexcept {
  // 3 lines ask for 8 rows and 500 ask for 200.
  return std::min(std::max(line_count, MIN_DESIRED_ROWS), MAX_DESIRED_ROWS);
}

ImGuiID text_area_id(std::uint64_t tab_id) noexcept {
  return ImHashData(&tab_id, sizeof(tab_id), 0);
}

ImGuiID scroll_area_id(std::uint64_t tab_id) noexcept {
  // Hashes the same tab id as text_area_id but with a seed made from a fixed string, so the two
  // ids differ.
  return ImHashData(&tab_id, sizeof(tab_id), ImHashStr("qn-editor-scroll"));
}

bool code_area(gui::Gui& gui, const AreaSpec& spec) {
  return Area(gui, spec).run();
}

bool plain_text_area(gui::Gui& gui, std::string_view id, std::string& text,
                     ui::TextAreaState& state, ImVec2 size, std::string_view hint,
                     std::string_view out_of_memory_text) {
  AreaSpec spec;
  spec.id = ImGui::GetID(id.data(), id.data() + id.size());
  std::string scroll(id);
  scroll += "-scroll";
  spec.scroll_id = ImGui::GetID(scroll.c_str());
  // Naming the scroll child after the field id keeps one field's scroll window apart from
  // another's.
  spec.scroll_name = scroll;
  spec.text = &text;
  spec.state = &state;
  spec.lines = &state.own_lines;
  spec.size = size;
  spec.hint = hint;
  spec.out_of_memory_text = out_of_memory_text;
  const bool changed = code_area(gui, spec);
  if (changed) {
    // Stores the fingerprint of the edited text as synced, so the next frame does not take the
    // user's own edit for a text replaced from outside and clear the history.
    state.synced_version = text_fingerprint(text);
  }
  raise_refused_edit(state);
  return changed;
}

void raise_refused_edit(TextAreaState& state) {
  // exchange clears the flag, so a refused edit throws only once.
  if (std::exchange(state.edit_refused, false)) {
    throw std::bad_alloc();
  }
}

void select_in_area(std::string_view text, TextAreaState& area, std::uint64_t start,
                    std::uint64_t end, gui::Gui& gui, bool focus) {
  if (!area.drawn) {
    // An area not yet drawn has no state to select in; the call does nothing.
    return;
  }
  // Both offsets are floored to character boundaries, so the selection never splits a UTF-8
  // character.
  start = text_edit::floor_boundary(text, start);
  end = text_edit::floor_boundary(text, end);
  area.anchor = start;
  area.cursor = end;
  area.at_row_end = false;
  area.preferred_x.reset();
  area.scroll_to_cursor = true;
  area.scroll_tries = 0;
  area.history.break_group();
  if (focus) {
    area.focus_request = true;
  }
  // The repaint makes the next frame apply the selection, the scroll and any focus request.
  gui.request_repaint();
}

} // namespace qn_app::editor
