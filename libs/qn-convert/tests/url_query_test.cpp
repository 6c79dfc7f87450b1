#include "print_error.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/url_query.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qn_convert::ConvertOptions;

TEST(JsonToUrlQuery, FlattensAndEncodes) {
  const ConvertOptions form{{"mode", std::string("form")}};
  const ConvertOptions raw{{"encode", false}};
  const ConvertOptions raw_form{{"encode", false}, {"mode", std::string("form")}};
  struct Case {
    const char* input;
    ConvertOptions options;
    const char* expected; // output, or the error's display text
  };
  const Case cases[] = {
      {R"({"q":"a b","n":1.50})", {}, "q=a%20b&n=1.5"},
      {R"({"q":"a b","n":1.50})", form, "q=a+b&n=1.5"},
      {R"({"a":{"b":{"c":1}},"t":true,"z":null})", {}, "a.b.c=1&t=true&z="},
      {R"({"a":[1,2,[3]]})", {}, "a=1&a=2&a=3"},
      {R"({"a":[{"b":1},{"b":2}]})", {}, "a.b=1&a.b=2"},
      {R"({"e":[],"o":{}})", {}, "e=&o="},
      {"{}", {}, ""},
      {R"({"a b":"x&y"})", raw, "a b=x&y"},
      {R"({"a b":"x&y"})", raw_form, "a b=x&y"},
      {R"({"a b":"x&y"})", {}, "a%20b=x%26y"},
      {R"({"s":"é+~'!()*-._%20"})", {}, "s=%C3%A9%2B~'!()*-._%2520"},
      {R"({"s":"a%20 b"})", form, "s=a%2520+b"},
      {R"({"":1})", {}, "=1"},
      {R"({"":{},"y":2})", {}, "y=2"},
      {R"({"x":{"":[]}})", {}, "x.="},
      {R"({"n":1e400,"m":-0,"k":1e21})", {}, "n=0&m=0&k=1e%2B21"},
      {R"({"a":[{}]})", {}, "a="},
      // Keys are encoded a name at a time: the dots stay, each name is encoded once.
      {R"({"a b":{"c&d":[1,2]}})", {}, "a%20b.c%26d=1&a%20b.c%26d=2"},
      {R"({"a b":{"c d":1}})", form, "a+b.c+d=1"},
      {R"({"a b":{"c d":1}})", raw, "a b.c d=1"},
      {R"({"mode":"x"})", {{"mode", std::string("FORM")}}, "mode=x"},
      {"[1]", {}, "输入结构不支持该转换：JSON → Query 仅支持对象作为根节点"},
      {"\"s\"", {}, "输入结构不支持该转换：JSON → Query 仅支持对象作为根节点"},
      {"{", {}, "JSON 解析失败（第 1 行第 1 列）：EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto r = qn_convert::json_to_url_query(c.input, c.options);
    EXPECT_EQ(r ? *r : r.error().display(), c.expected) << c.input;
  }
}

TEST(JsonToUrlQuery, ExpandsContainersOnlyAboveDepthEight) {
  // {"k":{"k":...{"k":{"k":1}}}} with nine objects: the ninth (depth 8) is one value.
  std::string doc;
  for (int i = 0; i < 9; ++i) {
    doc += "{\"k\":";
  }
  doc += "1";
  doc += std::string(9, '}');
  auto r = qn_convert::json_to_url_query(doc, {});
  ASSERT_TRUE(r.has_value());
  std::string key = "k";
  for (int i = 1; i < 8; ++i) {
    key += ".k";
  }
  EXPECT_EQ(*r, key + "=%7B%22k%22%3A1%7D");

  // An array at depth 8 is one value too, and an empty one keeps its JSON text.
  std::string arrays = "{\"a\":" + std::string(7, '[') + "[],[5]" + std::string(7, ']') + "}";
  auto a = qn_convert::json_to_url_query(arrays, {{"encode", false}});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(*a, "a=[]&a=[5]");
}

TEST(JsonToUrlQuery, LongKeyRepeatedPastTheLimitIsCountedExactly) {
  // One 1,000,000-character key over 100,000 values: the output would be 100 GB. Its size is
  // still reported exactly, the key being encoded once rather than once per pair.
  const std::size_t key_length = 1'000'000;
  const std::size_t values = 100'000;
  std::string doc = "{\"" + std::string(key_length - 1, 'k') + " \":[";
  for (std::size_t i = 0; i < values; ++i) {
    doc += i == 0 ? "1" : ",1";
  }
  doc += "]}";
  auto r = qn_convert::json_to_url_query(doc, {});
  ASSERT_FALSE(r.has_value());
  // Each pair: the key (the space as %20), "=" and "1"; pairs joined by "&".
  const std::uint64_t pair = key_length + 2 + 2;
  EXPECT_EQ(r.error(), qn_convert::ConvertError::output_too_large(
                           values * pair + values - 1, qn_convert::CONVERT_MAX_OUTPUT_BYTES));
}

TEST(QueryHelpers, ValueTextAndEncoding) {
  auto value = [](std::string_view text) {
    return qn_convert::query_value_text(*qn_convert::json::parse_input(text));
  };
  EXPECT_EQ(value("null"), "");
  EXPECT_EQ(value("false"), "false");
  EXPECT_EQ(value("1.50"), "1.5");
  EXPECT_EQ(value("\"a\\\"b\""), "a\"b");
  EXPECT_EQ(value(R"({"a":[1,{}]})"), R"({"a":[1,{}]})");
  EXPECT_EQ(qn_convert::encode_query_component("a b", "form", true), "a+b");
  EXPECT_EQ(qn_convert::encode_query_component("a b", "query", true), "a%20b");
  EXPECT_EQ(qn_convert::encode_query_component("a b", "form", false), "a b");
  EXPECT_EQ(qn_convert::encode_query_component("\U0001F600", "query", true), "%F0%9F%98%80");

  std::vector<qn_convert::QueryPair> pairs;
  auto root = qn_convert::json::parse_input(R"({"a":[],"b":[1]})");
  qn_convert::flatten_query(pairs, "", *root, 0);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, "a");
  EXPECT_EQ(pairs[0].second, nullptr);
  EXPECT_EQ(pairs[1].first, "b");
  ASSERT_NE(pairs[1].second, nullptr);
  EXPECT_EQ(pairs[1].second->number_text(), "1");
  // A scalar at the root gives a pair with the empty key.
  pairs.clear();
  qn_convert::flatten_query(pairs, "", qn_json::JsonValue::boolean(true), 0);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "");
}

} // namespace
