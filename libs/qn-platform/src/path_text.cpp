/*
 * Turns arbitrary bytes into valid UTF-8 text and back. Valid UTF-8 that does not start with NUL
 * passes through unchanged. Anything else gets a leading NUL mark, with each invalid byte, every %
 * and every NUL written as %XX.
 */
#include "qn_platform/path_text.hpp"

#include "qn_json/unicode.hpp"

namespace qn_platform {

namespace {

constexpr char MARK = '\0';
constexpr char ESCAPE = '%';
constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char byte) {
  out += ESCAPE;
  out += HEX_DIGITS[byte >> 4];
  out += HEX_DIGITS[byte & 0x0F];
}

} // namespace

std::string encode_path_text(std::string_view bytes) {
  // A leading NUL would be read back as the mark, so such text is encoded too.
  if (qn_json::is_valid_utf8(bytes) && (bytes.empty() || bytes.front() != MARK)) {
    return std::string(bytes);
  }
  std::string out(1, MARK);
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t length = qn_json::valid_utf8_sequence(bytes, i);
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // Length 0 means no valid sequence starts at i, so "a\xFFb" becomes NUL followed by "a%FFb".
    if (length == 0 || byte == ESCAPE || byte == MARK) {
      append_escaped(out, byte);
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string decode_path_text(std::string_view text) {
  if (text.empty() || text.front() != MARK) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 1; i < text.size(); ++i) {
    // Decoding starts after the mark, and a % is decoded only when two characters follow it.
    if (text[i] == ESCAPE && i + 2 < text.size()) {
      const int high = qn_json::hex_value(text[i + 1]);
      const int low = qn_json::hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    // A stray "%" (not written by encode_path_text) stays as it is.
    out += text[i];
  }
  return out;
}

} // namespace qn_platform
