/*
 * Resolves a plain YAML scalar's text to a JSON value: null and bool spellings, 0x and 0o
 * integers, .nan and .inf, and decimal literals. Non-finite results become null, since JSON has no
 * NaN or infinity. A decimal text that is already a JSON number is kept as written; other decimals
 * are read as a double and formatted anew. Hex texts are converted exactly up to 64 bits and as a
 * hexadecimal float beyond that; octal is first regrouped into hex digits.
 */
#include "qn_convert/yaml_core_schema.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qn_convert::yaml::reader {

namespace {

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_of(std::string_view s, bool (*pred)(char) noexcept) {
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?
bool is_json_number(std::string_view s) noexcept {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    ++i;
  }
  // Rejects a leading zero followed by a digit: "0" and "0.5" pass, "01" fails.
  if (i >= s.size() || !is_digit(s[i]) || (s[i] == '0' && i + 1 < s.size() && is_digit(s[i + 1]))) {
    return false;
  }
  while (i < s.size() && is_digit(s[i])) {
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || !is_digit(s[i])) {
      return false;
    }
    while (i < s.size() && is_digit(s[i])) {
      ++i;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (i >= s.size() || !is_digit(s[i])) {
      return false;
    }
    while (i < s.size() && is_digit(s[i])) {
      ++i;
    }
  }
  return i == s.size();
}

JsonValue number_of(double d) {
  if (!std::isfinite(d)) {
    return JsonValue::null();
  }
  return JsonValue::number(json::format_number(d));
}

// Hexadecimal digits (no prefix) to the nearest double.
JsonValue hex_number(std::string_view digits) {
  // Dropping leading zeros makes the size count significant digits; one digit is kept, so "000"
  // becomes "0".
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  // Up to 16 hex digits fit a uint64_t exactly, so the only rounding is the single conversion to
  // double.
  if (digits.size() <= 16) {
    std::uint64_t v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    return number_of(static_cast<double>(v));
  }
  double d = 0;
  // Longer texts are parsed as a hexadecimal float mantissa with no exponent, which rounds to
  // nearest; a value too large for a double becomes null.
  const auto r =
      std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::hex);
  if (r.ec == std::errc::result_out_of_range) {
    return JsonValue::null();
  }
  return number_of(d);
}

JsonValue octal_number(std::string_view digits) {
  // Regroup the bits into hexadecimal digits, so that long texts round like any other.
  std::string bits;
  bits.reserve(digits.size() * 3);
  for (char c : digits) {
    const int v = c - '0';
    bits += (v & 4) ? '1' : '0';
    bits += (v & 2) ? '1' : '0';
    bits += (v & 1) ? '1' : '0';
  }
  // Pads the front to a whole number of hex digits: octal "17" gives bits "001111", padded to
  // "00001111", which is hex "0f", or 15.
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  hex.reserve(bits.size() / 4);
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    const int v = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                  (bits[i + 3] - '0');
    hex += "0123456789abcdef"[v];
  }
  return hex_number(hex);
}

} // namespace

JsonValue resolve_plain(std::string_view s) {
  // An empty text resolves to null, which also guarantees s[0] exists at the sign test below.
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    return JsonValue::null();
  }
  if (s == "true" || s == "True" || s == "TRUE") {
    return JsonValue::boolean(true);
  }
  if (s == "false" || s == "False" || s == "FALSE") {
    return JsonValue::boolean(false);
  }
  // Only a lowercase "0x" or "0o" with no sign is recognised here.
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_of(s.substr(2), is_hex)) {
    return hex_number(s.substr(2));
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' &&
      all_of(s.substr(2), [](char c) noexcept { return c >= '0' && c <= '7'; })) {
    return octal_number(s.substr(2));
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    return JsonValue::null();
  }
  const std::string_view rest = (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") {
    return JsonValue::null();
  }
  if (text::is_decimal_literal(rest, false)) {
    // A JSON number without an exponent and under 300 characters is finite: kept as written.
    if (s.size() < 300 && s.find_first_of("eE") == std::string_view::npos && is_json_number(s)) {
      return JsonValue::number(s);
    }
    const std::optional<double> d = json::read_number(s);
    if (!d) {
      // A decimal-looking text that cannot be read as a number stays a string.
      return JsonValue::string(s);
    }
    // A text that is already a JSON number is kept (writers format numbers anew).
    return is_json_number(s) && std::isfinite(*d) ? JsonValue::number(s) : number_of(*d);
  }
  return JsonValue::string(s);
}

} // namespace qn_convert::yaml::reader
