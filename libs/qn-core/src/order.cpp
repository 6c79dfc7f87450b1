/*
 * Puts object members in two kinds of order. After a parse, normalize_member_order moves keys
 * accepted by is_index_key ahead of the other (plain) keys, in ascending numeric order, and leaves
 * the plain keys as they came. sort_keys instead returns a copy in which every object is sorted:
 * index keys first by number, then plain keys by UTF-16 code units. Both walk the value through
 * for_each_object, which keeps its own stack, so nesting depth costs heap rather than call frames.
 * Both sorts are stable, so keys that compare equal keep their input order.
 */
#include "qn_core/order.hpp"

#include "qn_core/parse.hpp"
#include "qn_json/reader.hpp"
#include "qn_json/unicode.hpp"

#include <vector>

namespace qn_core {

using qn_json::JsonKind;
using qn_json::JsonValue;

namespace {

// Callers pass only keys that is_index_key accepted, so each byte is taken as a decimal digit;
// "10" gives 1 * 10 + 0 = 10.
std::uint64_t index_value(std::string_view key) noexcept {
  std::uint64_t v = 0;
  for (char c : key) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// The UTF-16 code units of one character.
std::pair<char16_t, char16_t> utf16_pair(char32_t c) noexcept {
  if (c <= 0xFFFF) {
    return {static_cast<char16_t>(c), 0};
  }
  // Characters above U+FFFF become a surrogate pair; for U+1F600, v = 0xF600, the high unit is
  // 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
  char32_t v = c - 0x10000;
  return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

// Orders by UTF-16 code units rather than by code point. Any character above U+FFFF starts with a
// unit from 0xD800 to 0xDBFF, so it sorts before a character such as U+E000 even though its code
// point is larger.
bool utf16_less(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t ca = qn_json::decode_utf8(a, i);
    char32_t cb = qn_json::decode_utf8(b, j);
    if (ca == cb) {
      continue;
    }
    auto ua = utf16_pair(ca);
    auto ub = utf16_pair(cb);
    if (ua.first != ub.first) {
      return ua.first < ub.first;
    }
    // The low units decide only when both high units match; a character below U+10000 has 0 as its
    // second unit.
    return ua.second < ub.second;
  }
  // Once one side runs out, a is less only when it is a proper prefix of b, so equal strings give
  // false.
  return i == a.size() && j < b.size();
}

// Calls fn on every object of the value, parents before children, without recursion.
template <class Fn> void for_each_object(JsonValue& root, Fn fn) {
  // Arrays are only descended into, never passed to fn. The stack pops last-in first, so siblings
  // are visited in reverse, but each object is always handled before anything inside it.
  std::vector<JsonValue*> pending{&root};
  while (!pending.empty()) {
    JsonValue* v = pending.back();
    pending.pop_back();
    if (v->is_array()) {
      for (auto& item : v->as_array()) {
        if (item.is_array() || item.is_object()) {
          pending.push_back(&item);
        }
      }
    } else if (v->is_object()) {
      // fn runs before the children are pushed, so any reordering it does is finished before the
      // loop below takes the addresses of the member values.
      fn(v->as_object());
      for (auto& m : v->as_object()) {
        if (m.value.is_array() || m.value.is_object()) {
          pending.push_back(&m.value);
        }
      }
    }
  }
}

// True when every index key comes before every plain key and the index keys strictly ascend, so
// the sort can be skipped. {"1","2","b"} passes; {"b","1"} and {"2","1"} fail, and so does a
// repeated "1" because of v <= last.
bool in_property_order(const qn_json::JsonObject& object) noexcept {
  bool seen_plain = false;
  bool seen_index = false;
  std::uint64_t last = 0;
  for (const auto& m : object) {
    if (!parse::is_index_key(m.key())) {
      seen_plain = true;
      continue;
    }
    std::uint64_t v = index_value(m.key());
    if (seen_plain || (seen_index && v <= last)) {
      return false;
    }
    seen_index = true;
    last = v;
  }
  return true;
}

} // namespace

namespace parse {

bool is_index_key(std::string_view key) noexcept {
  return qn_json::array_index_of(key) >= 0;
}

// Index keys sort before plain keys and among themselves by number. Two plain keys, or a plain key
// against an index key, compare false, so the stable sort leaves plain keys in their input order.
bool property_order_less(std::string_view a, std::string_view b) noexcept {
  if (!is_index_key(a)) {
    return false;
  }
  return !is_index_key(b) || index_value(a) < index_value(b);
}

void normalize_member_order(JsonValue& value) {
  for_each_object(value, [](qn_json::JsonObject& object) {
    if (!in_property_order(object)) {
      object.stable_sort_by_key(property_order_less);
    }
  });
}

} // namespace parse

bool key_sort_less(std::string_view a, std::string_view b) noexcept {
  bool a_index = parse::is_index_key(a);
  bool b_index = parse::is_index_key(b);
  if (a_index != b_index) {
    return a_index;
  }
  if (a_index) {
    return index_value(a) < index_value(b);
  }
  return utf16_less(a, b);
}

JsonValue sort_keys(const JsonValue& value) {
  // Sorts a copy, so the caller's value keeps its member order.
  JsonValue copy = value;
  for_each_object(copy,
                  [](qn_json::JsonObject& object) { object.stable_sort_by_key(key_sort_less); });
  return copy;
}

} // namespace qn_core
