#include "print_error.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/yaml_core_schema.hpp"
#include "qn_convert/yaml_document_reader.hpp"
#include "qn_convert/yaml_line_scan.hpp"
#include "qn_convert/yaml_reader.hpp"
#include "qn_json/unicode.hpp"
#include "round_trip_values.hpp"
#include "yaml_convert.hpp"
#include "yaml_guards.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace yaml_testing;

// ---- YAML to JSON ---------------------------------------------------------------------------

TEST(YamlToJson, Documents) {
  const std::vector<Case> cases = {
      {"a: 1\n---\nb: 2", "[\n  {\n    \"a\": 1\n  },\n  {\n    \"b\": 2\n  }\n]"},
      {"--- 5", "5"},
      {"x: .inf", "{\n  \"x\": null\n}"},
      {"a: 1\n---\n---\nb: 2\n", "[\n  {\n    \"a\": 1\n  },\n  null,\n  {\n    \"b\": 2\n  }\n]"},
      {"- a\n- {b: [1, 'c']}\n",
       "[\n  \"a\",\n  {\n    \"b\": [\n      1,\n      \"c\"\n    ]\n  }\n]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_yaml(c.input), c.expected) << c.input;
  }
  EXPECT_EQ(from_yaml("a: [1]", {{"indent", 4.0}}), "{\n    \"a\": [\n        1\n    ]\n}");
}

TEST(YamlToJson, Comments) {
  const ConvertOptions keep{{"preserveComments", true}};
  EXPECT_EQ(from_yaml("name: demo # the name\n# list follows\nitems:\n  - 1\n  - 'a # b'\n", keep),
            "// the name\n// list follows\n{\n  \"name\": \"demo\",\n  \"items\": [\n    1,\n"
            "    \"a # b\"\n  ]\n}");
  EXPECT_EQ(from_yaml("a: 1 # c\n"), "{\n  \"a\": 1\n}");
  EXPECT_EQ(from_yaml("a: 1 # c\n", {{"preserveComments", std::string("true")}}),
            "{\n  \"a\": 1\n}");
  const std::vector<Case> scans = {
      {"text: |\n  # not a comment\n  line\n# real comment\n", "// real comment"},
      {"note: it's here # c", ""},
      {"a: 'it''s' # c", "// c"},
      {"a: \"x \\\" # y\" # z", "// z"},
      {"#\n#   \na: 1", ""},
      {"  # indented\na: 1", "// indented"},
      {"a: >-\n  # folded\n\n  b\nc: 1 #x\r\n", "// x"},
      {"a: 1 \t#\ttab\t\n", "// tab"},
      {"a: b#c", ""},
  };
  for (const auto& c : scans) {
    std::string joined;
    for (const auto& line : reader::scan_lines(c.input).comments) {
      joined += joined.empty() ? line : "\n" + line;
    }
    EXPECT_EQ(joined, c.expected) << c.input;
  }
}

TEST(YamlToJson, BlockIndicators) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"key: |", true},   {"key: >-", true},     {"- |2", true},       {"key: |+2", true},
      {"key: |2-", true}, {"key: |1234", false}, {"key: |+-+", false}, {"key: |-2", true},
      {"key: x", false},  {"key: |  ", true},    {"k: >9", true}};
  for (const auto& [line, opens] : cases) {
    // A block swallows the more indented line after it, comment and all.
    const auto scan = reader::scan_lines(line + "\n  # inside\n");
    EXPECT_EQ(scan.comments.empty(), opens) << line;
  }
}

TEST(YamlToJson, Errors) {
  const std::vector<Case> cases = {
      {"   ", "YAML 输入为空"},
      {"\n\u3000\n", "YAML 输入为空"},
      {"# only a comment", "YAML 未解析到任何文档"},
      {"---\n...\n", "YAML 未解析到任何文档"},
      {"a: 1\nb: 2\n  c: 3", "YAML 解析失败（第 2 行第 4 列）：invalid multiline plain key"},
      {"a: \"x", "YAML 解析失败（第 1 行第 5 列）：double-quoted scalar without closing quote"},
      {"a: 'x\n", "YAML 解析失败（第 1 行第 5 列）：single-quoted scalar without closing quote"},
      {"[a, b]]",
       "YAML 解析失败（第 1 行第 7 列）：flow sequence with invalid extra closing bracket"},
      {"x: [a\n\nb: c", "YAML 解析失败（第 4 行第 1 列）：flow sequence without a closing bracket"},
      {"- a\nb: c", "YAML 解析失败（第 2 行第 1 列）：invalid scalar at the end of block sequence"},
      {"%YAML 1.2\n%YAML 1.2\n---\na",
       "YAML 解析失败（第 2 行第 7 列）：duplicate version directive"},
      {"%YAML 2.0\n---\na", "YAML 解析失败（第 0 行第 0 列）：unsupport version number 2.0"},
      {"!e!x y", "YAML 解析失败（第 1 行第 1 列）：undefined tag prefix"},
      {std::string(129, '[') + std::string(129, ']'),
       "YAML 解析失败（第 1 行第 129 列）：nesting deeper than 128 levels"},
      {"a: *x", "YAML 解析失败（第 1 行第 5 列）：found undefined alias *x"},
      {"&a [*a]",
       "YAML 解析失败（第 1 行第 6 列）：alias *a refers to a node that is not finished"},
      {"? [1]\n: 2", "YAML 解析失败（第 1 行第 3 列）：a mapping key must be a scalar"},
      {"a: &x [1]\n*x : 2", "YAML 解析失败（第 2 行第 2 列）：a mapping key must be a scalar"},
      // Characters YAML does not allow, which the event parser would drop or stop at.
      {"a: \xff", "YAML 解析失败（第 1 行第 4 列）：invalid UTF-8 byte 0xFF"},
      {"a: 1\né: x\xc3", "YAML 解析失败（第 2 行第 5 列）：invalid UTF-8 byte 0xC3"},
      {"a: \xed\xa0\x80", "YAML 解析失败（第 1 行第 4 列）：invalid UTF-8 byte 0xED"},
      {std::string("a: 1\nb\0c: 2", 11),
       "YAML 解析失败（第 2 行第 2 列）：character U+0000 is not allowed"},
      {"a: \"x\x01\"", "YAML 解析失败（第 1 行第 6 列）：character U+0001 is not allowed"},
      {"a: x\x7f", "YAML 解析失败（第 1 行第 5 列）：character U+007F is not allowed"},
      {"a: \r\xc2\x9f", "YAML 解析失败（第 2 行第 1 列）：character U+009F is not allowed"},
      // Block scalars the event parser would misread.
      {"a:\n  b: |+\n\n\n  c: 1\n", "YAML 解析失败（第 3 行第 1 列）："
                                    "block scalar content is not indented deeper than its parent"},
      {"- |2+\n    \n\n", "YAML 解析失败（第 2 行第 1 列）："
                          "block scalar starts with a line of only spaces deeper than its content"},
  };
  for (const auto& c : cases) {
    auto out = convert("yaml-to-json", c.input, {});
    ASSERT_FALSE(out.has_value()) << c.input;
    EXPECT_EQ(out.error().display(), c.expected) << c.input;
  }
  EXPECT_TRUE(convert("yaml-to-json", std::string(128, '[') + std::string(128, ']'), {}));
}

TEST(YamlToJson, AliasesExpandWithinLimits) {
  EXPECT_EQ(compact("a: &x [1, {b: 2}]\nc: *x\nd: &s hi\n*s : *s\n"),
            R"({"a":[1,{"b":2}],"c":[1,{"b":2}],"d":"hi","hi":"hi"})");
  // An anchor may be defined again; aliases take the latest.
  EXPECT_EQ(compact("- &a 1\n- *a\n- &a 2\n- *a\n"), "[1,1,2,2]");
  // Anchors live inside their document.
  EXPECT_FALSE(reader::read_all("a: &x 1\n---\nb: *x\n"));
  // A replaced value an anchor points into stays valid.
  EXPECT_EQ(compact("a: &x [1]\na: 2\nb: *x\n"), R"({"a":2,"b":[1]})");

  // The bound counts the JSON text an expansion adds, indented one space a level: [1, {b: 2}]
  // as the value of a root member is the 27 bytes from "[" to "]" of
  // "[\n  1,\n  {\n   \"b\": 2\n  }\n ]"; one level deeper, its five lines take one space more.
  EXPECT_TRUE(reader::read_all("a: &x [1, {b: 2}]\nc: *x\n", 27));
  auto over = reader::read_all("a: &x [1, {b: 2}]\nc: *x\n", 26);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().description, "expanding alias *x writes more than 26 bytes of JSON");
  EXPECT_TRUE(reader::read_all("a: &x [1, {b: 2}]\nc: [*x]\n", 32));
  EXPECT_FALSE(reader::read_all("a: &x [1, {b: 2}]\nc: [*x]\n", 31));
  // Keys copied from an alias count too: "key" quoted, its colon and space, 7 bytes a copy.
  const std::string keys = "k: &k key\na: {*k : 1}\nb: {*k : 2}\n";
  EXPECT_TRUE(reader::read_all(keys, 14));
  auto key_over = reader::read_all(keys, 13);
  ASSERT_FALSE(key_over);
  EXPECT_EQ(key_over.error().description, "expanding alias *k writes more than 13 bytes of JSON");

  // Each level doubles what the one before adds: the bound stops the expansion long before
  // the copies are built.
  const auto laughs = [](int levels) {
    std::string out = "l0: &l0 [x, x]\n";
    for (int i = 1; i <= levels; ++i) {
      const std::string name = std::to_string(i);
      const std::string before = std::to_string(i - 1);
      out.append("l").append(name).append(": &l").append(name);
      out.append(" [*l").append(before).append(", *l").append(before).append("]\n");
    }
    return out;
  };
  EXPECT_TRUE(reader::read_all(laughs(10), 1'000'000));
  auto laughed = reader::read_all(laughs(64), 1'000'000);
  ASSERT_FALSE(laughed);
  EXPECT_TRUE(laughed.error().description.starts_with("expanding alias *l"));

  // One alias used a million times and once more: a 5 MB document whose JSON is about 10 MB
  // reads in full, the bound being on text, not on the number of copies.
  std::string many = "- &a 1\n";
  for (int i = 0; i < 1'000'001; ++i) {
    many += "- *a\n";
  }
  auto read = reader::read_all(many);
  ASSERT_TRUE(read) << read.error().description;
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].as_array().size(), 1'000'002u);
  auto json = convert("yaml-to-json", many, {});
  ASSERT_TRUE(json) << json.error().display();

  // Depth through aliases.
  const std::string deep = "a: &d " + std::string(100, '[') + std::string(100, ']') + "\n";
  EXPECT_TRUE(reader::read_all(deep + "b: " + std::string(27, '[') + "*d" + std::string(27, ']')));
  auto too_deep =
      reader::read_all(deep + "b: " + std::string(28, '[') + "*d" + std::string(28, ']'));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().description, "expanding alias *d nests deeper than 128 levels");
}

TEST(YamlToJson, CoreSchema) {
  const std::vector<Case> plain = {
      {"", "null"},
      {"~", "null"},
      {"null", "null"},
      {"NULL", "null"},
      {"nUll", "\"nUll\""},
      {"True", "true"},
      {"FALSE", "false"},
      {"yes", "\"yes\""},
      {"0x1F", "31"},
      {"0X1F", "\"0X1F\""},
      {"-0x1", "\"-0x1\""},
      {"0o17", "15"},
      {"0o8", "\"0o8\""},
      {"007", "7"},
      {"+3", "3"},
      {"-0", "0"},
      {".5", "0.5"},
      {"1.", "1"},
      {"1e3", "1000"},
      {"1E-7", "1e-7"},
      {"1e400", "null"},
      {"1e-400", "0"},
      {".inf", "null"},
      {"-.Inf", "null"},
      {".NaN", "null"},
      {"+.nan", "\"+.nan\""},
      {"1_000", "\"1_000\""},
      {"12abc", "\"12abc\""},
      {"0x10000000000000001", "18446744073709552000"},
      {"0o1777777777777777777777", "18446744073709552000"},
  };
  for (const auto& c : plain) {
    std::string out;
    json::write_value(reader::resolve_plain(c.input), 0, false, 0, out);
    EXPECT_EQ(out, c.expected) << c.input;
  }
  const std::vector<Case> docs = {
      {"a: '12'\nb: \"true\"\nc: |\n  1\n", R"({"a":"12","b":"true","c":"1\n"})"},
      {"- !!str 12\n- ! 12\n- !!int \"12\"\n- !custom 12\n- !!float 1\n", R"(["12","12",12,12,1])"},
      {"1.0: a\n~: b\ntrue: c\n", R"({"1.0":"a","~":"b","true":"c"})"},
      {"a: 1\nb: 2\na: 3\n", R"({"a":3,"b":2})"},
      {"<<: {a: 1}\n", R"({"<<":{"a":1}})"},
      {"", "null"},
  };
  for (const auto& c : docs) {
    if (c.input.empty()) {
      EXPECT_TRUE(reader::read_all("")->empty());
      continue;
    }
    EXPECT_EQ(compact(c.input), c.expected) << c.input;
  }
}

// Inputs the reader once got wrong against YAML 1.2: valid input refused, invalid input
// accepted, wrong values.
TEST(YamlToJson, ReadsYaml12) {
  const std::vector<Case> valid = {
      {"-\tfoo", R"(["foo"])"},
      {"- foo:\t bar", R"([{"foo":"bar"}])"},
      {"{\"foo\"\n: \"bar\"}", R"({"foo":"bar"})"},
      {"{\"foo\":\n \"bar\"}", R"({"foo":"bar"})"},
      {"key: &an:chor value\nother: *an:chor", R"({"key":"value","other":"value"})"},
      {"%YAML 1.2\n---\na: 1", R"({"a":1})"},
      {"%FOO bar baz\n---\nx", R"("x")"},
      {"--- >\nline one\nline two\n", R"("line one line two\n")"},
      {"--- |\nliteral\n", R"("literal\n")"},
      {"{ ?foo: bar }", R"({"?foo":"bar"})"},
      {"a: |\n  x\n   ", R"({"a":"x\n \n"})"},
      {"a: \u0085b", "{\"a\":\"\u0085b\"}"},
      {"a: x\u2028y", "{\"a\":\"x\u2028y\"}"},
  };
  for (const auto& c : valid) {
    EXPECT_EQ(compact(c.input), c.expected) << c.input;
  }
  const std::vector<Case> invalid = {
      {"[ a, b, c, ]#invalid",
       "YAML 解析失败（第 1 行第 13 列）：invalid comment after end of flow sequence"},
      {"key: \"value\"# invalid comment",
       "YAML 解析失败（第 1 行第 13 列）：invalid comment without whitespace after double-quoted "
       "scalar"},
      {"{a: b}#c", "YAML 解析失败（第 1 行第 7 列）：invalid comment after end of flow mapping"},
  };
  for (const auto& c : invalid) {
    auto out = convert("yaml-to-json", c.input, {});
    ASSERT_FALSE(out.has_value()) << c.input;
    EXPECT_EQ(out.error().display(), c.expected) << c.input;
  }
}

TEST(YamlToJson, FlowBlockAnchorsTagsDirectivesScalars) {
  const std::vector<Case> cases = {
      // Flow and block collections, mixed and nested; explicit and empty keys.
      {"[a, [b, c], {d: e}, {f}]", R"(["a",["b","c"],{"d":"e"},{"f":null}])"},
      {"{a: [1, 2], b: {c: d}, ? e : f}", R"({"a":[1,2],"b":{"c":"d"},"e":"f"})"},
      {"[a: 1, b]", R"([{"a":1},"b"])"},
      {"a:\n- b\n- - c\n  - d\n- e: f\n  g: h", R"({"a":["b",["c","d"],{"e":"f","g":"h"}]})"},
      {"? a\n? b\n: c", R"({"a":null,"b":"c"})"},
      {"? |\n  block key\n: v", R"({"block key\n":"v"})"},
      {": x", R"({"":"x"})"},
      // Anchors and aliases, also as keys and on collections.
      {"&a a: &b b\n*a : *b", R"({"a":"b"})"},
      {"base: &m {x: 1}\nuse: *m\nlist: &l [*m]\nagain: *l",
       R"({"base":{"x":1},"use":{"x":1},"list":[{"x":1}],"again":[{"x":1}]})"},
      // Tags: core-schema tags decide, local and unknown tags leave the plain reading.
      {"- !!str 0x10\n- !!int '7'\n- !local 7\n- !<tag:example.com,2000:x> y\n- !!null ''",
       R"(["0x10",7,7,"y",null])"},
      {"%TAG !e! tag:example.com,2000:\n---\n- !e!x 1", R"([1])"},
      {"--- !!set\n? a\n? b", R"({"a":null,"b":null})"},
      // Directives before each document; an explicit end of document.
      {"%YAML 1.2\n%TAG ! !x-\n---\na\n...\n", R"("a")"},
      // Multi-line scalars: plain, quoted, literal, folded, with chomping and indentation.
      {"plain\n  multi\n\n  line", R"("plain multi\nline")"},
      {"'single\n  quoted ''x'''", R"("single quoted 'x'")"},
      {"\"esc \\x41\\u00e9\\U0001F600\\t\\/\\\n  joined\"", "\"esc Aé😀\\t/joined\""},
      {">-\n  folded\n  text\n\n  more\n", R"("folded text\nmore")"},
      {">\n  a\n    indented\n  b\n", R"("a\n  indented\nb\n")"},
      {"- |-\n  strip\n\n- |\n  clip\n\n- |+\n  keep\n\n", R"(["strip","clip\n","keep\n\n"])"},
      {"a: |2\n    x\n  y\n", R"({"a":"  x\ny\n"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.input), c.expected) << c.input;
  }
  EXPECT_EQ(from_yaml("a\n---\n---\nb\n...\n", {{"indent", 1.0}}), "[\n \"a\",\n null,\n \"b\"\n]");
}

// A long one-line flow collection (a minified JSON document, say) is read in line-sized pieces;
// values and error positions stay those of the text as given.
TEST(YamlToJson, LongFlowLinesReadAsGiven) {
  std::string items;
  for (int i = 0; i < 300; ++i) {
    items += i == 0 ? "" : (i % 2 ? ", " : ",");
    items += "{\"id\": " + std::to_string(i) +
             R"(,"s":"a, b [c] {d} # e 'f' 数据","list":[1,2, [3]],"o":{"x": [{"y": "z"}]}})";
  }
  const std::string flow = "[" + items + "]";
  ASSERT_GT(flow.size(), 20000u);
  std::string expected;
  json::write_value(*json::parse_input(flow), 0, false, 0, expected);
  EXPECT_EQ(compact(flow), expected);
  EXPECT_EQ(compact("- " + flow + " # done\n- x"), "[" + expected + ",\"x\"]");
  EXPECT_EQ(compact("key: &k " + flow + "\nother: *k"),
            "{\"key\":" + expected + ",\"other\":" + expected + "}");
  EXPECT_EQ(compact("[\n  " + flow + ",\n  'it''s, [x]'\n]"), "[" + expected + ",\"it's, [x]\"]");
  // A block scalar's text is left as it stands, however long its lines.
  const std::string literal = "a: |\n  " + flow + "\nb: 1";
  EXPECT_EQ(compact(literal), "{\"a\":" + json_string(flow + "\n") + ",\"b\":1}");

  // Errors after the inserted breaks are placed on the input's own line and column (in
  // characters: each item holds two three-byte ones).
  auto extra = convert("yaml-to-json", "- x\n- " + flow + "]", {});
  ASSERT_FALSE(extra);
  const std::size_t columns = qn_json::char_count(flow) + 3;
  EXPECT_EQ(extra.error().display(), "YAML 解析失败（第 2 行第 " + std::to_string(columns) +
                                         " 列）：flow sequence with invalid extra closing bracket");
  auto deep = convert("yaml-to-json", "- " + std::string(129, '[') + items, {});
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().display(),
            "YAML 解析失败（第 1 行第 131 列）：nesting deeper than 128 levels");
}

// Single-quoted scalars with escaped quotes are read by the reader itself (the event parser
// loses text after escaped quotes in a row); line folding matches the parser's own.
TEST(YamlToJson, SingleQuotedScalars) {
  const std::vector<Case> cases = {
      {"'a''b'", R"("a'b")"},
      {"'a''''b'", R"("a''b")"},
      {"'''''''''x'''", R"("''''x'")"},
      {"['a''''b', c]", R"(["a''b","c"])"},
      {"k: 'a''''b\n  c'", R"({"k":"a''b c"})"},
      {"'x'' \n\n  \t\n  ''y  \t\n z '", R"("x'\n\n'y z ")"},
      {"'a''\r\n  b'", R"("a' b")"},
      {"'''\n\n'", R"("'\n")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compact(c.input), c.expected) << c.input;
  }
  // Without escapes the parser reads the text; the reader's own folding gives the same.
  const char* pieces[] = {"a", " ", "\t", "\n", "\n\n", "  \n", " \t\n ", "\r\n", "é", "  "};
  std::uint32_t seed = 7;
  for (int n = 0; n < 400; ++n) {
    std::string raw = "x";
    for (int k = 0; k < 6; ++k) {
      seed = seed * 1664525u + 1013904223u;
      raw += pieces[(seed >> 16) % std::size(pieces)];
    }
    raw += "y";
    EXPECT_EQ(compact("'" + raw + "'"), json_string(reader::detail::single_quoted_value(raw)))
        << json_string(raw);
  }
}

// A one-document stream whose root is a sequence is written while it is read; the text is the
// same as written from the whole document, also when anchors, comments or several documents
// come in.
TEST(YamlToJson, RootSequencesWrittenWhileRead) {
  const std::vector<std::string> inputs = {
      "- a\n- {b: [1, 2]}\n- []\n",
      "- a\n- &x {b: 1}\n- *x\n- c\n",
      "&all [1, 2]",
      "---\n- 1\n- [2, 3]\n",
      "# c\n- 1 # d\n- 2",
      "- 1\n---\n- 2\n",
      "- 1\n...\n- 2\n",
      "- 1\n\xEF\xBB\xBF--- 2\n",
      "[1, [2, [3]]]",
      "a: [1]",
  };
  for (const auto& input : inputs) {
    for (const bool comments : {false, true}) {
      const ConvertOptions options{{"indent", 3.0}, {"preserveComments", comments}};
      auto documents = reader::read_all(input);
      auto out = convert("yaml-to-json", input, options);
      ASSERT_EQ(documents.has_value(), out.has_value()) << input;
      if (!out) {
        continue;
      }
      std::string expected;
      for (const auto& line :
           comments ? reader::scan_lines(input).comments : std::vector<std::string>()) {
        expected += line + "\n";
      }
      json::write_value(documents->size() == 1 ? documents->front()
                                               : qn_json::JsonValue::array(*documents),
                        0, true, 3, expected);
      EXPECT_EQ(*out, expected) << input;
    }
  }
}

// The reader's diagnostics are returned, never written out.
TEST(YamlToJson, WritesNothingToStandardError) {
  for (const std::string input :
       {"%YAML 2.0\n---\na", "a: \"x", "[a]]", "%FOO x\n---\nb", "a: b: c", "!e!x y", "{a: 1"}) {
    testing::internal::CaptureStderr();
    (void)convert("yaml-to-json", input, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << input;
  }
}

TEST(YamlToJson, DocumentReaderYieldsInTurn) {
  reader::DocumentReader documents("1\n---\n[2\n");
  auto first = documents.next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->text(), "1");
  auto second = documents.next();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().position.has_value());
  EXPECT_EQ(documents.next().error(), second.error());
}

TEST(YamlDispatch, DirectionByAliasOrOption) {
  const std::string text_to_json = "text-to-json";
  EXPECT_EQ(*convert("yaml-to-json", "a: 1", {{"direction", std::string("json-to-text")}}),
            "{\n  \"a\": 1\n}");
  EXPECT_EQ(*convert("yaml", "a: 1", {{"direction", text_to_json}}), "{\n  \"a\": 1\n}");
  EXPECT_EQ(*convert("yaml", "{\"a\": 1}", {}), "a: 1\n");
  EXPECT_EQ(*convert("yaml", "{\"a\": 1}", {{"direction", std::string("TEXT-TO-JSON")}}), "a: 1\n");
  EXPECT_EQ(*convert("json-to-yaml", "{\"a\": 1}", {{"direction", text_to_json}}), "a: 1\n");
  EXPECT_EQ(*convert("xml", "<a>1</a>", {{"direction", text_to_json}}), "1");
  EXPECT_EQ(*convert("xml", "1", {}), "<root>1</root>\n");
}

// ---- both ways ----------------------------------------------------------------------------

TEST(YamlRoundTrip, GeneratedValuesReadBackEqual) {
  qn_test::ValueGenerator gen(11);
  for (int i = 0; i < 600; ++i) {
    const std::string json_text = gen.document();
    const double width = 1 + i % 8;
    const ConvertOptions options{{"indent", width}};
    const std::string yaml_text = to_yaml(json_text, options);
    auto value = json::parse_input(json_text);
    ASSERT_TRUE(value);
    std::string expected;
    json::write_value(*value, 0, true, static_cast<std::size_t>(width), expected);
    auto back = convert("yaml-to-json", yaml_text, options);
    ASSERT_TRUE(back.has_value()) << json_text << "\n"
                                  << yaml_text << "\n"
                                  << back.error().display();
    EXPECT_EQ(*back, expected) << json_text << "\n" << yaml_text;
  }
}

} // namespace
