/*
 * Validates, decodes, re-encodes and measures UTF-8 text. valid_utf8_sequence is the core check,
 * and the other routines step through text by the length it returns. decode_utf8 and lossy_utf8
 * treat a zero length as one bad byte; find_invalid_utf8 stops there. The counting helpers walk
 * the text with decode_utf8, so each malformed byte counts as one replacement code point.
 */
#include "qn_json/unicode.hpp"

#include <cstring>

namespace qn_json {

// Only the lead byte is read. Bytes that cannot start a sequence (continuation bytes, 0xC0, 0xC1,
// 0xF5 and up) also report 1, so a caller stepping by this length moves one byte past them.
std::size_t utf8_sequence_length(unsigned char lead) noexcept {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 1;
}

// Returns the length of the well-formed sequence starting at i, or 0. i must be below text.size().
// The second-byte bounds reject overlong forms, surrogates and code points above U+10FFFF; for
// example ED A0 80 fails because 0xA0 is above 0x9F.
std::size_t valid_utf8_sequence(std::string_view text, std::size_t i) noexcept {
  auto at = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(text[k]); };
  std::size_t n = text.size();
  unsigned b0 = at(i);
  if (b0 < 0x80) {
    return 1;
  }
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return (i + 1 < n && is_continuation_byte(at(i + 1))) ? 2 : 0;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (i + 2 >= n) {
      return 0;
    }
    unsigned b1 = at(i + 1);
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
    return (b1 >= lo && b1 <= hi && is_continuation_byte(at(i + 2))) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (i + 3 >= n) {
      return 0;
    }
    unsigned b1 = at(i + 1);
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return (b1 >= lo && b1 <= hi && is_continuation_byte(at(i + 2)) &&
            is_continuation_byte(at(i + 3)))
               ? 4
               : 0;
  }
  return 0;
}

// Decodes one code point and advances i past it. A malformed or truncated sequence yields
// REPLACEMENT_CHAR and advances exactly one byte, so a loop over the text always makes progress.
char32_t decode_utf8(std::string_view text, std::size_t& i) noexcept {
  std::size_t len = valid_utf8_sequence(text, i);
  auto b = [&](std::size_t k) -> char32_t { return static_cast<unsigned char>(text[i + k]); };
  char32_t c;
  switch (len) {
  case 1:
    c = b(0);
    break;
  case 2:
    c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    break;
  case 3:
    c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    break;
  case 4:
    c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    break;
  default:
    i += 1;
    return REPLACEMENT_CHAR;
  }
  i += len;
  return c;
}

std::size_t find_invalid_utf8(std::string_view text) noexcept {
  // A word with none of its eight high bits set is all ASCII, and memcpy reads it at any
  // alignment. Returns the offset of the first byte that starts no valid sequence, or npos.
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & HIGH_BITS) != 0) {
        break;
      }
      i += 8;
    }
    if (i >= text.size()) {
      break;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = valid_utf8_sequence(text, i);
    if (len == 0) {
      return i;
    }
    i += len;
  }
  return std::string_view::npos;
}

// Picks 1 to 4 bytes by magnitude; for example 0x20AC is at least 0x800 and below 0x10000, giving
// E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t utf16_length(std::string_view text) noexcept {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    units += utf16_units(decode_utf8(text, i));
  }
  return units;
}

// Counts code points, with each malformed byte counting as one.
std::size_t char_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    decode_utf8(text, i);
    ++count;
  }
  return count;
}

// Valid input is returned as is. Otherwise each byte that starts no valid sequence becomes one
// REPLACEMENT_CHAR, and valid sequences are copied unchanged.
std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = valid_utf8_sequence(bytes, i);
    if (n == 0) {
      append_utf8(out, REPLACEMENT_CHAR);
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool is_unicode_whitespace(char32_t c) noexcept {
  switch (c) {
  case 0x09:
  case 0x0A:
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x20:
  case 0x85:
  case 0xA0:
  case 0x1680:
  case 0x2028:
  case 0x2029:
  case 0x202F:
  case 0x205F:
  case 0x3000:
    return true;
  default:
    // Besides the listed code points, U+2000 through U+200A count as whitespace.
    return c >= 0x2000 && c <= 0x200A;
  }
}


} // namespace qn_json
