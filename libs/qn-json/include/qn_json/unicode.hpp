#pragma once
// UTF-8 / UTF-16 helpers shared by the readers, the writers and the position counters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qn_json {

inline constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Decodes the character starting at text[i] and advances i past it. An invalid or truncated
// sequence yields U+FFFD and advances by one byte.
char32_t decode_utf8(std::string_view text, std::size_t& i) noexcept;

// Length in bytes of a valid UTF-8 sequence starting at text[i] (1 for an invalid lead byte).
std::size_t utf8_sequence_length(unsigned char lead) noexcept;

// Length of a well-formed UTF-8 sequence at text[i], or 0 when it is not well formed
// (overlong forms, surrogates and values above U+10FFFF are not).
std::size_t valid_utf8_sequence(std::string_view text, std::size_t i) noexcept;

// Offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t find_invalid_utf8(std::string_view text) noexcept;
inline bool is_valid_utf8(std::string_view text) noexcept {
  return find_invalid_utf8(text) == std::string_view::npos;
}

void append_utf8(std::string& out, char32_t c);

// The bytes as text, every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Number of UTF-16 code units of one character (2 above U+FFFF).
inline constexpr unsigned utf16_units(char32_t c) noexcept {
  return c > 0xFFFF ? 2 : 1;
}

// Number of UTF-16 code units of a UTF-8 text.
std::size_t utf16_length(std::string_view text) noexcept;

// Number of characters (code points) of a UTF-8 text.
std::size_t char_count(std::string_view text) noexcept;

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t c) noexcept;

// Whether a byte is a UTF-8 continuation byte (0x80..0xBF).
inline constexpr bool is_continuation_byte(unsigned char b) noexcept {
  return (b & 0xC0) == 0x80;
}

// The value of a hexadecimal digit (either case), or -1.
inline constexpr int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The character that a backslash and this one letter stand for in a JSON string (b, f, n, r,
// t, the double quote, the backslash and the slash), or -1 for any other letter.
inline constexpr int short_escape_value(char c) noexcept {
  switch (c) {
  case 'b':
    return '\b';
  case 'f':
    return '\f';
  case 'n':
    return '\n';
  case 'r':
    return '\r';
  case 't':
    return '\t';
  case '"':
  case '\\':
  case '/':
    return c;
  default:
    return -1;
  }
}


} // namespace qn_json
