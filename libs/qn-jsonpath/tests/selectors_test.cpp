// Selectors and segments beyond the RFC's own examples: slices at their edges, indexes out
// of range, selectors on the wrong kind of value, unions, descendants and member order.

#include "test_support.hpp"

namespace {

using namespace qn_jsonpath_test;

// Bounds are clamped to the array: -100:2 starts at 0, and 8:100 ends at 10. A step of 0 selects
// nothing. With a negative step the start defaults to the last index, so :7:-1 gives 9 and 8, and
// 100:-100:-4 starts at 9, giving 9, 5 and 1. Bounds of 9007199254740991 still clamp the same way.
TEST(JsonPathSelectors, SliceNormalization) {
  auto doc = json("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]");
  expect_values(doc, {
                         {"$[:]", "[0,1,2,3,4,5,6,7,8,9]"},
                         {"$[::]", "[0,1,2,3,4,5,6,7,8,9]"},
                         {"$[::2]", "[0,2,4,6,8]"},
                         {"$[1::3]", "[1,4,7]"},
                         {"$[-3:]", "[7,8,9]"},
                         {"$[:-7]", "[0,1,2]"},
                         {"$[-100:2]", "[0,1]"},
                         {"$[8:100]", "[8,9]"},
                         {"$[3:3]", "[]"},
                         {"$[5:2]", "[]"},
                         {"$[::0]", "[]"},
                         {"$[1:5:0]", "[]"},
                         {"$[::-1]", "[9,8,7,6,5,4,3,2,1,0]"},
                         {"$[::-3]", "[9,6,3,0]"},
                         {"$[-1:-4:-1]", "[9,8,7]"},
                         {"$[2::-1]", "[2,1,0]"},
                         {"$[:7:-1]", "[9,8]"},
                         {"$[100:-100:-4]", "[9,5,1]"},
                         {"$[2:5:-1]", "[]"},
                         {"$[0:9007199254740991:9007199254740991]", "[0]"},
                         {"$[-9007199254740991:9007199254740991]", "[0,1,2,3,4,5,6,7,8,9]"},
                         {"$[9007199254740991::-9007199254740991]", "[9]"},
                     });
  // On an empty array every slice selects nothing, whether it runs forward or backward.
  expect_values(json("[]"), {{"$[:]", "[]"}, {"$[::-1]", "[]"}, {"$[-1:]", "[]"}});
}

// Out-of-range indexes select nothing in either direction: -4 on three items falls before index 0.
TEST(JsonPathSelectors, IndexesAndNames) {
  auto doc = json(R"({"arr": [10, 20, 30], "obj": {"0": "zero", "b": 2}, "s": "text", "n": 5})");
  expect_values(doc, {
                         {"$.arr[0]", "[10]"},
                         {"$.arr[2]", "[30]"},
                         {"$.arr[3]", "[]"},
                         {"$.arr[-1]", "[30]"},
                         {"$.arr[-3]", "[10]"},
                         {"$.arr[-4]", "[]"},
                         {"$.arr[9007199254740991]", "[]"},
                         {"$.arr[-9007199254740991]", "[]"},
                         // Indexes select only from arrays, names only from objects.
                         {"$.obj[0]", "[]"},
                         {"$.obj['0']", R"(["zero"])"},
                         {"$.arr['0']", "[]"},
                         {"$.s[0]", "[]"},
                         {"$.s.length", "[]"},
                         {"$.n[*]", "[]"},
                         {"$.s[:]", "[]"},
                         {"$.n[?@]", "[]"},
                         {"$.missing.deeper[0]", "[]"},
                     });
}

// A union joins each selector's results in the written order and keeps duplicates. The missing 'z'
// adds nothing. In $['a', 'b'][0], only a is an array, so only a yields an item.
TEST(JsonPathSelectors, UnionsKeepSelectorOrderAndDuplicates) {
  auto doc = json(R"({"a": [1, 2, 3], "b": {"x": 1, "y": 2}})");
  expect_values(doc, {
                         {"$.a[2, 0, 0]", "[3, 1, 1]"},
                         {"$.a[1:, 0]", "[2, 3, 1]"},
                         {"$.a[*, -1]", "[1, 2, 3, 3]"},
                         {"$.b['y', 'x', 'z']", "[2, 1]"},
                         {"$['a', 'b'][0]", "[1]"},
                         {"$.a[?@ > 1, ?@ < 2]", "[2, 3, 1]"},
                     });
}

// Members come in the order they appear in the document text, not sorted, so z comes before a.
TEST(JsonPathSelectors, ObjectMembersComeInStoredOrder) {
  auto doc = json(R"({"z": 1, "a": 2, "m": {"y": 3, "b": 4}})");
  expect_values(doc, {
                         {"$.*", R"([1, 2, {"y": 3, "b": 4}])"},
                         {"$..*", R"([1, 2, {"y": 3, "b": 4}, 3, 4])"},
                         {"$[?@ > 0]", "[1, 2]"},
                     });
  expect_paths(doc, {{"$..*", {"$['z']", "$['a']", "$['m']", "$['m']['y']", "$['m']['b']"}}});
}

// In $..a..a, $['a']['a']['a'] appears twice. It is reached once as a descendant of $['a'] and
// once as the child of $['a']['a'].
TEST(JsonPathSelectors, DescendantsVisitEachNodeBeforeItsDescendants) {
  auto doc = json(R"({"a": {"a": {"a": 1}}, "b": [{"a": 2}, [{"a": 3}]]})");
  expect_values(doc, {
                         {"$..a", R"([{"a": {"a": 1}}, {"a": 1}, 1, 2, 3])"},
                         {"$..a..a", R"([{"a": 1}, 1, 1])"},
                         {"$..[?@.a]", R"([{"a": {"a": 1}}, {"a": 1}, {"a": 2}, {"a": 3}])"},
                         {"$.b..*", R"([{"a": 2}, [{"a": 3}], 2, {"a": 3}, 3])"},
                         {"$..x", "[]"},
                         {"$.a.a.a..*", "[]"},
                     });
  expect_paths(doc, {{"$..a..a", {"$['a']['a']", "$['a']['a']['a']", "$['a']['a']['a']"}}});
}

TEST(JsonPathSelectors, NormalizedPathsEscapeNames) {
  auto doc = json(R"({"it's": 1, "back\\slash": 2, "\u0000\u001f\u007f": 3, "\"q\"": 4,
                      "\b\f\n\r\t": 5, "中文": 6})");
  expect_paths(doc, {{"$.*",
                      {R"($['it\'s'])", R"($['back\\slash'])", "$['\\u0000\\u001f\x7f']",
                       R"($['"q"'])", R"($['\b\f\n\r\t'])", "$['中文']"}}});
  // Every normalized path is itself a query that selects the same node.
  Outcome all = run("$..*", doc);
  ASSERT_TRUE(all.ok);
  // The loop relies on values and paths being aligned by index. Each path must select exactly its
  // own node again.
  for (std::size_t i = 0; i < all.paths.size(); ++i) {
    SCOPED_TRACE(all.paths[i]);
    Outcome again = run(all.paths[i], doc);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.values, std::vector<std::string>{all.values[i]});
    EXPECT_EQ(again.paths, std::vector<std::string>{all.paths[i]});
  }
}

// On a scalar root, $ selects the scalar itself, and child, wildcard and descendant selectors find
// nothing. A null root's path is just "$".
TEST(JsonPathSelectors, RootOfAnyKind) {
  expect_values(json("5"), {{"$", "[5]"}, {"$.a", "[]"}, {"$[0]", "[]"}, {"$..*", "[]"}});
  expect_values(json(R"("s")"), {{"$", R"(["s"])"}, {"$[*]", "[]"}});
  expect_paths(json("null"), {{"$", {"$"}}});
}

TEST(JsonPathSelectors, MatchesReferToTheDocument) {
  auto doc = json(R"({"a": [1, {"b": 2}]})");
  auto query = qn_jsonpath::parse("$.a[1].b");
  ASSERT_TRUE(query);
  auto matches = qn_jsonpath::evaluate(*query, doc);
  ASSERT_TRUE(matches);
  ASSERT_EQ(matches->size(), 1u);
  // A match refers to the node inside doc, not to a copy, so its address equals the node reached
  // by walking doc directly.
  EXPECT_EQ(&matches->value(0), doc.find("a")->as_array()[1].find("b"));
  EXPECT_EQ(matches->path(0), "$['a'][1]['b']");
  // A query is parsed once and can be run against several documents.
  auto other = json(R"({"a": [0, {"b": "x"}]})");
  auto again = qn_jsonpath::evaluate(*query, other);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ(compact(again->value(0)), R"("x")");
}

} // namespace
