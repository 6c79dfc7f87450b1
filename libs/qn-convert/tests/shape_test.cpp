#include "qn_convert/shape.hpp"
#include "qn_json/reader.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using qn_convert::infer_shape;
using qn_convert::merge_shapes;
using qn_convert::Shape;
using qn_convert::ShapeKind;

qn_json::JsonValue parse(std::string_view text) {
  auto v = qn_json::read(text);
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().to_string()) << " in " << text.substr(0, 80);
  return v ? std::move(*v) : qn_json::JsonValue();
}

const char* kind_name(ShapeKind k) {
  static const char* const names[] = {"s", "n", "b", "null", "o", "a"};
  return names[static_cast<int>(k)];
}

// A compact picture of a shape: kinds|count, then {name:shape,...} and [item].
std::string describe(const Shape& s) {
  std::string out;
  for (std::size_t i = 0; i < s.kinds().size(); ++i) {
    out += i ? "," : "";
    out += kind_name(s.kinds()[i]);
  }
  out += '|';
  out += std::to_string(s.count);
  if (!s.fields().empty()) {
    out += "{";
    for (std::size_t i = 0; i < s.fields().size(); ++i) {
      out += i ? "," : "";
      out += s.fields()[i].name;
      out += ':';
      out += describe(s.fields()[i].shape);
    }
    out += "}";
  }
  if (s.item) {
    out += '[';
    out += describe(*s.item);
    out += ']';
  }
  return out;
}

TEST(ShapeNames, PascalCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"user-name", "UserName"},
      {"hello world", "HelloWorld"},
      {"a_b", "A_b"},
      {"$ref", "$ref"},
      {"_id", "_id"},
      {"123abc", "Value123abc"},
      {"", "Value"},
      {"名字", "Value"},
      {"café", "Caf"},
      {"my root", "MyRoot"},
      {"ID", "ID"},
      {"a.b-c  d", "ABCD"},
      {"x9 9x", "X99x"},
      {"--", "Value"},
      {"é1", "Value1"},
      {"RootObject", "RootObject"},
  };
  for (auto [in, want] : cases) {
    EXPECT_EQ(qn_convert::to_pascal_case(in), want) << in;
  }
}

TEST(ShapeNames, CapitalizeFirst) {
  const std::pair<const char*, const char*> cases[] = {
      {"abc", "Abc"}, {"Abc", "Abc"}, {"", ""},     {"1a", "1a"},
      {"_a", "_a"},   {"éa", "éa"},   {"zZ", "ZZ"}, {"$x", "$x"},
  };
  for (auto [in, want] : cases) {
    EXPECT_EQ(qn_convert::capitalize_first(in), want) << in;
  }
}

TEST(InferShape, Samples) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null|1"},
      {"true", "b|1"},
      {"1.5", "n|1"},
      {"\"x\"", "s|1"},
      {"{}", "o|1"},
      {"[]", "a|1"},
      {R"({"b":1,"a":{"c":null}})", "o|1{b:n|1,a:o|1{c:null|1}}"},
      {R"([1,"x",2,null])", "a|1[n,s,null|4]"},
      // Members first seen later are appended; counts tell which were missing.
      {R"([{"a":1},{"b":"x","a":true}])", "a|1[o|2{a:n,b|2,b:s|1}]"},
      // Kinds keep the order first seen, also inside fields.
      {R"([{"a":null},{"a":"x"}])", "a|1[o|2{a:null,s|2}]"},
      // Item of items: elements of every inner array merged.
      {R"([[1],[],["x",{"k":[]}]])", "a|1[a|3[n,s,o|3{k:a|1}]]"},
      {R"([{"a":[{"x":1}]},{"a":[{"y":2}]},{"a":"s"}])", "a|1[o|3{a:a,s|3[o|2{x:n|1,y:n|1}]}]"},
  };
  for (auto [in, want] : cases) {
    EXPECT_EQ(describe(infer_shape(parse(in))), want) << in;
  }
}

TEST(MergeShapes, OrderAndCounts) {
  Shape a = infer_shape(parse(R"({"x":1,"y":[1],"z":{"p":1}})"));
  Shape b = infer_shape(parse(R"({"w":null,"z":{"q":"s","p":"t"},"y":[{"k":1}],"x":"s"})"));
  EXPECT_EQ(describe(merge_shapes(std::move(a), std::move(b))),
            "o|2{x:n,s|2,y:a|2[n,o|2{k:n|1}],z:o|2{p:n,s|2,q:s|1},w:null|1}");

  // A kind list grows with b's new kinds in b's order.
  Shape c = merge_shapes(infer_shape(parse("1")), infer_shape(parse("[null]")));
  c = merge_shapes(std::move(c), infer_shape(parse("\"x\"")));
  c = merge_shapes(std::move(c), infer_shape(parse("2")));
  EXPECT_EQ(describe(c), "n,a,s|4[null|1]");

  // The absent shape is neutral on both sides.
  EXPECT_EQ(describe(merge_shapes(Shape(), infer_shape(parse(R"({"a":[1]})")))), "o|1{a:a|1[n|1]}");
  EXPECT_EQ(describe(merge_shapes(infer_shape(parse(R"({"a":[1]})")), Shape())), "o|1{a:a|1[n|1]}");
}

// Inference absorbs elements into one shape; that must equal inferring each element and
// merging left to right, for any mix of kinds, orders and nesting.
TEST(InferShape, ArrayEqualsLeftToRightMerge) {
  const char* samples[] = {
      R"([{"a":1,"b":{"c":[1,{"d":null}]}},{"b":{"e":1,"c":["x"]},"f":[[]]},3,[{"a":"s"}]])",
      R"([[[1]],[[{"x":1}],"s"],{"x":[{"y":{"z":[true]}}]},{"x":[{"y":{"w":1,"z":[null]}}]}])",
      R"([{"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10},
          {"k10":"a","k0":0,"k5":{"q":1},"k9":null},{"k11":[1],"k1":[{"k5":1}]}])",
  };
  for (const char* text : samples) {
    qn_json::JsonValue v = parse(text);
    Shape merged;
    for (const qn_json::JsonValue& e : v.as_array()) {
      merged = merge_shapes(std::move(merged), infer_shape(e));
    }
    Shape inferred = infer_shape(v);
    ASSERT_TRUE(inferred.item);
    EXPECT_TRUE(*inferred.item == merged) << describe(*inferred.item) << "\n" << describe(merged);
  }
}

// Many records with distinct keys: every name lands once, in the order first seen, and can be
// looked up (the shape keeps a hash index beside its list).
TEST(InferShape, ManyDistinctKeys) {
  std::string text = "[";
  constexpr int RECORDS = 20000;
  for (int i = 0; i < RECORDS; ++i) {
    text += i ? "," : "";
    text += "{\"k" + std::to_string(i) + "\":" + std::to_string(i) +
            ",\"common\":" + std::to_string(i) + ",\"k" + std::to_string(i / 2) + "x\":null}";
  }
  text += "]";
  Shape s = infer_shape(parse(text));
  ASSERT_TRUE(s.item);
  const Shape& item = *s.item;
  EXPECT_EQ(item.count, static_cast<std::uint64_t>(RECORDS));
  EXPECT_EQ(item.fields().size(), static_cast<std::size_t>(RECORDS + 1 + RECORDS / 2));
  EXPECT_EQ(item.fields()[0].name, "k0");
  EXPECT_EQ(item.fields()[1].name, "common");
  EXPECT_EQ(item.fields()[2].name, "k0x");
  EXPECT_EQ(item.fields()[3].name, "k1");
  EXPECT_EQ(item.fields()[4].name, "k2");
  EXPECT_EQ(item.fields()[5].name, "k1x");
  ASSERT_NE(item.find_field("common"), nullptr);
  EXPECT_EQ(item.find_field("common")->count, static_cast<std::uint64_t>(RECORDS));
  ASSERT_NE(item.find_field("k9999x"), nullptr);
  EXPECT_EQ(item.find_field("k9999x")->count, 2u);
  EXPECT_EQ(item.find_field("k20000"), nullptr);

  // Merging two such shapes keeps a's order and appends b's new names.
  Shape other = infer_shape(parse(R"({"k5":"s","new":1,"common":true})"));
  Shape merged = merge_shapes(std::move(*s.item), std::move(other));
  EXPECT_EQ(merged.fields().back().name, "new");
  EXPECT_EQ(describe(*merged.find_field("k5")), "n,s|2");
  EXPECT_EQ(describe(*merged.find_field("common")), "n,b|20001");
}

// Deep values are inferred, compared, merged and freed without recursion.
TEST(InferShape, DeepNesting) {
  constexpr int DEPTH = 200000;
  std::string text;
  for (int i = 0; i < DEPTH; ++i) {
    text += i % 2 ? "{\"k\":" : "[";
  }
  text += "0";
  for (int i = DEPTH; i-- > 0;) {
    text += i % 2 ? "}" : "]";
  }
  qn_json::JsonValue v = parse(text);
  Shape a = infer_shape(v);
  Shape b = infer_shape(v);
  EXPECT_TRUE(a == b);
  Shape m = merge_shapes(std::move(a), std::move(b));
  EXPECT_EQ(m.count, 2u);
  EXPECT_FALSE(m == infer_shape(v));
}

} // namespace
