// Filter expressions: comparisons by the RFC's rules, logical operators, existence tests and
// the five functions.

#include "test_support.hpp"

namespace {

using namespace qn_jsonpath_test;

// Each spelling of one reads as digits "1" with point 1, so == 1 and == 1.00 both select all six.
// 0, -0, 0.0 and -0e5 are all zero with the sign ignored, which is why @ < 0 keeps only -1.
TEST(JsonPathFilters, NumbersCompareByValueNotByText) {
  auto doc = json("[1, 1.0, 1e0, 10e-1, 0.1e1, 100E-2, 2, -1, 0, -0, 0.0, -0e5, 1.5]");
  expect_values(doc, {
                         {"$[?@ == 1]", "[1, 1.0, 1e0, 10e-1, 0.1e1, 100E-2]"},
                         {"$[?@ == 1.00]", "[1, 1.0, 1e0, 10e-1, 0.1e1, 100E-2]"},
                         {"$[?@ == 0]", "[0, -0, 0.0, -0e5]"},
                         {"$[?@ == -0]", "[0, -0, 0.0, -0e5]"},
                         {"$[?@ > 1]", "[2, 1.5]"},
                         {"$[?@ < 0]", "[-1]"},
                         {"$[?@ >= 1.5]", "[2, 1.5]"},
                         {"$[?@ <= -0.5]", "[-1]"},
                         {"$[?@ != 1]", "[2, -1, 0, -0, 0.0, -0e5, 1.5]"},
                     });
  // Beyond the exact range of a double, and far out exponents.
  auto big = json("[9007199254740993, 9007199254740992, 1e400, -1e400, 1e-400, "
                  "123456789012345678901234567890]");
  // 9007199254740993 and 9007199254740992 differ only in a last digit a double cannot tell apart,
  // yet they stay distinct. 1e400 and 1e-400 lie beyond double range but still compare by decimal
  // point, so 10e399 equals 1e400. 1.2345678901234567890123456789e29 has the same 29 digits and
  // point 30 as the thirty-digit integer.
  expect_values(
      big,
      {
          {"$[?@ == 9007199254740993]", "[9007199254740993]"},
          {"$[?@ > 9007199254740992]", "[9007199254740993, 1e400, 123456789012345678901234567890]"},
          {"$[?@ == 10e399]", "[1e400]"},
          {"$[?@ < -1e399]", "[-1e400]"},
          {"$[?@ > 0 && @ < 1e-399]", "[1e-400]"},
          {"$[?@ == 1.2345678901234567890123456789e29]", "[123456789012345678901234567890]"},
          {"$[?@ < 123456789012345678901234567891]",
           "[9007199254740993, 9007199254740992, -1e400, 1e-400, 123456789012345678901234567890]"},
      });
}

TEST(JsonPathFilters, StringsCompareByCodePoint) {
  auto doc = json(R"(["a", "b", "ab", "", "B", "é", "z", "😀", "\uffff", "a\u0000"])");
  expect_values(doc, {
                         {"$[?@ < 'b']", R"(["a", "ab", "", "B", "a\u0000"])"},
                         {"$[?@ > 'z']", R"(["é", "😀", "\uffff"])"},
                         // U+1F600 sorts after U+FFFF by code point (not by UTF-16 units).
                         {"$[?@ > '\uffff']", R"(["😀"])"},
                         {"$[?@ == 'a']", R"(["a"])"},
                         {"$[?@ == '\u00e9']", R"(["é"])"},
                         {"$[?@ >= 'a' && @ < 'b']", R"(["a", "ab", "a\u0000"])"},
                         {"$[?@ <= '']", R"([""])"},
                     });
}

// Only two numbers or two strings are ordered. For other kinds, < and > select nothing, while <=
// and >= hold exactly when both sides are equal, so true <= true and null >= null keep only
// themselves. A number never equals a string, so 1 and "1" stay apart.
TEST(JsonPathFilters, OnlyNumbersAndStringsAreOrdered) {
  auto doc = json(R"([true, false, null, [1], {"a": 1}, 1, "1"])");
  expect_values(doc, {
                         {"$[?@ < true]", "[]"},
                         {"$[?@ <= true]", "[true]"},
                         {"$[?@ >= null]", "[null]"},
                         {"$[?@ > null]", "[]"},
                         {"$[?@ < 2]", "[1]"},
                         {"$[?@ < '2']", R"(["1"])"},
                         {"$[?@ == 1]", "[1]"},
                         {"$[?@ == '1']", R"(["1"])"},
                         {"$[?@ == false]", "[false]"},
                         {"$[?@ == null]", "[null]"},
                         {"$[?@ != null]", R"([true, false, [1], {"a": 1}, 1, "1"])"},
                     });
}

// same_other_order equals x even though its members are reordered and 1e0, 1.0 and 2 are spelled
// differently. array_order does not, because arrays compare position by position. On these
// objects, <= holds only where == does.
TEST(JsonPathFilters, StructuralEquality) {
  auto doc = json(R"({
    "x": {"a": 1, "b": [1, {"c": 2.0}]},
    "same_other_order": {"b": [1.0, {"c": 2}], "a": 1e0},
    "fewer": {"a": 1},
    "more": {"a": 1, "b": [1, {"c": 2}], "d": 3},
    "array_order": {"a": 1, "b": [{"c": 2}, 1]},
    "arr": [1, [2, 3]],
    "arr_same": [1.0, [2, 3]],
    "arr_longer": [1, [2, 3], 4]
  })");
  expect_paths(doc, {
                        {"$[?@ == $.x]", {"$['x']", "$['same_other_order']"}},
                        {"$[?@ == $.arr]", {"$['arr']", "$['arr_same']"}},
                        {"$[?@ != $.x]",
                         {"$['fewer']", "$['more']", "$['array_order']", "$['arr']",
                          "$['arr_same']", "$['arr_longer']"}},
                        {"$[?@ <= $.x]", {"$['x']", "$['same_other_order']"}},
                    });
}

// An absent member yields Nothing, which differs from null. Only {} lacks both a and b, so it
// alone satisfies == and <=, and < holds nowhere. The length of null, of 1, or of a missing member
// is Nothing, so it equals @.missing; the empty array has length 0 and is left out.
TEST(JsonPathFilters, NothingComparesEqualOnlyToNothing) {
  auto doc = json(R"([{"a": null}, {"a": 1}, {}, {"a": []}])");
  expect_values(doc, {
                         {"$[?@.a == null]", R"([{"a": null}])"},
                         {"$[?@.a != null]", R"([{"a": 1}, {}, {"a": []}])"},
                         {"$[?@.a == @.b]", "[{}]"},
                         {"$[?@.a <= @.b]", "[{}]"},
                         {"$[?@.a < @.b]", "[]"},
                         {"$[?@.a >= 1]", R"([{"a": 1}])"},
                         {"$[?@.a > $.nothing]", "[]"},
                         {"$[?!(@.a > 0)]", R"([{"a": null}, {}, {"a": []}])"},
                         {"$[?length(@.a) == @.missing]", R"([{"a": null}, {"a": 1}, {}])"},
                     });
}

// A query used as a test holds when it selects at least one node, whatever the values: @.* holds
// for any non-empty object, and @..c checks every descendant. In the second precedence case, {"b":
// false} fails because it has no a, and its missing a is also not null.
TEST(JsonPathFilters, ExistenceAndLogic) {
  auto doc = json(R"([{"a": 1, "b": 2}, {"a": null}, {"b": false}, {}, {"a": {"c": []}}])");
  expect_values(
      doc,
      {
          // A member exists even when its value is null or false.
          {"$[?@.a]", R"([{"a": 1, "b": 2}, {"a": null}, {"a": {"c": []}}])"},
          {"$[?@.b]", R"([{"a": 1, "b": 2}, {"b": false}])"},
          {"$[?!@.a]", R"([{"b": false}, {}])"},
          {"$[?@.a && @.b]", R"([{"a": 1, "b": 2}])"},
          {"$[?@.a || @.b]", R"([{"a": 1, "b": 2}, {"a": null}, {"b": false}, {"a": {"c": []}}])"},
          {"$[?!(@.a || @.b)]", "[{}]"},
          {"$[?@.a.c]", R"([{"a": {"c": []}}])"},
          {"$[?@.*]", R"([{"a": 1, "b": 2}, {"a": null}, {"b": false}, {"a": {"c": []}}])"},
          {"$[?@..c]", R"([{"a": {"c": []}}])"},
          // && binds tighter than ||.
          {"$[?@.b == 2 || @.a && @.b]", R"([{"a": 1, "b": 2}])"},
          {"$[?@.a == null || @.b == false && @.a]", R"([{"a": null}])"},
          {"$[?(@.a == null || @.b == false) && !@.a]", R"([{"b": false}])"},
          // The root is reachable from inside a filter.
          {"$[?$[0].b == 2]",
           R"([{"a": 1, "b": 2}, {"a": null}, {"b": false}, {}, {"a": {"c": []}}])"},
          {"$[?$[0].b == 3]", "[]"},
      });
}

// Inside the inner filter, @ is each element of items. The outer test holds when the inner filter
// selects any node, so $[2] with empty items never qualifies. $[0] and $[1] each have exactly one
// item whose ok is false.
TEST(JsonPathFilters, NestedFilters) {
  auto doc = json(R"([{"items": [{"ok": true}, {"ok": false}]}, {"items": [{"ok": false}]},
                      {"items": []}])");
  expect_paths(doc, {
                        {"$[?@.items[?@.ok == true]]", {"$[0]"}},
                        {"$[?count(@.items[?@.ok == false]) == 1]", {"$[0]", "$[1]"}},
                        {"$[*].items[?@.ok == false]", {"$[0]['items'][1]", "$[1]['items'][0]"}},
                    });
}

// length counts characters, not bytes: "é😀中" is three code points in nine UTF-8 bytes. $[8] is {}
// with length 0, so length(@) == 1 excludes only it. A Nothing length compared with itself holds,
// so the last case keeps all nine.
TEST(JsonPathFunctions, Length) {
  auto doc = json(R"([{"v": "abc"}, {"v": "é😀中"}, {"v": ""}, {"v": [1, 2]}, {"v": {"a": 1}},
                      {"v": 3}, {"v": null}, {"v": true}, {}])");
  expect_paths(doc, {
                        {"$[?length(@.v) == 3]", {"$[0]", "$[1]"}},
                        {"$[?length(@.v) == 0]", {"$[2]"}},
                        {"$[?length(@.v) == 2]", {"$[3]"}},
                        {"$[?length(@.v) == 1]", {"$[4]"}},
                        // Numbers, null, booleans and absent members have no length.
                        {"$[?length(@.v) >= 0]", {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                        {"$[?length(@) == 1]",
                         {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]", "$[5]", "$[6]", "$[7]"}},
                        {"$[?length('four') == 4]",
                         {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]", "$[5]", "$[6]", "$[7]", "$[8]"}},
                        {"$[?length(@.v) == length(@.v)]",
                         {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]", "$[5]", "$[6]", "$[7]", "$[8]"}},
                    });
}

TEST(JsonPathFunctions, CountAndValue) {
  auto doc = json(R"([{"a": [1, 2, 3]}, {"a": [7]}, {"a": []}, {"b": {"a": 5}}, 4])");
  expect_paths(doc, {
                        {"$[?count(@.a[*]) == 3]", {"$[0]"}},
                        {"$[?count(@.a[*]) == 0]", {"$[2]", "$[3]", "$[4]"}},
                        {"$[?count(@.a) == 1]", {"$[0]", "$[1]", "$[2]"}},
                        {"$[?count(@..a) == 1]", {"$[0]", "$[1]", "$[2]", "$[3]"}},
                        {"$[?count(@) == 1]", {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                        {"$[?count($[*]) == 5]", {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                        {"$[?value(@.a[*]) == 7]", {"$[1]"}},
                        {"$[?value(@..a) == 5]", {"$[3]"}},
                        // More than one node, or none, gives Nothing.
                        {"$[?value(@.a[*]) == @.missing]", {"$[0]", "$[2]", "$[3]", "$[4]"}},
                        {"$[?value(@) == 4]", {"$[4]"}},
                        {"$[?length(value(@.a)) == 1]", {"$[1]"}},
                    });
}

// The source 'a\\\\.c' puts 'a\\.c' in the query, which the string-literal reader decodes to the
// pattern a\.c, matching only "a.c". 'a|b' is an alternation of "a" and "b", so no whole string
// matches. ^ anchors only at the text's start, never after a line break. !match(@, '.*') keeps
// strings containing LF or CR, plus non-strings.
TEST(JsonPathFunctions, MatchAndSearch) {
  auto doc = json(R"(["abc", "ABC", "a\nb", "a\rb", "ab", "xaby", "€uro", "😀", "a.c", 42, null,
                      "line1\nline2", "1995-12-01", "", "a|b"])");
  expect_values(doc, {
                         // match covers the whole string, search any part of it.
                         {"$[?match(@, 'ab')]", R"(["ab"])"},
                         {"$[?search(@, 'ab')]", R"(["abc", "ab", "xaby"])"},
                         {"$[?match(@, 'a.c')]", R"(["abc", "a.c"])"},
                         {"$[?match(@, 'a\\\\.c')]", R"(["a.c"])"},
                         // '.' matches any character but LF and CR.
                         {"$[?match(@, 'a.b')]", R"(["a|b"])"},
                         {"$[?match(@, 'a[^x]b')]", R"(["a\nb", "a\rb", "a|b"])"},
                         {"$[?match(@, '.')]", R"(["😀"])"},
                         {"$[?match(@, '.uro')]", R"(["€uro"])"},
                         // Unescaped ^ and $ anchor at the ends of the text.
                         {"$[?search(@, '^a')]", R"(["abc", "a\nb", "a\rb", "ab", "a.c", "a|b"])"},
                         {"$[?match(@, '^ab.*')]", R"(["abc", "ab"])"},
                         {"$[?match(@, '.*bc$')]", R"(["abc"])"},
                         {"$[?search(@, 'b$')]", R"(["a\nb", "a\rb", "ab", "a|b"])"},
                         {"$[?search(@, '^line2')]", "[]"},
                         {"$[?match(@, 'a|b')]", "[]"},
                         {"$[?match(@, 'a\\\\|b')]", R"(["a|b"])"},
                         {"$[?match(@, '\\\\p{Lu}+')]", R"(["ABC"])"},
                         {"$[?match(@, '[0-9]{4}-[0-9]{2}-[0-9]{2}')]", R"(["1995-12-01"])"},
                         {"$[?match(@, '(ab|x)*c?')]", R"(["abc", "ab", ""])"},
                         {"$[?match(@, '')]", R"([""])"},
                         {"$[?search(@, 'line2')]", R"(["line1\nline2"])"},
                         // Non-strings never match.
                         {"$[?match(@, '42')]", "[]"},
                         {"$[?search(@, 'null')]", "[]"},
                         {"$[?!match(@, '.*')]", R"(["a\nb", "a\rb", 42, null, "line1\nline2"])"},
                     });
}

// A pattern that is not a string, cannot be parsed like "(a", uses \d or \w, or is missing makes
// both functions false and their negation true. \w would otherwise find a word character in "abc",
// so an empty result shows it is refused rather than unmatched. The quantifier b{1,2} is accepted.
TEST(JsonPathFunctions, InvalidOrNonStringPatternsMatchNothing) {
  auto doc = json(R"([{"s": "abc", "p": "a.*"}, {"s": "abc", "p": "(a"}, {"s": "abc", "p": 7},
                      {"s": "abc", "p": "\\d"}, {"s": "abc"}])");
  expect_paths(doc, {
                        {"$[?match(@.s, @.p)]", {"$[0]"}},
                        {"$[?search(@.s, @.p)]", {"$[0]"}},
                        {"$[?!match(@.s, @.p)]", {"$[1]", "$[2]", "$[3]", "$[4]"}},
                        {"$[?match(@.s, '(a')]", {}},
                        {"$[?!match(@.s, '(a')]", {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                        {"$[?search(@.s, '\\\\w')]", {}},
                        {"$[?match(@.s, 1)]", {}},
                        {"$[?search(@.s, 'b{1,2}')]", {"$[0]", "$[1]", "$[2]", "$[3]", "$[4]"}},
                    });
}

} // namespace
