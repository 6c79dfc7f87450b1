#pragma once
// Texts of the document shown as labels are cut for display: the framework reserves four
// vertices per character of every text it draws, so a label of some megabytes would allocate
// gigabytes in one frame. The text itself stays whole wherever it is used.

#include <cstddef>
#include <string>
#include <string_view>

namespace qn_app::ui {

inline constexpr std::size_t SHOWN_TEXT_MAX_CHARS = 1000;

// The first `max_chars` characters of `text` with "…" appended when it is longer; an ill-formed
// byte counts as one character and is never split from, nor joined to, its neighbours.
std::string shown_text(std::string_view text, std::size_t max_chars = SHOWN_TEXT_MAX_CHARS);

// Marks of the control characters in a label: a line break (LF, CR or CR LF) shows as "↵", a
// tab as "⇥", any other control character as U+FFFD, the replacement character.
inline constexpr std::string_view LINE_BREAK_MARK = "\u21B5";
inline constexpr std::string_view TAB_MARK = "\u21E5";
inline constexpr std::string_view CONTROL_MARK = "\uFFFD";

// shown_text on one line: control characters (line breaks and tabs included) drawn as spaces,
// so that a title or a message keeps to its row.
std::string shown_line(std::string_view text, std::size_t max_chars = SHOWN_TEXT_MAX_CHARS);

// shown_text on one line, with its control characters as visible marks, so that a key or a
// path from a document keeps to its row and still shows what it holds.
std::string shown_label(std::string_view text, std::size_t max_chars = SHOWN_TEXT_MAX_CHARS);

} // namespace qn_app::ui
