/*
 * Compares JSON numbers exactly from their text and tests whole values for equality. read_decimal
 * turns a number text into a Decimal: its sign, its significant digits without leading or trailing
 * zeros, and where the decimal point falls. So 1, 1.0, 10e-1 and 100E-2 all become digits "1" with
 * point 1. compare_numbers orders two Decimals by sign, then point, then digits, with no floating
 * point involved. values_equal walks two values with an explicit stack and compares differing
 * number texts that way.
 */
#include "value_compare.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace qn_jsonpath::detail {

using qn_json::JsonKind;
using qn_json::JsonValue;

namespace {

// A number text read as 0.d1d2...dn x 10^point with d1 and dn non-zero (or zero).
struct Decimal {
  // Set only for text of the form -?digits(.digits)?([eE][+-]?digits)?; compare_numbers reads no
  // other field when it is false.
  bool valid = false;
  bool negative = false;
  bool zero = true;
  std::string_view int_part;
  std::string_view frac_part;
  std::size_t lead = 0;   // zeros before d1 in int_part + frac_part
  std::size_t length = 0; // n
  std::int64_t point = 0;

  // Returns the k-th significant digit, counted from 0, treating int_part and frac_part as one
  // string after the leading zeros. k must be below length.
  char digit(std::size_t k) const {
    std::size_t j = lead + k;
    return j < int_part.size() ? int_part[j] : frac_part[j - int_part.size()];
  }
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

Decimal read_decimal(std::string_view t) {
  Decimal d;
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') {
    d.negative = true;
    ++i;
  }
  std::size_t begin = i;
  while (i < t.size() && is_digit(t[i])) {
    ++i;
  }
  d.int_part = t.substr(begin, i - begin);
  if (d.int_part.empty()) {
    return d;
  }
  if (i < t.size() && t[i] == '.') {
    begin = ++i;
    while (i < t.size() && is_digit(t[i])) {
      ++i;
    }
    d.frac_part = t.substr(begin, i - begin);
    if (d.frac_part.empty()) {
      return d;
    }
  }
  // Exponents beyond any meaningful size saturate; the digits of a text cannot move the
  // point anywhere near this bound.
  constexpr std::int64_t EXPONENT_CAP = std::int64_t{1} << 60;
  std::int64_t exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      negative_exponent = t[i] == '-';
      ++i;
    }
    if (i >= t.size() || !is_digit(t[i])) {
      return d;
    }
    while (i < t.size() && is_digit(t[i])) {
      exponent = std::min(exponent * 10 + (t[i] - '0'), EXPONENT_CAP);
      ++i;
    }
    if (negative_exponent) {
      exponent = -exponent;
    }
  }
  if (i != t.size()) {
    return d;
  }
  d.valid = true;
  std::size_t total = d.int_part.size() + d.frac_part.size();
  auto at = [&](std::size_t j) {
    return j < d.int_part.size() ? d.int_part[j] : d.frac_part[j - d.int_part.size()];
  };
  while (d.lead < total && at(d.lead) == '0') {
    ++d.lead;
  }
  if (d.lead == total) {
    return d; // zero, whatever its sign
  }
  std::size_t last = total;
  while (at(last - 1) == '0') {
    --last;
  }
  d.zero = false;
  d.length = last - d.lead;
  // Example: "0.1e1" has int "0", frac "1" and exponent 1, so lead is 1, length is 1 and point is
  // 1 - 1 + 1 = 1, the same as for "1".
  d.point =
      static_cast<std::int64_t>(d.int_part.size()) - static_cast<std::int64_t>(d.lead) + exponent;
  return d;
}

} // namespace

// <0, 0, >0; nullopt when either text is not a number.
std::optional<int> compare_numbers(std::string_view a_text, std::string_view b_text) {
  Decimal a = read_decimal(a_text);
  Decimal b = read_decimal(b_text);
  if (!a.valid || !b.valid) {
    return std::nullopt;
  }
  // Zero gets sign 0 whatever its minus, so -0 equals 0.
  int sa = a.zero ? 0 : (a.negative ? -1 : 1);
  int sb = b.zero ? 0 : (b.negative ? -1 : 1);
  if (sa != sb) {
    return sa < sb ? -1 : 1;
  }
  if (sa == 0) {
    return 0;
  }
  int magnitude = 0;
  // With the first digit non-zero, a larger point means a larger magnitude: 2 has point 1, while
  // 10 has digits "1" and point 2.
  if (a.point != b.point) {
    magnitude = a.point < b.point ? -1 : 1;
  } else {
    std::size_t n = std::min(a.length, b.length);
    for (std::size_t k = 0; k < n && magnitude == 0; ++k) {
      if (a.digit(k) != b.digit(k)) {
        magnitude = a.digit(k) < b.digit(k) ? -1 : 1;
      }
    }
    // When the common digits agree, the longer one has more non-zero digits and is larger: 1.5
    // (digits 15) is below 1.52 (digits 152).
    if (magnitude == 0 && a.length != b.length) {
      magnitude = a.length < b.length ? -1 : 1;
    }
  }
  return sa > 0 ? magnitude : -magnitude;
}

namespace {

bool numbers_equal(const JsonValue& a, const JsonValue& b) {
  // Identical text is equal without parsing. Otherwise, a text that is not a number makes the pair
  // unequal.
  if (a.number_text() == b.number_text()) {
    return true;
  }
  auto c = compare_numbers(a.number_text(), b.number_text());
  return c && *c == 0;
}

} // namespace

// Equality of two values: numbers by value, strings by their characters, arrays element by
// element, objects by their set of members regardless of order. Iterative.
bool values_equal(const JsonValue& a, const JsonValue& b) {
  // Holds the pairs still to compare. Arrays and objects push their children here instead of
  // recursing, and the first mismatch returns at once.
  std::vector<std::pair<const JsonValue*, const JsonValue*>> work;
  work.emplace_back(&a, &b);
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->kind() != y->kind()) {
      return false;
    }
    switch (x->kind()) {
    case JsonKind::Null:
      break;
    case JsonKind::Bool:
      if (x->as_bool() != y->as_bool()) {
        return false;
      }
      break;
    case JsonKind::Number:
      if (!numbers_equal(*x, *y)) {
        return false;
      }
      break;
    case JsonKind::String:
      if (x->as_string() != y->as_string()) {
        return false;
      }
      break;
    case JsonKind::Array: {
      const auto& xa = x->as_array();
      const auto& ya = y->as_array();
      if (xa.size() != ya.size()) {
        return false;
      }
      for (std::size_t i = 0; i < xa.size(); ++i) {
        work.emplace_back(&xa[i], &ya[i]);
      }
      break;
    }
    case JsonKind::Object: {
      const auto& xo = x->as_object();
      const auto& yo = y->as_object();
      if (xo.size() != yo.size()) {
        return false;
      }
      // With equal sizes, every key of x must be found in y. Member order plays no part.
      for (const auto& member : xo) {
        const JsonValue* other = yo.find(member.key());
        if (other == nullptr) {
          return false;
        }
        work.emplace_back(&member.value, other);
      }
      break;
    }
    }
  }
  return true;
}

} // namespace qn_jsonpath::detail
