#pragma once
// The editing model of the code editor, apart from drawing: a cursor and a selection anchor as
// byte offsets on character boundaries of a UTF-8 text, the edits typing, deleting and pasting
// make, word moves, and an undo history that groups runs of typing and deleting and keeps
// within a memory bound.

#include "runtime/gui.hpp"
#include "ui/line_index.hpp"
#include "ui/wrap_layout.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qn_app::ui {

// Undo records of one text together hold at most this many bytes...
inline constexpr std::size_t UNDO_MEMORY_LIMIT = 32 * 1024 * 1024;
// ...and there are at most this many.
inline constexpr std::size_t UNDO_MAX_RECORDS = 10'000;
// Typing or deleting joins the previous step when it follows on within this time.
inline constexpr gui::Duration UNDO_GROUP_GAP = std::chrono::seconds(2);

enum class EditKind : std::uint8_t { Typing, Backspace, DeleteForward, Other };

// One change of a text: `removed` bytes at `pos` gave way to `inserted` bytes.
struct Edit {
  std::uint64_t pos = 0;
  std::uint64_t removed = 0;
  std::uint64_t inserted = 0;
  friend bool operator==(const Edit&, const Edit&) = default;
};

struct EditRecord {
  std::uint64_t pos = 0;
  std::string removed;
  std::string inserted;
  std::uint64_t cursor_before = 0;
  std::uint64_t anchor_before = 0;
  EditKind kind = EditKind::Other;
  gui::TimePoint when{};
};

class UndoHistory {
public:
  explicit UndoHistory(std::size_t memory_limit = UNDO_MEMORY_LIMIT)
      : memory_limit_(memory_limit) {}

  // Adds a step (joined to the last one when it continues a run of typing or deleting) and
  // drops the steps that could be redone. Steps beyond the bound go, oldest first; a step
  // larger than the bound alone empties the history. Out of memory (std::bad_alloc), the
  // history stays as it was.
  void record(EditRecord record);
  // The steps that undo and redo would take next; none when there is none.
  const EditRecord* last_undo() const noexcept { return undo_.empty() ? nullptr : &undo_.back(); }
  const EditRecord* last_redo() const noexcept { return redo_.empty() ? nullptr : &redo_.back(); }
  // Room for one more step on each list, so that moving a step from one to the other after
  // this cannot fail.
  void make_room_to_move();
  std::optional<EditRecord> take_undo();
  std::optional<EditRecord> take_redo();
  void push_redo(EditRecord record);
  void push_undo_kept(EditRecord record); // after a redo: back on the undo list, no join
  void clear() noexcept;
  // Ends the current run, so that the next edit starts a step of its own.
  void break_group() noexcept { joinable_ = false; }

  std::size_t undo_count() const noexcept { return undo_.size(); }
  std::size_t redo_count() const noexcept { return redo_.size(); }
  std::size_t bytes() const noexcept { return bytes_; }

private:
  static std::size_t size_of(const EditRecord& r) { return r.removed.size() + r.inserted.size(); }
  void trim();

  std::vector<EditRecord> undo_; // a vector, not a deque: tabs move only if this moves noexcept
  std::vector<EditRecord> redo_;
  std::size_t bytes_ = 0;
  std::size_t memory_limit_;
  bool joinable_ = false;
};

static_assert(std::is_nothrow_move_constructible_v<UndoHistory>,
              "a growing tab list moves its tabs instead of copying their texts and histories");

// Everything the editor keeps for one text area between frames.
struct TextAreaState {
  std::uint64_t cursor = 0;
  std::uint64_t anchor = 0;
  // The cursor sits at the end of a wrapped row rather than at the start of the next one.
  bool at_row_end = false;
  // The x position vertical moves aim for.
  std::optional<float> preferred_x;
  UndoHistory history;
  WrapLayout layout;
  // The text the caches belong to: the tab's revision, or for a plain field its length and
  // fingerprint.
  std::optional<std::uint64_t> synced_version;
  // Line starts of a plain field's text (a tab's input uses the tab's own index).
  LineIndex own_lines;
  // The text (counted as synced_version counts it) for which the area ran out of memory: it
  // shows the notice instead until the text is another.
  std::optional<std::uint64_t> out_of_memory_at;
  // An edit step of the last frame found no memory and changed nothing.
  bool edit_refused = false;
  bool drawn = false;
  bool keyboard_focus = false;
  bool focus_request = false;
  bool scroll_to_cursor = false;
  std::uint8_t scroll_tries = 0;
  bool mouse_selecting = false;
};

namespace text_edit {

// Character boundaries around an offset (a position inside a character moves to its start).
std::uint64_t floor_boundary(std::string_view text, std::uint64_t offset) noexcept;
std::uint64_t prev_char(std::string_view text, std::uint64_t offset) noexcept;
std::uint64_t next_char(std::string_view text, std::uint64_t offset) noexcept;
// Word moves: over white space, then over a run of word characters or of other signs.
std::uint64_t prev_word(std::string_view text, std::uint64_t offset) noexcept;
std::uint64_t next_word(std::string_view text, std::uint64_t offset) noexcept;
// The word (or run of signs, or of spaces) around an offset, for a double click.
std::pair<std::uint64_t, std::uint64_t> word_at(std::string_view text,
                                                std::uint64_t offset) noexcept;

bool has_selection(const TextAreaState& state) noexcept;
std::pair<std::uint64_t, std::uint64_t> selection(const TextAreaState& state) noexcept;
// Puts the cursor at `offset`, moving the anchor along unless `extend`.
void move_to(TextAreaState& state, std::uint64_t offset, bool extend) noexcept;
// Cursor and anchor clamped to the text and moved onto character boundaries.
void clamp(std::string_view text, TextAreaState& state) noexcept;

// The edits below change the text, the cursor and the history together or, out of memory
// (std::bad_alloc), not at all.
// Replaces the selection (or inserts at the cursor) and records the step.
Edit replace_selection(std::string& text, TextAreaState& state, std::string_view with,
                       EditKind kind, gui::TimePoint now);
// Backspace and Delete: the selection, else one character or one word.
std::optional<Edit> delete_backward(std::string& text, TextAreaState& state, bool word,
                                    gui::TimePoint now);
std::optional<Edit> delete_forward(std::string& text, TextAreaState& state, bool word,
                                   gui::TimePoint now);
std::optional<Edit> undo(std::string& text, TextAreaState& state);
std::optional<Edit> redo(std::string& text, TextAreaState& state);

// Typed characters as UTF-8: control characters other than tab and line feed, surrogates and
// values beyond U+10FFFF are dropped.
std::string typed_text(const std::vector<char32_t>& characters);
// Pasted text as UTF-8: every byte that is not part of well-formed UTF-8 becomes U+FFFD and
// NUL characters are dropped.
std::string checked_paste(std::string_view text);

} // namespace text_edit

} // namespace qn_app::ui
