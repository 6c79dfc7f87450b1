/*
 * Keeps the undo history of a text area and carries out its edits on a UTF-8 string. Cursor, word
 * and boundary moves are in whole characters. Edit functions record an `EditRecord` in the history
 * before changing the text. `undo` and `redo` move records between the two stacks, after checking
 * that they still match the text. Memory is reserved before anything changes, so an allocation
 * failure leaves the text and history as they were. Each change returns an `Edit` of position,
 * removed length and inserted length, which matches the arguments of `LineIndex::apply_edit`.
 */
#include "ui/text_edit.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>

namespace qn_app::ui {

void UndoHistory::record(EditRecord r) {
  // The step goes in first and the steps that could be redone go after it: a step that finds
  // no memory leaves the history as it was.
  bool joined = false;
  // Joining needs a joinable last step of the same kind, within UNDO_GROUP_GAP of it.
  if (joinable_ && !undo_.empty()) {
    EditRecord& last = undo_.back();
    const bool in_time = r.when - last.when <= UNDO_GROUP_GAP;
    if (in_time && r.kind == last.kind) {
      // Typing joins when it starts where the last insertion ended. Example: "a" at 5, then "b" at
      // 6, make one step inserting "ab" at 5.
      if (r.kind == EditKind::Typing && r.removed.empty() &&
          r.pos == last.pos + last.inserted.size()) {
        last.inserted += r.inserted;
        joined = true;
      } else if (r.kind == EditKind::Backspace && r.inserted.empty() && last.inserted.empty() &&
                 r.pos + r.removed.size() == last.pos) {
        // Backspaces run leftwards: removing byte 4 and then byte 3 prepends the new byte and
        // moves the step to 3.
        last.removed.insert(0, r.removed);
        last.pos = r.pos;
        joined = true;
      } else if (r.kind == EditKind::DeleteForward && r.inserted.empty() && last.inserted.empty() &&
                 r.pos == last.pos) {
        // Forward deletes stay at one position, so each removal is appended.
        last.removed += r.removed;
        joined = true;
      }
    }
  }
  // Taken before `r` may be moved from.
  const std::size_t added = size_of(r);
  if (joined) {
    undo_.back().when = r.when;
  } else {
    // A step of kind Other never takes later steps into it.
    const bool joinable = r.kind != EditKind::Other;
    undo_.push_back(std::move(r));
    joinable_ = joinable;
  }
  bytes_ += added;
  // A new step ends the redo branch, so the sizes of the redo records leave the count.
  for (const auto& redo : redo_) {
    bytes_ -= size_of(redo);
  }
  redo_.clear();
  trim();
}

// With one free slot in each stack, the later push_back of a moved record cannot fail to allocate.
void UndoHistory::make_room_to_move() {
  undo_.reserve(undo_.size() + 1);
  redo_.reserve(redo_.size() + 1);
}

void UndoHistory::trim() {
  // Past the count bound a tenth more goes at once, so that a full history does not shift
  // its records at every keystroke.
  const std::size_t max_records =
      undo_.size() > UNDO_MAX_RECORDS ? UNDO_MAX_RECORDS - UNDO_MAX_RECORDS / 10 : UNDO_MAX_RECORDS;
  std::size_t drop = 0;
  // Drops the oldest steps until both the memory limit and the count bound hold, then erases them
  // in one call. Over the count bound, the history goes down to nine tenths of it at once.
  while (drop < undo_.size() && (bytes_ > memory_limit_ || undo_.size() - drop > max_records)) {
    bytes_ -= size_of(undo_[drop]);
    ++drop;
  }
  undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(drop));
  // With no steps left, there is nothing for the next step to join.
  if (undo_.empty()) {
    joinable_ = false;
  }
}

std::optional<EditRecord> UndoHistory::take_undo() {
  // After an undo, or a call with nothing to undo, the next step starts on its own.
  joinable_ = false;
  if (undo_.empty()) {
    return std::nullopt;
  }
  EditRecord r = std::move(undo_.back());
  undo_.pop_back();
  bytes_ -= size_of(r);
  return r;
}

std::optional<EditRecord> UndoHistory::take_redo() {
  joinable_ = false;
  if (redo_.empty()) {
    return std::nullopt;
  }
  EditRecord r = std::move(redo_.back());
  redo_.pop_back();
  bytes_ -= size_of(r);
  return r;
}

void UndoHistory::push_redo(EditRecord r) {
  // The size comes back to the count that `take_undo` took it from. Nothing is trimmed here.
  bytes_ += size_of(r);
  redo_.push_back(std::move(r));
}

// Unlike `record`, this keeps the redo records, so a run of redos can continue.
void UndoHistory::push_undo_kept(EditRecord r) {
  bytes_ += size_of(r);
  undo_.push_back(std::move(r));
  joinable_ = false;
}

void UndoHistory::clear() noexcept {
  undo_.clear();
  redo_.clear();
  bytes_ = 0;
  joinable_ = false;
}

namespace text_edit {
namespace {

enum class CharClass { Space, Word, Sign };

// Non-ASCII characters count as word characters unless they are Unicode whitespace.
CharClass class_of(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || qn_json::is_unicode_whitespace(c)) {
    return CharClass::Space;
  }
  if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
      (c >= 'A' && c <= 'Z')) {
    return CharClass::Word;
  }
  return CharClass::Sign;
}

// Decodes from a copy of the offset, so the advance made by the decoder is discarded.
char32_t char_at(std::string_view text, std::uint64_t offset) {
  std::size_t i = offset;
  return qn_json::decode_utf8(text, i);
}

} // namespace

// Clamps to the end, then steps back to a lead byte. Example: "é" is two bytes, and offset 1 gives
// 0.
std::uint64_t floor_boundary(std::string_view text, std::uint64_t offset) noexcept {
  offset = std::min<std::uint64_t>(offset, text.size());
  while (offset > 0 && offset < text.size() &&
         qn_json::is_continuation_byte(static_cast<unsigned char>(text[offset]))) {
    --offset;
  }
  return offset;
}

std::uint64_t prev_char(std::string_view text, std::uint64_t offset) noexcept {
  offset = floor_boundary(text, offset);
  if (offset == 0) {
    return 0;
  }
  // Steps back one byte, then over continuation bytes to the lead byte.
  --offset;
  while (offset > 0 && qn_json::is_continuation_byte(static_cast<unsigned char>(text[offset]))) {
    --offset;
  }
  return offset;
}

std::uint64_t next_char(std::string_view text, std::uint64_t offset) noexcept {
  offset = floor_boundary(text, offset);
  if (offset >= text.size()) {
    return text.size();
  }
  ++offset;
  while (offset < text.size() &&
         qn_json::is_continuation_byte(static_cast<unsigned char>(text[offset]))) {
    ++offset;
  }
  return offset;
}

std::uint64_t prev_word(std::string_view text, std::uint64_t offset) noexcept {
  offset = floor_boundary(text, offset);
  // Skips spaces backwards, then a run of one class. Example: "a, " from 3 skips the space and the
  // sign run ",", and stops at 1.
  while (offset > 0 && class_of(char_at(text, prev_char(text, offset))) == CharClass::Space) {
    offset = prev_char(text, offset);
  }
  if (offset == 0) {
    return 0;
  }
  const CharClass cls = class_of(char_at(text, prev_char(text, offset)));
  while (offset > 0 && class_of(char_at(text, prev_char(text, offset))) == cls) {
    offset = prev_char(text, offset);
  }
  return offset;
}

std::uint64_t next_word(std::string_view text, std::uint64_t offset) noexcept {
  offset = floor_boundary(text, offset);
  // Skips spaces, then passes one run of one class. Example: "foo bar" from 0 gives 3.
  while (offset < text.size() && class_of(char_at(text, offset)) == CharClass::Space) {
    offset = next_char(text, offset);
  }
  if (offset >= text.size()) {
    return text.size();
  }
  const CharClass cls = class_of(char_at(text, offset));
  while (offset < text.size() && class_of(char_at(text, offset)) == cls) {
    offset = next_char(text, offset);
  }
  return offset;
}

std::pair<std::uint64_t, std::uint64_t> word_at(std::string_view text,
                                                std::uint64_t offset) noexcept {
  offset = floor_boundary(text, offset);
  if (text.empty()) {
    return {0, 0};
  }
  // At the end of the text, the last character is taken instead.
  if (offset >= text.size()) {
    offset = prev_char(text, text.size());
  }
  const char32_t c = char_at(text, offset);
  // A line feed is a space character. The stops on '\n' keep a run of spaces from crossing lines,
  // and a click on the line feed gives an empty range.
  if (c == '\n') {
    return {offset, offset};
  }
  const CharClass cls = class_of(c);
  std::uint64_t b = offset;
  while (b > 0) {
    const std::uint64_t p = prev_char(text, b);
    const char32_t pc = char_at(text, p);
    if (pc == '\n' || class_of(pc) != cls) {
      break;
    }
    b = p;
  }
  std::uint64_t e = offset;
  while (e < text.size()) {
    const char32_t nc = char_at(text, e);
    if (nc == '\n' || class_of(nc) != cls) {
      break;
    }
    e = next_char(text, e);
  }
  return {b, e};
}

bool has_selection(const TextAreaState& state) noexcept {
  return state.cursor != state.anchor;
}

std::pair<std::uint64_t, std::uint64_t> selection(const TextAreaState& state) noexcept {
  return {std::min(state.cursor, state.anchor), std::max(state.cursor, state.anchor)};
}

void move_to(TextAreaState& state, std::uint64_t offset, bool extend) noexcept {
  // The preferred x position is left for callers to reset.
  state.cursor = offset;
  if (!extend) {
    state.anchor = offset;
  }
  state.at_row_end = false;
}

// Snaps both ends to character boundaries inside the text, which is needed when the state outlives
// a change of the text.
void clamp(std::string_view text, TextAreaState& state) noexcept {
  state.cursor = floor_boundary(text, state.cursor);
  state.anchor = floor_boundary(text, state.anchor);
}

Edit replace_selection(std::string& text, TextAreaState& state, std::string_view with,
                       EditKind kind, gui::TimePoint now) {
  clamp(text, state);
  const auto [b, e] = selection(state);
  EditRecord record;
  record.pos = b;
  record.removed = text.substr(b, e - b);
  record.inserted = std::string(with);
  record.cursor_before = state.cursor;
  record.anchor_before = state.anchor;
  // Replacing a selection is recorded as Other, so it never joins the typing around it.
  record.kind = (b != e && kind != EditKind::Other) ? EditKind::Other : kind;
  record.when = now;
  // Room first and the step on the history next: the replacement itself then cannot fail, so
  // that a text short of memory stays as it was.
  text.reserve(text.size() - (e - b) + with.size());
  state.history.record(std::move(record));
  text.replace(b, e - b, with);
  move_to(state, b + with.size(), false);
  state.preferred_x.reset();
  return Edit{b, e - b, with.size()};
}

namespace {

std::optional<Edit> remove_range(std::string& text, TextAreaState& state, std::uint64_t b,
                                 std::uint64_t e, EditKind kind, gui::TimePoint now) {
  // An empty range records nothing and returns nothing, for example a Backspace at offset 0.
  if (b >= e) {
    return std::nullopt;
  }
  EditRecord record;
  record.pos = b;
  record.removed = text.substr(b, e - b);
  record.cursor_before = state.cursor;
  record.anchor_before = state.anchor;
  record.kind = kind;
  record.when = now;
  state.history.record(std::move(record));
  // Erasing does not allocate, so no room is reserved before the step is recorded.
  text.erase(b, e - b);
  move_to(state, b, false);
  state.preferred_x.reset();
  return Edit{b, e - b, 0};
}

} // namespace

std::optional<Edit> delete_backward(std::string& text, TextAreaState& state, bool word,
                                    gui::TimePoint now) {
  clamp(text, state);
  if (has_selection(state)) {
    const auto [b, e] = selection(state);
    // Removing a selection is its own step, kind Other.
    return remove_range(text, state, b, e, EditKind::Other, now);
  }
  const std::uint64_t b = word ? prev_word(text, state.cursor) : prev_char(text, state.cursor);
  // Word deletions are of kind Other, so only single-character Backspaces join.
  return remove_range(text, state, b, state.cursor, word ? EditKind::Other : EditKind::Backspace,
                      now);
}

std::optional<Edit> delete_forward(std::string& text, TextAreaState& state, bool word,
                                   gui::TimePoint now) {
  clamp(text, state);
  if (has_selection(state)) {
    const auto [b, e] = selection(state);
    return remove_range(text, state, b, e, EditKind::Other, now);
  }
  const std::uint64_t e = word ? next_word(text, state.cursor) : next_char(text, state.cursor);
  return remove_range(text, state, state.cursor, e,
                      word ? EditKind::Other : EditKind::DeleteForward, now);
}

std::optional<Edit> undo(std::string& text, TextAreaState& state) {
  const EditRecord* last = state.history.last_undo();
  if (last == nullptr) {
    return std::nullopt;
  }
  // A step that no longer fits the text (it cannot happen while every change is recorded)
  // is dropped rather than applied to the wrong bytes.
  if (last->pos + last->inserted.size() > text.size() ||
      text.compare(last->pos, last->inserted.size(), last->inserted) != 0) {
    state.history.clear();
    return std::nullopt;
  }
  // What can fail for memory comes before anything changes.
  text.reserve(text.size() - last->inserted.size() + last->removed.size());
  state.history.make_room_to_move();
  // After the reserves above, neither the replace nor `push_redo` allocates.
  auto record = state.history.take_undo();
  text.replace(record->pos, record->inserted.size(), record->removed);
  // Removes the inserted length and puts back the removed bytes, the reverse of the recorded edit.
  const Edit edit{record->pos, record->inserted.size(), record->removed.size()};
  // The cursor and selection return to where they were before the edit, snapped to the restored
  // text.
  state.cursor = record->cursor_before;
  state.anchor = record->anchor_before;
  state.at_row_end = false;
  state.preferred_x.reset();
  clamp(text, state);
  state.history.push_redo(std::move(*record));
  return edit;
}

std::optional<Edit> redo(std::string& text, TextAreaState& state) {
  const EditRecord* last = state.history.last_redo();
  if (last == nullptr) {
    return std::nullopt;
  }
  // The removed bytes must still sit at `pos` for the step to be redone.
  if (last->pos + last->removed.size() > text.size() ||
      text.compare(last->pos, last->removed.size(), last->removed) != 0) {
    state.history.clear();
    return std::nullopt;
  }
  text.reserve(text.size() - last->removed.size() + last->inserted.size());
  state.history.make_room_to_move();
  auto record = state.history.take_redo();
  text.replace(record->pos, record->removed.size(), record->inserted);
  const Edit edit{record->pos, record->removed.size(), record->inserted.size()};
  // The cursor goes after the re-inserted text and any selection collapses, as after the original
  // edit.
  move_to(state, record->pos + record->inserted.size(), false);
  state.preferred_x.reset();
  state.history.push_undo_kept(std::move(*record));
  return edit;
}

std::string typed_text(const std::vector<char32_t>& characters) {
  std::string out;
  for (char32_t c : characters) {
    // Drops C0 controls other than tab and line feed, DEL, C1 controls, surrogates and values
    // above U+10FFFF.
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || (c >= 0x80 && c < 0xA0) ||
        (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      continue;
    }
    qn_json::append_utf8(out, c);
  }
  return out;
}

std::string checked_paste(std::string_view text) {
  std::string out;
  // Reserved for the common case. Each invalid byte becomes a multi-byte REPLACEMENT_CHAR, so the
  // result can grow past this.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = qn_json::valid_utf8_sequence(text, i);
    // Each invalid byte is replaced on its own, and decoding resumes at the next byte. Example:
    // "a\xFFb" gives "a", REPLACEMENT_CHAR, "b".
    if (len == 0) {
      qn_json::append_utf8(out, qn_json::REPLACEMENT_CHAR);
      ++i;
      continue;
    }
    // Zero bytes are valid UTF-8 but are dropped.
    if (!(len == 1 && text[i] == '\0')) {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

} // namespace text_edit
} // namespace qn_app::ui
