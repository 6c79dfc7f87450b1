/*
 * Shortens text to a character count for display, appending "…" when cut. Variants turn it into a
 * single line or into a label with control characters marked.
 */
#include "ui/display_text.hpp"

#include <qn_json/unicode.hpp>

namespace qn_app::ui {

std::string shown_text(std::string_view text, std::size_t max_chars) {
  if (text.size() <= max_chars) {
    return std::string(text); // no more characters than bytes
  }
  std::size_t i = 0;
  // Counts one character per valid UTF-8 sequence; a byte starting none counts as one, so invalid
  // input still advances.
  for (std::size_t chars = 0; chars < max_chars && i < text.size(); ++chars) {
    const std::size_t n = qn_json::valid_utf8_sequence(text, i);
    i += n == 0 ? 1 : n;
  }
  // The text holds max_chars characters or fewer and comes back uncut.
  if (i >= text.size()) {
    return std::string(text);
  }
  std::string out(text.substr(0, i));
  out += "…";
  return out;
}

std::string shown_line(std::string_view text, std::size_t max_chars) {
  std::string out = shown_text(text, max_chars);
  for (char& c : out) {
    // Control bytes become spaces; bytes of multi-byte sequences are 0x80 or above and stay as
    // they are.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      c = ' ';
    }
  }
  return out;
}

std::string shown_label(std::string_view text, std::size_t max_chars) {
  const std::string cut = shown_text(text, max_chars);
  std::string out;
  out.reserve(cut.size());
  for (std::size_t i = 0; i < cut.size(); ++i) {
    const char c = cut[i];
    if (c == '\r' || c == '\n') {
      out += LINE_BREAK_MARK;
      // A CRLF pair gets a single mark.
      if (c == '\r' && i + 1 < cut.size() && cut[i + 1] == '\n') {
        ++i;
      }
    } else if (c == '\t') {
      out += TAB_MARK;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += CONTROL_MARK;
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace qn_app::ui
