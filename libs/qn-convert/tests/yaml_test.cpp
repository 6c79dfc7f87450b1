#include "print_error.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/yaml.hpp"
#include "qn_convert/yaml_core_schema.hpp"
#include "qn_convert/yaml_document_reader.hpp"
#include "qn_convert/yaml_line_scan.hpp"
#include "qn_convert/yaml_reader.hpp"
#include "qn_json/unicode.hpp"
#include "round_trip_values.hpp"
#include "yaml_guards.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qn_convert::convert;
using qn_convert::ConvertErrorKind;
using qn_convert::ConvertOptions;
namespace json = qn_convert::json;
namespace yaml = qn_convert::yaml;
namespace reader = qn_convert::yaml::reader;

std::string to_yaml(std::string_view json_text, const ConvertOptions& options = {}) {
  auto out = convert("json-to-yaml", json_text, options);
  EXPECT_TRUE(out.has_value()) << json_text << ": " << (out ? "" : out.error().display());
  return out ? *out : std::string();
}

std::string from_yaml(std::string_view yaml_text, const ConvertOptions& options = {}) {
  auto out = convert("yaml-to-json", yaml_text, options);
  EXPECT_TRUE(out.has_value()) << yaml_text << ": " << (out ? "" : out.error().display());
  return out ? *out : std::string();
}

// The compact JSON of the single document of a YAML text.
std::string compact(std::string_view yaml_text) {
  auto docs = reader::read_all(yaml_text);
  EXPECT_TRUE(docs.has_value()) << yaml_text << ": " << (docs ? "" : docs.error().description);
  if (!docs || docs->size() != 1) {
    ADD_FAILURE() << "not one document: " << yaml_text;
    return {};
  }
  std::string out;
  json::write_value(docs->front(), 0, false, 0, out);
  return out;
}

std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(s, out);
  return out;
}

struct Case {
  std::string input;
  std::string expected;
};

// ---- JSON to YAML ---------------------------------------------------------------------------

TEST(JsonToYaml, BlockCollections) {
  const std::string doc = R"({"name": "x", "list": [1, "two", {"a": true}], "empty": {},
                              "none": [], "text": "line1\nline2\n"})";
  EXPECT_EQ(to_yaml(doc), "name: x\nlist:\n  - 1\n  - two\n  - a: true\nempty: {}\nnone: []\n"
                          "text: |\n  line1\n  line2\n");
  EXPECT_EQ(to_yaml(doc, {{"indent", 4.0}}),
            "name: x\nlist:\n    - 1\n    - two\n    - a: true\nempty: {}\nnone: []\n"
            "text: |\n    line1\n    line2\n");
  const std::vector<Case> cases = {
      {R"([[1, 2], {"a": 1, "b": 2}])", "- - 1\n  - 2\n- a: 1\n  b: 2\n"},
      {R"([[], {}, [[3]], null])", "- []\n- {}\n- - - 3\n- null\n"},
      {R"({"a": {"b": {"c": [1]}}})", "a:\n  b:\n    c:\n      - 1\n"},
      {R"([{"a": {"b": 1}, "c": [2]}])", "- a:\n    b: 1\n  c:\n    - 2\n"},
      {R"([{"k": "a\nb"}])", "- k: |-\n    a\n    b\n"},
      {R"(["a\nb"])", "- |-\n  a\n  b\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_yaml(c.input), c.expected) << c.input;
  }
  // In a sequence the nested collection sits two spaces after the dash whatever the width.
  EXPECT_EQ(to_yaml(R"({"a": [[1], {"b": [2]}]})", {{"indent", 3.0}}),
            "a:\n   - - 1\n   - b:\n        - 2\n");
}

TEST(JsonToYaml, IndentWidth) {
  const std::vector<std::pair<qn_convert::OptionValue, std::size_t>> cases = {{0.0, 2},
                                                                              {-3.0, 2},
                                                                              {0.4, 2},
                                                                              {0.5, 1},
                                                                              {2.5, 3},
                                                                              {100.0, 8},
                                                                              {std::string("3"), 3},
                                                                              {std::string("x"), 2},
                                                                              {true, 2},
                                                                              {8.0, 8}};
  for (const auto& [value, width] : cases) {
    EXPECT_EQ(yaml::indent_width(ConvertOptions{{"indent", value}}), width);
  }
  EXPECT_EQ(yaml::indent_width(ConvertOptions{}), 2u);
  EXPECT_EQ(to_yaml(R"({"a": {"b": 1}})", {{"indent", 1.0}}), "a:\n b: 1\n");
  // lineWidth is listed but folds nothing.
  const std::string long_text = std::string(300, 'x') + " " + std::string(300, 'y');
  EXPECT_EQ(to_yaml(json_string(long_text), {{"lineWidth", 20.0}}), long_text + "\n");
}

TEST(JsonToYaml, RootScalars) {
  const std::vector<Case> cases = {
      {"null", "null\n"},
      {"true", "true\n"},
      {"\"hello\"", "hello\n"},
      {"\"\"", "\"\"\n"},
      {"1.50", "1.5\n"},
      {"1e400", "0\n"},
      {"-0", "0\n"},
      {"12345678901234567890", "12345678901234567000\n"},
      {"[]", "[]\n"},
      {"{}", "{}\n"},
      {"\"a\\nb\"", "|-\n  a\n  b\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_yaml(c.input), c.expected) << c.input;
  }
}

TEST(JsonToYaml, PlainOrQuoted) {
  const std::vector<std::string> quoted = {
      "true", "True", "~",   "12",  "1e3", "0x1F",   "-.inf", "NULL", "+.NaN", "0o17",
      ".5",   "-1.",  "- x", "? x", ": x", "key: v", "a #b",  "x:",   " lead", "trail ",
      "#tag", "@x",   "*x",  "&x",  "!x",  "%x",     "|x",    ">x",   "[x",    "{x",
      "'x",   "`x",   ",",   "-",   "?",   ":",      "]",     "}"};
  for (const auto& s : quoted) {
    EXPECT_EQ(to_yaml(json_string(s)), "\"" + s + "\"\n") << s;
    EXPECT_FALSE(yaml::yaml_plain_allowed(s)) << s;
  }
  const std::vector<std::string> plain = {
      "-x",    ":x",  "?x",   "a#b", "a:b",  "x y", "=",  "0X1F", "yes", "on", "1_000",
      "0b101", "inf", "a\"b", "\\",  "数据", "é😀",  "<<", "a\tb", "1e",  "0x", "+"};
  for (const auto& s : plain) {
    EXPECT_EQ(to_yaml(json_string(s)), s + "\n") << s;
    EXPECT_TRUE(yaml::yaml_plain_allowed(s)) << s;
  }
  const std::vector<Case> escaped = {
      {R"("\"")", "'\"'\n"},
      {R"("a\t")", "\"a\\t\"\n"},
      {R"("\u0001")", "\"\\x01\"\n"},
      {R"("a\tb\nc")", "\"a\\tb\\nc\"\n"},
      {R"("a\r\nb")", "\"a\\r\\nb\"\n"},
      {R"("\u0000\u0007\b\u000b\f\u001b\u007f\\\"")", "\"\\0\\a\\b\\v\\f\\e\\x7f\\\\\\\"\"\n"},
  };
  for (const auto& c : escaped) {
    EXPECT_EQ(to_yaml(c.input), c.expected) << c.input;
  }
}

TEST(JsonToYaml, LiteralBlocks) {
  const std::vector<Case> cases = {
      {R"({"k": "a\nb"})", "k: |-\n  a\n  b\n"},     {R"({"k": "a\nb\n"})", "k: |\n  a\n  b\n"},
      {R"({"k": "a\n\n"})", "k: |+\n  a\n\n"},       {R"({"k": " a\nb"})", "k: |2-\n   a\n  b\n"},
      {R"({"k": "a\n\nb"})", "k: |-\n  a\n\n  b\n"}, {R"({"k": "\na"})", "k: |-\n\n  a\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_yaml(c.input), c.expected) << c.input;
  }
  EXPECT_EQ(to_yaml(R"({"k": " a\nb"})", {{"indent", 4.0}}), "k: |4-\n     a\n    b\n");
  const auto form = yaml::yaml_string_form("a\n\n", 2);
  EXPECT_EQ(form.kind, yaml::YamlStringForm::Kind::Block);
  EXPECT_EQ(form.text, "|+");
  EXPECT_EQ(form.lines, (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(yaml::yaml_write_block("|-", {"a", "", "b"}, 3), "|-\n   a\n\n   b\n");
}

TEST(JsonToYaml, Keys) {
  const std::vector<Case> cases = {
      {R"({"a: b": 1})", "\"a: b\": 1\n"},
      {R"({"": 1})", "\"\": 1\n"},
      {R"({"a\nb": 1})", "\"a\\nb\": 1\n"},
      {R"({"\"": 1})", "'\"': 1\n"},
      {R"({"true": 1, "- a": 2, "x y": 3})", "\"true\": 1\n\"- a\": 2\nx y: 3\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_yaml(c.input), c.expected) << c.input;
  }
}

// Where writing a string by the plain / block rules alone would not read back as the same
// string, it is quoted or escaped instead. Each case reads back unchanged.
TEST(JsonToYaml, WritesOnlyWhatReadsBack) {
  const std::string key1025(1025, 'k');
  const std::string key1024(1024, 'k');
  const std::vector<Case> cases = {
      // A TAB before "#" starts a comment; a TAB after ":" or a leading indicator separates.
      {R"("a\t#b")", "\"a\\t#b\"\n"},
      {R"("a:\tb")", "\"a:\\tb\"\n"},
      {R"("-\tx")", "\"-\\tx\"\n"},
      // NEL, U+2028 and U+2029 are line breaks to a reader; C1 controls, U+FEFF, U+FFFE and
      // U+FFFF may not stand unescaped.
      {R"("a\u0085b")", "\"a\\x85b\"\n"},
      {R"("a\u0080b")", "\"a\\x80b\"\n"},
      {R"({"x": "a\u2028b\u2029"})", "x: \"a\\u2028b\\u2029\"\n"},
      {R"("\ufeffx")", "\"\\ufeffx\"\n"},
      {R"("x\ufffe\uffff")", "\"x\\ufffe\\uffff\"\n"},
      // The same characters, or control characters, keep a text with LF out of a block.
      {R"("a\u0085\nb")", "\"a\\x85\\nb\"\n"},
      {R"("a\n\u0001")", "\"a\\n\\x01\"\n"},
      // Document markers where a line starts.
      {R"("---")", "\"---\"\n"},
      {R"("...")", "\"...\"\n"},
      {R"("--- x")", "\"--- x\"\n"},
      {R"({"--- x": 1})", "\"--- x\": 1\n"},
      {R"(["---"])", "- ---\n"},
      {R"({"a": {"--- x": "..."}})", "a:\n  --- x: ...\n"},
      // A lone line break, and a block whose first text line starts with a space.
      {R"("\n")", "\"\\n\"\n"},
      {R"({"k": "\n a"})", "k: |2-\n\n   a\n"},
      {R"({"k": "\n\n  b\n"})", "k: |2\n\n\n    b\n"},
      // Blocks of only empty lines, and lines of only spaces before the first text line, are
      // misread by the reader inside a collection.
      {R"({"k": "\n\n"})", "k: \"\\n\\n\"\n"},
      {R"({"a": {"k": "\n\n\n"}, "b": 1})", "a:\n  k: \"\\n\\n\\n\"\nb: 1\n"},
      {R"(["  \n\n", 1])", "- \"  \\n\\n\"\n- 1\n"},
      {R"({"k": "\n  \nx"})", "k: \"\\n  \\nx\"\n"},
      {R"({"k": "x\n  \n"})", "k: |\n  x\n    \n"},
  };
  for (const auto& c : cases) {
    const std::string yaml_text = to_yaml(c.input);
    EXPECT_EQ(yaml_text, c.expected) << c.input;
    auto value = json::parse_input(c.input);
    ASSERT_TRUE(value);
    std::string expected;
    json::write_value(*value, 0, false, 0, expected);
    EXPECT_EQ(compact(yaml_text), expected) << c.input;
  }
  // Implicit keys end at 1024 characters; longer ones take the explicit form.
  EXPECT_EQ(to_yaml("{\"" + key1024 + "\": 1}"), key1024 + ": 1\n");
  EXPECT_EQ(to_yaml("{\"" + key1025 + "\": [1]}"), "? " + key1025 + "\n:\n  - 1\n");
  EXPECT_EQ(to_yaml("[{\"" + key1025 + "\": 1, \"b\": 2}]"),
            "- ? " + key1025 + "\n  : 1\n  b: 2\n");
  const std::string quoted_long(1023, 'k');
  EXPECT_EQ(to_yaml("{\"" + quoted_long + "\\n\": 1}"), "? \"" + quoted_long + "\\n\"\n: 1\n");
  for (const auto& key : {key1024, key1025, quoted_long + "\n"}) {
    std::string doc = "{" + json_string(key) + ":{\"a\":[1," + json_string(key) + "]}}";
    std::string expected;
    json::write_value(*json::parse_input(doc), 0, false, 0, expected);
    EXPECT_EQ(compact(to_yaml(doc)), expected);
  }
}

TEST(JsonToYaml, Helpers) {
  EXPECT_TRUE(yaml::yaml_looks_typed("-0o7"));
  EXPECT_FALSE(yaml::yaml_looks_typed("-"));
  EXPECT_FALSE(yaml::yaml_looks_typed("0o8"));
  EXPECT_EQ(yaml::yaml_escape("a\x01\"\\é"), "a\\x01\\\"\\\\é");
  EXPECT_EQ(yaml::yaml_dash_first_line("    a: 1\n    b: 2\n", 2), "  - a: 1\n    b: 2\n");
  EXPECT_EQ(yaml::yaml_dash_first_line(" a: 1\n", 2), " a: 1\n");
  EXPECT_EQ(yaml::yaml_scalar_text(*json::parse_input("1E2")), "100");
  EXPECT_FALSE(yaml::yaml_scalar_text(*json::parse_input("[]")).has_value());
  const auto value = json::parse_input(R"({"a": [1, {"b": null}]})");
  EXPECT_EQ(yaml::yaml_write_mapping(value->as_object(), 2, 3), "  a:\n     - 1\n     - b: null\n");
  EXPECT_EQ(yaml::yaml_write_sequence(value->find("a")->as_array(), 0, 2), "- 1\n- b: null\n");
}

TEST(JsonToYaml, PassesOnJsonErrors) {
  for (const auto& [input, kind] : std::vector<std::pair<std::string, ConvertErrorKind>>{
           {"  ", ConvertErrorKind::EmptyInput},
           {"[1,]", ConvertErrorKind::Json},
           {std::string(513, '[') + std::string(513, ']'), ConvertErrorKind::TooDeep}}) {
    auto out = convert("json-to-yaml", input, {});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().kind, kind);
  }
  // 512 levels are written (the writer nests once per level).
  const std::string deep = std::string(512, '[') + std::string(512, ']');
  auto out = convert("json-to-yaml", deep, {});
  ASSERT_TRUE(out.has_value());
  std::string expected;
  for (int i = 0; i < 511; ++i) {
    expected += "- ";
  }
  EXPECT_EQ(*out, expected + "[]\n");
}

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
