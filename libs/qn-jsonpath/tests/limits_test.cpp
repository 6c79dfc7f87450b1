// Outside input at its extremes: deeply nested queries and documents, huge results.

#include "test_support.hpp"

namespace {

using namespace qn_jsonpath_test;

// An array nested `depth` levels deep around a single 1.
qn_json::JsonValue deep_array(std::size_t depth) {
  qn_json::JsonValue v = qn_json::JsonValue::number("1");
  for (std::size_t i = 0; i < depth; ++i) {
    qn_json::JsonArray items;
    items.push_back(std::move(v));
    v = qn_json::JsonValue::array(std::move(items));
  }
  return v;
}

TEST(JsonPathLimits, QueryNestingIsBounded) {
  auto nested_parens = [](std::size_t n) {
    return "$[?" + std::string(n, '(') + "@.a" + std::string(n, ')') + "]";
  };
  auto nested_filters = [](std::size_t n) {
    std::string q = "$";
    for (std::size_t i = 0; i < n; ++i) {
      q += "[?@";
    }
    return q + std::string(n, ']');
  };
  auto nested_calls = [](std::size_t n) {
    std::string q = "$[?";
    for (std::size_t i = 0; i < n; ++i) {
      q += "length(value(";
    }
    q += "@";
    for (std::size_t i = 0; i < n; ++i) {
      q += "))";
    }
    return q + " == 1]";
  };
  EXPECT_TRUE(qn_jsonpath::parse(nested_parens(60)));
  EXPECT_TRUE(qn_jsonpath::parse(nested_filters(60)));
  for (const std::string& q :
       {nested_parens(100000), nested_filters(100000), nested_calls(50000)}) {
    auto parsed = qn_jsonpath::parse(q);
    ASSERT_FALSE(parsed);
    EXPECT_NE(
        parsed.error().message.find("query nested too deeply (at most 64 levels) at position"),
        std::string::npos)
        << parsed.error().message;
  }
}

TEST(JsonPathLimits, LongFlatQueriesParse) {
  std::string many_segments = "$";
  std::string many_selectors = "$[0";
  std::string many_operands = "$[?@.a";
  for (int i = 0; i < 20000; ++i) {
    many_segments += ".a";
    many_selectors += ",0";
    many_operands += " || @.a";
  }
  many_selectors += "]";
  many_operands += "]";
  auto doc = json(R"([{"a": 1}])");
  EXPECT_TRUE(run(many_segments, doc).ok);
  EXPECT_EQ(run(many_selectors, doc).values.size(), 20001u);
  EXPECT_EQ(run(many_operands, doc).values.size(), 1u);
}

TEST(JsonPathLimits, DeepDocumentsDoNotOverflowTheStack) {
  const std::size_t depth = 200000;
  auto doc = deep_array(depth);
  Outcome ones = run("$..[?@ == 1]", doc);
  ASSERT_TRUE(ones.ok) << ones.error;
  ASSERT_EQ(ones.values, std::vector<std::string>{"1"});
  EXPECT_EQ(ones.paths[0].size(), 1 + 3 * depth);
  auto everything = qn_jsonpath::parse("$..*");
  ASSERT_TRUE(everything);
  auto all = qn_jsonpath::evaluate(*everything, doc);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), depth);
  EXPECT_EQ(all->path(0), "$[0]");
  EXPECT_EQ(all->path(depth - 1).size(), 1 + 3 * depth);
  // Structural equality of two deep values, and a descendant query inside a filter.
  qn_json::JsonArray pair;
  pair.push_back(deep_array(depth));
  pair.push_back(deep_array(depth));
  auto twins = qn_json::JsonValue::array(std::move(pair));
  EXPECT_EQ(count_matches("$[?@ == $[1]]", twins), 2);
  EXPECT_EQ(count_matches("$[?count(@..*) > 5]", twins), 2);
}

TEST(JsonPathLimits, ResultsAreBounded) {
  // 1,200 arrays of 1,000 numbers: "$..*" would select 1,201,200 nodes.
  qn_json::JsonArray rows;
  for (int r = 0; r < 1200; ++r) {
    qn_json::JsonArray row(1000, qn_json::JsonValue::number("7"));
    rows.push_back(qn_json::JsonValue::array(std::move(row)));
  }
  auto doc = qn_json::JsonValue::array(std::move(rows));
  for (const char* q : {"$..*", "$[*][*]", "$[*][*,*]", "$..*..*"}) {
    SCOPED_TRACE(q);
    Outcome outcome = run(q, doc);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "the query selects more than 1,000,000 nodes; narrow it down");
  }
  // Up to the bound is fine.
  EXPECT_EQ(count_matches("$[:1000][*]", doc), 1'000'000);
  EXPECT_EQ(run("$[*][0]", doc).values.size(), 1200u);
  // The bound holds for node lists inside filters too.
  auto query = qn_jsonpath::parse("$[?count($..*) > 0]");
  ASSERT_TRUE(query);
  auto nested = qn_jsonpath::evaluate(*query, doc);
  ASSERT_FALSE(nested);
  EXPECT_FALSE(nested.error().position.has_value());
  auto small = qn_jsonpath::evaluate(*query, doc, {.max_nodes = 2'000'000});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), 1200u);
}

// Regular expressions whose repetitions would make matching over a large text slow are
// refused when the query names them, and match nothing when they come from the document.
TEST(JsonPathLimits, RegexCostIsBounded) {
  const std::string long_literal(1001, 'x');
  const std::vector<std::string> patterns = {
      "(a|b){1000}(a|b){1000}c",
      "a{1001}",
      "a{1000}b",
      "(a{10}){101}",
      "((ab){10}c){50}",
      "a{99999999999999999999}",
      "\\\\p{L}{101}",
      "[a\\\\p{Nd}]{101}",
      ".{1001}",
      long_literal,
  };
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(pattern);
    for (std::string function : {"match", "search"}) {
      std::string prefix = "$[?" + function + "(@.s, ";
      auto parsed = qn_jsonpath::parse(prefix + "'" + pattern + "')]");
      ASSERT_FALSE(parsed.has_value());
      // The position is the pattern's, in the query.
      EXPECT_EQ(parsed.error().message,
                "regular expression too large: its repetitions expand it past 1000 characters "
                "at position " +
                    std::to_string(prefix.size()));
    }
  }
  // Up to the bound, and patterns of ordinary size, run as before.
  auto doc = json(R"([{"s": "2024-01-31"}, {"s": "ab"}])");
  expect_paths(doc, {
                        {"$[?match(@.s, 'a{999}|.*')]", {"$[0]", "$[1]"}},
                        {"$[?match(@.s, '(x{10}){99}|ab')]", {"$[1]"}},
                        {"$[?match(@.s, '\\\\p{L}{98}|\\\\p{L}{2}')]", {"$[1]"}},
                        {"$[?match(@.s, '[0-9]{4}-[0-9]{2}-[0-9]{2}')]", {"$[0]"}},
                        {"$[?search(@.s, '[0-9a-f]{1,64}')]", {"$[0]", "$[1]"}},
                        {"$[?match(@.s, '(a|b){2,}')]", {"$[1]"}},
                        // No I-Regexp at all: false, whatever its size.
                        {"$[?!match(@.s, 'a{2000}(')]", {"$[0]", "$[1]"}},
                    });
}

// A pattern without a bound on its matches' length must be stoppable midway over a long text,
// which takes a structure of bounded size: ten thousand empty groups are too many there,
// though they are nothing to the expansion bound.
TEST(JsonPathLimits, AnUnboundedPatternOfTooManyGroupsIsRefused) {
  std::string groups;
  for (int i = 0; i < 10'000; ++i) {
    groups += "()";
  }
  const std::string prefix = "$[?search(@.s, '";
  auto unbounded = qn_jsonpath::parse(prefix + "(" + groups + "a)*b')]");
  ASSERT_FALSE(unbounded.has_value());
  EXPECT_EQ(unbounded.error().message,
            "regular expression too large: too many groups and alternatives for a repetition "
            "without an upper bound at position " +
                std::to_string(prefix.size() - 1));
  // With a bound, windows stop it instead.
  auto doc = json(R"([{"s": "xab"}, {"s": "b"}])");
  const std::string optional = "$[?search(@.s, '(" + groups + "a){0,3}b')]";
  const std::string required = "$[?search(@.s, '(" + groups + "a){1,3}b')]";
  expect_paths(doc, {{optional.c_str(), {"$[0]", "$[1]"}}, {required.c_str(), {"$[0]"}}});
}

TEST(JsonPathLimits, RegexFromTheDocumentOverTheBoundMatchesNothing) {
  auto doc = json(R"([{"s": "ab", "p": "(a|b){1000}(a|b){1000}c"},
                      {"s": "ab", "p": "(a|b){1,500}"},
                      {"s": "ab", "p": "\\p{L}{2,101}"}])");
  expect_paths(doc, {
                        {"$[?match(@.s, @.p)]", {"$[1]"}},
                        {"$[?search(@.s, @.p)]", {"$[1]"}},
                        {"$[?!search(@.s, @.p)]", {"$[0]", "$[2]"}},
                    });
}

} // namespace
