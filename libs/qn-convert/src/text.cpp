/*
 * Small text helpers: trim strips Unicode whitespace from both ends of UTF-8 text, and
 * is_decimal_literal tells whether a string is a plain decimal number with an optional sign,
 * fraction and exponent.
 */
#include "qn_convert/text.hpp"

#include "qn_json/unicode.hpp"

namespace qn_convert::text {

std::string_view trim(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    char32_t c = qn_json::decode_utf8(text, next);
    if (!qn_json::is_unicode_whitespace(c)) {
      break;
    }
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the last character's lead byte, never past begin, then
    // decodes forward from there.
    std::size_t start = end - 1;
    while (start > begin &&
           qn_json::is_continuation_byte(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    std::size_t next = start;
    char32_t c = qn_json::decode_utf8(text, next);
    // If decoding does not end exactly at end, the tail is not one whole character, and trimming
    // stops there.
    if (next != end || !qn_json::is_unicode_whitespace(c)) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_decimal_literal(std::string_view s, bool signed_ok) noexcept {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  if (signed_ok && i < s.size() && (s[i] == '+' || s[i] == '-')) {
    ++i;
  }
  // Digits are counted on both sides of the point, so ".5" and "5." pass but "." alone does not.
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) {
    ++i;
    ++digits;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    const std::size_t exponent = i;
    while (i < s.size() && is_digit(s[i])) {
      ++i;
    }
    // An exponent needs at least one digit, so "1e" and "1e+" fail.
    if (i == exponent) {
      return false;
    }
  }
  // Anything left over, such as a second point or a trailing space, makes the result false.
  return i == s.size();
}

} // namespace qn_convert::text
