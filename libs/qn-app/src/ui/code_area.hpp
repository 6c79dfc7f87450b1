#pragma once
// The code area: the editing widget of a text (cursor and selection as byte offsets, undo,
// soft wrap, JSON colouring, line-number gutter and error line), also serving plain
// multi-line fields (no colours, no gutter). Every area is a field to the eye: the text-edit
// fill inside a frame whose stroke turns to the accent while hovered or focused.

#include "runtime/gui.hpp"
#include "ui/json_lexer.hpp"
#include "ui/line_index.hpp"
#include "ui/text_edit.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <imgui.h>
#include <optional>
#include <string>
#include <string_view>

namespace qn_app::editor {

// Texts with more lines get no gutter.
inline constexpr std::size_t GUTTER_MAX_LINES = 4000;
inline constexpr float GUTTER_MIN_WIDTH = 40.0f;
// The code area asks for min(max(lines, 8), 200) rows of height.
inline constexpr std::size_t MIN_DESIRED_ROWS = 8;
inline constexpr std::size_t MAX_DESIRED_ROWS = 200;
// The stroke around the area, in points.
inline constexpr float FIELD_FRAME_WIDTH = 1.0f;
// The least width of every area and the least height of a code area.
inline constexpr float MIN_AREA_SIDE = 64.0f;
// A text arriving in the area is scanned for characters the font atlas lacks only up to this
// size; longer texts are shown read-only elsewhere.
inline constexpr std::uint64_t COVER_SCAN_MAX_BYTES = 2'097'152;

bool shows_gutter(std::size_t line_count) noexcept;
std::size_t desired_rows(std::size_t line_count) noexcept;

// Identities kept by the framework for a tab's text: the text area (from the tab id alone) and
// the scroll area (salted with "qn-editor-scroll").
ImGuiID text_area_id(std::uint64_t tab_id) noexcept;
ImGuiID scroll_area_id(std::uint64_t tab_id) noexcept;

// What one code area edits and how it looks.
struct AreaSpec {
  ImGuiID id = 0;
  ImGuiID scroll_id = 0;
  // The scroll area's name, when it has one (the window is then "<parent>/<name>_<id>").
  std::string_view scroll_name;
  // The text, drawn and edited in place...
  std::string* text = nullptr;
  // ...or a text others may read, drawn as it is, and what gives the text to edit (a copy of
  // its own), asked for by the first edit of a frame.
  const std::string* shared_text = nullptr;
  std::function<std::string&()> writable_text;
  ui::TextAreaState* state = nullptr;
  LineIndex* lines = nullptr;
  // The text's revision; none for a plain field, whose changes are noticed by fingerprint.
  std::optional<std::uint64_t> version;
  bool code = false; // JSON colours, gutter and error line
  // Which strings the colours know: JSON5 has single-quoted ones too.
  ui::json_lexer::Dialect dialect = ui::json_lexer::Dialect::Json;
  std::optional<std::uint64_t> error_line;
  ImVec2 size{0, 0};
  // Shown dimmed on the first row while the text is empty.
  std::string_view hint;
  // Shown in place of the area when memory runs out.
  std::string_view out_of_memory_text;
};

// Runs one frame of the area; true when the user changed the text. An edit step that found no
// memory changed nothing and is marked refused in the state: see raise_refused_edit.
bool code_area(gui::Gui& gui, const AreaSpec& spec);

// Once the caller has taken in the changes of the area's frame: an edit step refused for want
// of memory fails the rest of the page's frame (std::bad_alloc), whose guard says so.
void raise_refused_edit(ui::TextAreaState& state);

// A plain multi-line field (no colours, no gutter) filling `size` (0 = the space left), with
// `hint` shown dimmed while the text is empty; true when the user changed the text in this
// frame. An edit refused for want of memory fails the frame as raise_refused_edit says.
bool plain_text_area(gui::Gui& gui, std::string_view id, std::string& text,
                     ui::TextAreaState& state, ImVec2 size = ImVec2(0, 0),
                     std::string_view hint = {}, std::string_view out_of_memory_text = {});

// Selects [start, end) of `text` in an area that has been drawn (cursor at end), scrolls it
// into view and, when `focus` is set, gives the area the keyboard focus.
void select_in_area(std::string_view text, ui::TextAreaState& area, std::uint64_t start,
                    std::uint64_t end, gui::Gui& gui, bool focus);

} // namespace qn_app::editor
