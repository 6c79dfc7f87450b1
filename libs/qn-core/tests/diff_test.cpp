/*
 * Tests diff_json, diff_values and values_equal. The helpers turn each DiffEntry into one line of
 * the form "Kind [path] left right", with values written compact and "-" standing for a side that
 * has no value. The cases cover how paths are joined with dots, the order of entries, when two
 * numbers count as equal, large shuffled objects, deep nesting and which parse error comes back.
 */
#include "qn_core/qn_core.hpp"
#include "qn_json/writer.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace qn_core {
namespace {

using qn_json::JsonValue;

// An empty optional is the missing side of an Added or Removed entry. A write failure is recorded
// as a test failure, but the helper still returns.
std::string compact(const std::optional<JsonValue>& v) {
  if (!v) {
    return "-";
  }
  std::string out;
  EXPECT_TRUE(qn_json::write_compact(*v, out).has_value());
  return out;
}

// One line per entry: kind, path in brackets, left, right.
std::vector<std::string> describe(const std::vector<DiffEntry>& entries) {
  // The table is indexed by the numeric value of the kind, so the expected lines depend on the
  // kinds being numbered Added, Removed, Changed.
  static const char* const names[] = {"Added", "Removed", "Changed"};
  std::vector<std::string> lines;
  for (const auto& e : entries) {
    lines.push_back(std::string(names[static_cast<int>(e.kind)]) + " [" + e.path + "] " +
                    compact(e.left) + " " + compact(e.right));
  }
  return lines;
}

// A parse failure fails the test, shows the error and gives an empty list, so the comparison that
// follows fails too.
std::vector<std::string> diff_lines(std::string_view left, std::string_view right) {
  auto entries = diff_json(left, right);
  EXPECT_TRUE(entries.has_value()) << entries.error().display();
  return entries ? describe(*entries) : std::vector<std::string>{};
}

using Lines = std::vector<std::string>;

TEST(DiffTest, ListsDifferencesByPath) {
  struct Case {
    std::string left;
    std::string right;
    Lines expected;
  };
  // Array elements are compared by position, so "[1,2,3]" against "[1,5]" gives Changed at 1 and
  // Removed at 2. A key that contains a dot produces the same path as the nested key, so the "x.y"
  // case yields two identical lines.
  const Case cases[] = {
      {R"({"a":[1,{"b":null}],"c":"x"})", R"({"a":[1,{"b":null}],"c":"x"})", {}},
      {R"({"a":1,"b":{"x":1,"y":2}})", R"({"b":{"y":2,"x":1},"a":1})", {}},
      {"{}", "[]", {"Changed [] {} []"}},
      {"[1,2,3]", "[1,5]", {"Changed [1] 2 5", "Removed [2] 3 -"}},
      {"[]", R"([{"k":[1]}])", {R"(Added [0] - {"k":[1]})"}},
      {R"({"a":{"b":1}})", R"({"a":{"b":2,"c":3}})", {"Changed [a.b] 1 2", "Added [a.c] - 3"}},
      {R"({"a":[{"b":1}]})", R"({"a":[{"b":2}]})", {"Changed [a.0.b] 1 2"}},
      {R"({"x.y":1,"x":{"y":1}})",
       R"({"x.y":2,"x":{"y":2}})",
       {"Changed [x.y] 1 2", "Changed [x.y] 1 2"}},
      {R"({"n":1,"s":"1","b":true,"z":null})",
       R"({"n":"1","s":"1 ","b":false,"z":0})",
       {R"(Changed [n] 1 "1")", R"(Changed [s] "1" "1 ")", "Changed [b] true false",
        "Changed [z] null 0"}},
      // Left members in order (removed or compared), then the right-only ones in order.
      {R"({"a":1,"b":2,"c":3})",
       R"({"c":4,"d":5,"a":1,"e":6})",
       {"Removed [b] 2 -", "Changed [c] 3 4", "Added [d] - 5", "Added [e] - 6"}},
      // Depth first.
      {R"({"a":{"x":1,"y":[1]},"b":1})",
       R"({"a":{"x":2,"y":[2,3]},"b":2})",
       {"Changed [a.x] 1 2", "Changed [a.y.0] 1 2", "Added [a.y.1] - 3", "Changed [b] 1 2"}},
      // Index keys come first after parsing.
      {R"({"b":1,"2":1,"1":1})",
       R"({"b":2,"2":2,"1":2})",
       {"Changed [1] 1 2", "Changed [2] 1 2", "Changed [b] 1 2"}},
  };
  // The streamed text names the pair of inputs that disagree.
  for (const auto& c : cases) {
    EXPECT_EQ(diff_lines(c.left, c.right), c.expected) << c.left << " vs " << c.right;
  }
}

TEST(DiffTest, NumbersCompareByValueWhenBothAreFiniteDoubles) {
  struct Case {
    std::string left;
    std::string right;
    bool equal;
  };
  // Numbers that convert to the same double are equal. For example, 9007199254740992 and
  // 9007199254740993 both round to 2^53. Values that overflow to infinity fall back to comparing
  // their texts, so "1e400" and "1E400" differ.
  const Case cases[] = {
      {"1", "1.0", true},
      {"1", "1e0", true},
      {"100", "1E2", true},
      {"-0", "0", true},
      {"-0.0e5", "0", true},
      {"9007199254740992", "9007199254740993", true},
      {"1e-400", "0", true}, // too small for a double: reads as zero
      {"1", "2", false},
      {"1e400", "1E400", false}, // not finite and the texts differ
      {"1e400", "1e400", true},
      {"1e400", "2e400", false},
      {"0.1", "0.10000000000000001", true},
      {"0.1", "0.2", false},
  };
  for (const auto& c : cases) {
    Lines expected;
    if (!c.equal) {
      expected.push_back("Changed [] " + c.left + " " + c.right);
    }
    EXPECT_EQ(diff_lines(c.left, c.right), expected) << c.left << " vs " << c.right;
    // values_equal is checked on its own as well, with numbers built straight from their texts and
    // no parse in between.
    EXPECT_EQ(values_equal(JsonValue::number(c.left), JsonValue::number(c.right)), c.equal)
        << c.left << " vs " << c.right;
  }
}

TEST(DiffTest, ValuesEqualWalksContainersIgnoringMemberOrder) {
  // .value() throws when a text does not parse, so every text here has to be valid strict JSON.
  auto read = [](std::string_view text) { return parse::parse_json(text, false, false).value(); };
  EXPECT_TRUE(values_equal(read(R"({"a":[1,{"b":2.0}],"c":null})"),
                           read(R"({"c":null,"a":[1.0,{"b":2}]})")));
  EXPECT_FALSE(values_equal(read("[1,2]"), read("[1,2,3]")));
  // Arrays compare element by element, so order matters; the first assertion shows that objects
  // ignore member order.
  EXPECT_FALSE(values_equal(read("[1,2]"), read("[2,1]")));
  EXPECT_FALSE(values_equal(read(R"({"a":1})"), read(R"({"b":1})")));
  EXPECT_FALSE(values_equal(read(R"({"a":1})"), read(R"({"a":1,"b":1})")));
  EXPECT_FALSE(values_equal(read("[null]"), read("[false]")));
}

TEST(DiffTest, PathPrefixAndAppending) {
  auto left = parse::parse_json(R"({"a":[1]})", false, false).value();
  auto right = parse::parse_json(R"({"a":[2]})", false, false).value();
  std::vector<DiffEntry> out;
  // diff_values appends to out, starting its paths at the given prefix. The second call uses an
  // empty prefix, so its path stays empty.
  diff_values(left, right, "root", out);
  diff_values(JsonValue::number("1"), JsonValue::string("1"), "", out);
  EXPECT_EQ(describe(out), (Lines{"Changed [root.a.0] 1 2", R"(Changed [] 1 "1")"}));
}

TEST(DiffTest, LargeObjectsInAnyOrder) {
  // Enough members for the object's hash index; the right side shuffled.
  std::vector<std::string> members;
  for (int i = 0; i < 2000; ++i) {
    members.push_back("\"k" + std::to_string(i) + "\":" + std::to_string(i));
  }
  auto join = [](const std::vector<std::string>& parts) {
    std::string out = "{";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      out += (i ? "," : "") + parts[i];
    }
    return out + "}";
  };
  std::string left = join(members);
  // A fixed seed makes the shuffle, and therefore the right-hand text, the same on every run.
  std::mt19937 rng(7);
  std::shuffle(members.begin(), members.end(), rng);
  EXPECT_EQ(diff_lines(left, join(members)), Lines{});

  // Entries follow the left object's order, with right-only members after them, so k5 and k7 come
  // before the appended "new".
  members.erase(std::find(members.begin(), members.end(), "\"k5\":5"));
  *std::find(members.begin(), members.end(), "\"k7\":7") = "\"k7\":70";
  members.push_back("\"new\":1");
  EXPECT_EQ(diff_lines(left, join(members)),
            (Lines{"Removed [k5] 5 -", "Changed [k7] 7 70", "Added [new] - 1"}));
}

TEST(DiffTest, DeepDocumentsNeedNoStack) {
  // 512 nested arrays is the deepest nesting parsing accepts; the expected path has one "0"
  // segment per level, 512 in all.
  std::string left = std::string(512, '[') + "1" + std::string(512, ']');
  std::string right = std::string(512, '[') + "2" + std::string(512, ']');
  auto entries = diff_json(left, right);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  std::string path = "0";
  for (int i = 1; i < 512; ++i) { // one segment per level
    path += ".0";
  }
  EXPECT_EQ((*entries)[0].path, path);
}

TEST(DiffTest, ParseFailuresComeBackLeftFirst) {
  // Both texts are bad; the error must equal the left text's own strict parse error.
  auto both_bad = diff_json("[1,", "{'a'}");
  ASSERT_FALSE(both_bad.has_value());
  EXPECT_EQ(both_bad.error().kind(), CoreErrorKind::Parse);
  EXPECT_EQ(*both_bad.error().parse_error(), parse::parse_json("[1,", false, false).error());

  auto right_bad = diff_json("[]", "{'a'}");
  ASSERT_FALSE(right_bad.has_value());
  // With a valid left side the right side's error comes back, here the kind for a single-quoted
  // key.
  EXPECT_EQ(right_bad.error().parse_error()->kind, ParseErrorKind::SingleQuote);
}

} // namespace
} // namespace qn_core
