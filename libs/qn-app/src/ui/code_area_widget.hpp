#pragma once
// One frame of one code area, in two halves: code_area.cpp runs the frame (mouse, keys, edits
// and running out of memory), code_area_draw.cpp draws the rows and the frame and keeps the
// cursor in view. Private to the two.

#include "ui/code_area.hpp"

#include <cstddef>
#include <cstdint>
#include <imgui_internal.h>
#include <string>
#include <vector>

namespace qn_app::editor {

class Area {
public:
  Area(gui::Gui& gui, const AreaSpec& spec)
      : gui_(gui), spec_(spec), text_(spec.text != nullptr ? spec.text : spec.shared_text),
        st_(*spec.state), lines_(*spec.lines) {}

  // Runs one frame of the widget; true when the user changed the text. Running out of memory
  // while building for the text (the line starts, the rows) shows the out-of-memory notice in
  // place of the area until the text changes. An edit step that finds no memory leaves the
  // text as it was and is marked refused (`edit_refused`); the steps before it stay.
  bool run();

private:
  bool run_frame();
  // Closes what run_frame opened and has not closed.
  void close_opened();
  // After std::bad_alloc outside an edit step: closes what the frame opened, drops what was
  // built for the text and shows the notice. True when an edit went in before the failure.
  bool give_up();
  // After std::bad_alloc in an edit step, which changed nothing: closes what the frame opened
  // and marks the step refused. True when an earlier edit of the frame went in.
  bool refuse_edit();
  const std::string& text() const { return *text_; }
  // The text to edit in place: the area's own copy from the first edit of the frame on, when
  // the text it draws may be read elsewhere.
  std::string& writable();
  // One edit step (a std::optional<Edit>): either it changes the text whole or, out of memory,
  // not at all; a change is then applied to the caches.
  template <class Step> void edit(Step&& step);
  std::uint64_t sync_key() const {
    return spec_.version ? *spec_.version : text_fingerprint(text());
  }
  const std::vector<std::uint64_t>& line_starts() {
    return spec_.version ? lines_.starts(text(), *spec_.version) : lines_.starts(text());
  }
  float x_in_row(std::size_t row, std::uint64_t offset) const {
    const std::uint64_t rs = layout().row_start(row);
    return ui::measure(text(), rs, std::max(rs, offset), layout().advances());
  }
  // The character boundary of a row nearest to x; `end_affinity` tells whether it is the end
  // of a wrapped row.
  std::uint64_t offset_at_x(std::size_t row, float x, bool& end_affinity) const;
  std::uint64_t offset_at_mouse(ImVec2 mouse, bool& end_affinity) const;
  const ui::WrapLayout& layout() const { return st_.layout; }
  std::size_t cursor_row() const { return layout().row_of(text(), st_.cursor, st_.at_row_end); }

  void apply(const ui::Edit& edit);
  void handle_mouse(bool hovered, bool focused);
  void handle_keys();
  void move_vertically(long rows, bool extend);
  void draw(bool focused);
  void draw_frame(bool hovered, bool focused);
  void keep_cursor_in_view();

  gui::Gui& gui_;
  const AreaSpec& spec_;
  // The text drawn, and the one edited once writable() has been asked for it.
  const std::string* text_;
  std::string* own_ = nullptr;
  ui::TextAreaState& st_;
  LineIndex& lines_;
  ImGuiWindow* window_ = nullptr;
  ImFont* font_ = nullptr;
  ImVec2 origin_{};
  float row_h_ = 0;
  float text_x_ = 0;
  float gutter_w_ = 0;
  bool gutter_ = false;
  std::size_t visible_rows_ = 1;
  bool changed_ = false;
  // What run_frame has opened and not closed yet, and whether an edit step is under way.
  bool font_pushed_ = false;
  bool colour_pushed_ = false;
  bool child_open_ = false;
  bool editing_ = false;
};

} // namespace qn_app::editor
