/*
 * Checks is_index_key, normalize_member_order and sort_keys by building objects with two local
 * helpers and comparing their key sequences in iteration order. An index key is a canonical
 * decimal name up to 4294967294. Normalising moves such keys to the front in ascending numeric
 * order, keeps every other key in insertion order, and reaches objects nested in members and in
 * arrays. sort_keys returns a sorted copy and leaves its input as it was, ordering index keys
 * first, then the other keys by UTF-16 code units.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qn_core/qn_core.hpp"

using qn_core::key_sort_less;
using qn_core::sort_keys;
using qn_core::parse::is_index_key;
using qn_core::parse::normalize_member_order;
using qn_json::JsonValue;

namespace {

// Every value is the number "0" because only key order is under test.
JsonValue object_of(const std::vector<std::string>& keys) {
  qn_json::JsonObject o;
  for (const auto& k : keys) {
    o.insert(k, JsonValue::number("0"));
  }
  return JsonValue::object(std::move(o));
}

// Keys come back in the object's iteration order, which is the order the assertions compare.
std::vector<std::string> keys_of(const JsonValue& v) {
  std::vector<std::string> out;
  for (const auto& m : v.as_object()) {
    out.emplace_back(m.key());
  }
  return out;
}

} // namespace

TEST(MemberOrder, IndexKeys) {
  for (const char* k : {"0", "1", "42", "4294967294"}) {
    EXPECT_TRUE(is_index_key(k)) << k;
  }
  // Rejected: empty, a leading zero, a sign, a fraction, a leading space, 4294967295 (one past the
  // largest accepted), a value too long for 32 bits, and a non-ASCII digit.
  for (const char* k : {"", "01", "-1", "1.0", " 1", "4294967295", "99999999999", "١"}) {
    EXPECT_FALSE(is_index_key(k)) << k;
  }
}

TEST(MemberOrder, NormalisationPutsIndexKeysFirstAscending) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;
  } cases[] = {
      {{"b", "2", "1"}, {"1", "2", "b"}},
      {{"b", "a"}, {"b", "a"}},
      {{"10", "9", "x", "1"}, {"1", "9", "10", "x"}},
      {{"01", "-1", "1.0", "", "4294967295", "4294967294"},
       {"4294967294", "01", "-1", "1.0", "", "4294967295"}},
  };
  // In the last case only "4294967294" qualifies, so it moves to the front and the other five keep
  // their input order.
  for (const auto& c : cases) {
    JsonValue v = object_of(c.in);
    normalize_member_order(v);
    EXPECT_EQ(keys_of(v), c.out);
  }
}

TEST(MemberOrder, NormalisationReachesNestedObjects) {
  qn_json::JsonObject ordered;
  ordered.insert("a", object_of({"z", "3"}));
  qn_json::JsonArray arr;
  arr.push_back(object_of({"y", "0"}));
  ordered.insert("b", JsonValue::array(std::move(arr)));
  JsonValue v = JsonValue::object(std::move(ordered));
  normalize_member_order(v);
  // The first object is nested in a member and the second inside an array, so normalisation must
  // descend through both kinds of container.
  EXPECT_EQ(keys_of(*v.find("a")), (std::vector<std::string>{"3", "z"}));
  EXPECT_EQ(keys_of(v.find("b")->as_array()[0]), (std::vector<std::string>{"0", "y"}));
}

TEST(KeySort, SortsIndexKeysThenUtf16Units) {
  qn_json::JsonObject o;
  o.insert("b", JsonValue::number("1"));
  o.insert("a", object_of({"d", "c"}));
  o.insert("10", JsonValue::number("2"));
  o.insert("9", JsonValue::string("s"));
  JsonValue original = JsonValue::object(std::move(o));
  JsonValue sorted = sort_keys(original);
  EXPECT_EQ(keys_of(sorted), (std::vector<std::string>{"9", "10", "a", "b"}));
  EXPECT_EQ(keys_of(*sorted.find("a")), (std::vector<std::string>{"c", "d"}));
  // The original keeps "b", "a", "10", "9", so sort_keys builds a new tree instead of reordering
  // in place.
  EXPECT_EQ(keys_of(original), (std::vector<std::string>{"b", "a", "10", "9"}));
  EXPECT_EQ(sorted.find("9")->as_string(), "s");

  // é (U+00E9) < U+1D11E (D834 DD1E) < full-width z (U+FF5A): UTF-16 units, not code points.
  EXPECT_TRUE(key_sort_less("é", "𝄞"));
  EXPECT_TRUE(key_sort_less("𝄞", "ｚ"));
  EXPECT_FALSE(key_sort_less("ｚ", "𝄞"));
  // "B" (0x42) sorts before "a" (0x61) because the comparison uses code units, not case-folded
  // text.
  EXPECT_TRUE(key_sort_less("B", "a"));
  EXPECT_TRUE(key_sort_less("a", "ab"));
  EXPECT_FALSE(key_sort_less("a", "a"));
  // "4294967294" is an index key and "4294967295" is not, so the index key comes first.
  EXPECT_TRUE(key_sort_less("4294967294", "4294967295"));
  // Index keys compare by number, so "9" comes before "10" even though the text "1" is less than
  // "9".
  EXPECT_TRUE(key_sort_less("9", "10"));
}

TEST(KeySort, KeepsArraysAndScalarsAsTheyAre) {
  auto v = qn_core::parse::parse_json(R"([3, "b", {"y":[2,1],"x":1.50}])", false, false);
  ASSERT_TRUE(v.has_value());
  JsonValue sorted = sort_keys(*v);
  const auto& arr = sorted.as_array();
  EXPECT_EQ(arr[0].number_text(), "3");
  EXPECT_EQ(arr[1].as_string(), "b");
  EXPECT_EQ(keys_of(arr[2]), (std::vector<std::string>{"x", "y"}));
  // A number keeps its source spelling "1.50" through the sort.
  EXPECT_EQ(arr[2].find("x")->number_text(), "1.50");
  EXPECT_EQ(arr[2].find("y")->as_array()[0].number_text(), "2");
}
