// JSON to YAML: block collections, indent width, plain or quoted scalars, literal blocks, keys,
// and strings written only in forms that read back the same.

#include "qn_convert/yaml.hpp"
#include "yaml_convert.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace yaml_testing;
using qn_convert::ConvertErrorKind;
namespace yaml = qn_convert::yaml;

// Default output uses two-space steps and writes empty collections as {} and []. A string ending
// in one LF becomes a literal block with the plain | header. With indent 3, the mapping under the
// second dash starts at column 5, and its sequence starts at 5 + 3 = 8.
TEST(JsonToYaml, BlockCollections) {
  const std::string doc = R"({"name": "x", "list": [1, "two", {"a": true}], "empty": {},
                              "none": [], "text": "line1\nline2\n"})";
  EXPECT_EQ(to_yaml(doc), "name: x\nlist:\n  - 1\n  - two\n  - a: true\nempty: {}\nnone: []\n"
                          "text: |\n  line1\n  line2\n");
  // Indent 4 widens every nesting step, including the list under a key and the lines of the
  // literal block, while top-level keys stay at column 0.
  EXPECT_EQ(to_yaml(doc, {{"indent", 4.0}}),
            "name: x\nlist:\n    - 1\n    - two\n    - a: true\nempty: {}\nnone: []\n"
            "text: |\n    line1\n    line2\n");
  // A collection inside a dash starts on the dash's own line, so the root element [[3]] becomes "-
  // - - 3". A string with an LF but no trailing LF takes the |- header, with its lines one step
  // deeper than the key or dash.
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

// Numbers round to nearest, so 0.5 gives 1 and 2.5 gives 3. A result below 1 (0, -3, 0.4) falls
// back to 2, and 100 is capped at 8. A numeric string is read as its number, while other strings
// and booleans give 2.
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
  // The 601-character text, with a space in its middle, still comes out as one plain line with no
  // quotes.
  EXPECT_EQ(to_yaml(json_string(long_text), {{"lineWidth", 20.0}}), long_text + "\n");
}

// Numbers are written from their double value, so 1.50 prints as 1.5 and a 20-digit integer keeps
// only the digits a double holds. A multi-line root string gets a block header with lines at the
// default indent.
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

// A string is double-quoted when a reader would take it as a boolean, null or number, or would
// read its start, its end, or an inner ": " or " #" as syntax. None of these holds a quote,
// backslash or control character, so the quoted form is the bare text between quotes.
TEST(JsonToYaml, PlainOrQuoted) {
  const std::vector<std::string> quoted = {
      "true", "True", "~",   "12",  "1e3", "0x1F",   "-.inf", "NULL", "+.NaN", "0o17",
      ".5",   "-1.",  "- x", "? x", ": x", "key: v", "a #b",  "x:",   " lead", "trail ",
      "#tag", "@x",   "*x",  "&x",  "!x",  "%x",     "|x",    ">x",   "[x",    "{x",
      "'x",   "`x",   ",",   "-",   "?",   ":",      "]",     "}"};
  // Each string goes both through the whole writer and through the predicate alone, so the two
  // must agree.
  for (const auto& s : quoted) {
    EXPECT_EQ(to_yaml(json_string(s)), "\"" + s + "\"\n") << s;
    EXPECT_FALSE(yaml::yaml_plain_allowed(s)) << s;
  }
  // Plain cases show how narrow the rules are: an indicator followed by a non-space stays plain,
  // as do "#" not after a space and ":" not before one. Forms such as yes, on, 0X1F, 1_000 and inf
  // are not taken as typed.
  const std::vector<std::string> plain = {
      "-x",    ":x",  "?x",   "a#b", "a:b",  "x y", "=",  "0X1F", "yes", "on", "1_000",
      "0b101", "inf", "a\"b", "\\",  "数据", "é😀",  "<<", "a\tb", "1e",  "0x", "+"};
  for (const auto& s : plain) {
    EXPECT_EQ(to_yaml(json_string(s)), s + "\n") << s;
    EXPECT_TRUE(yaml::yaml_plain_allowed(s)) << s;
  }
  // A lone double quote takes single quotes instead of an escape. Other characters force double
  // quotes, with named escapes such as \t, \0 and \e where one exists, and \xNN otherwise, as for
  // U+007F.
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

// The chomping indicator follows the trailing LFs: none gives |-, one gives |, and two or more
// give |+. When the first line starts with a space, the header carries the indent width (|2-), so
// that space is not read as indentation.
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
  // For "a\n\n" the lines are "a" and one empty line; the text after the final LF is not a line,
  // since the block writer ends each line with LF.
  const auto form = yaml::yaml_string_form("a\n\n", 2);
  EXPECT_EQ(form.kind, yaml::YamlStringForm::Kind::Block);
  EXPECT_EQ(form.text, "|+");
  EXPECT_EQ(form.lines, (std::vector<std::string_view>{"a", ""}));
  // Empty lines get no indent at all, while text lines get the 3 given spaces.
  EXPECT_EQ(yaml::yaml_write_block("|-", {"a", "", "b"}, 3), "|-\n   a\n\n   b\n");
}

// Keys follow the same quoting rules as values: an empty key is quoted, and a key with an LF is
// escaped inside double quotes rather than written as a block.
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
  // The YAML text is compared exactly; then reading it back must give the same compact JSON as
  // writing the parsed input compactly.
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
  // A long key whose value is a collection is written as "? key", then ":" alone on its line, with
  // the collection nested below.
  EXPECT_EQ(to_yaml("{\"" + key1025 + "\": [1]}"), "? " + key1025 + "\n:\n  - 1\n");
  // Inside a sequence item, the explicit key and its ":" both sit under the dash, and the short
  // key b stays implicit.
  EXPECT_EQ(to_yaml("[{\"" + key1025 + "\": 1, \"b\": 2}]"),
            "- ? " + key1025 + "\n  : 1\n  b: 2\n");
  // This key is 1023 k's plus an LF, 1024 characters in all. Quoted, it becomes a quote, 1023 k's,
  // \n and a quote, which is 1027 characters, so it still takes the explicit form.
  const std::string quoted_long(1023, 'k');
  EXPECT_EQ(to_yaml("{\"" + quoted_long + "\\n\": 1}"), "? \"" + quoted_long + "\\n\"\n: 1\n");
  for (const auto& key : {key1024, key1025, quoted_long + "\n"}) {
    std::string doc = "{" + json_string(key) + ":{\"a\":[1," + json_string(key) + "]}}";
    std::string expected;
    json::write_value(*json::parse_input(doc), 0, false, 0, expected);
    EXPECT_EQ(compact(to_yaml(doc)), expected);
  }
}

// A signed octal such as -0o7 looks typed, but a lone sign and 0o8, whose digit is outside base 8,
// do not.
TEST(JsonToYaml, Helpers) {
  EXPECT_TRUE(yaml::yaml_looks_typed("-0o7"));
  EXPECT_FALSE(yaml::yaml_looks_typed("-"));
  EXPECT_FALSE(yaml::yaml_looks_typed("0o8"));
  EXPECT_EQ(yaml::yaml_escape("a\x01\"\\é"), "a\\x01\\\"\\\\é");
  // The two spaces just before the first line's text become "- ", and later lines are left alone;
  // a first line with only one leading space comes back unchanged.
  EXPECT_EQ(yaml::yaml_dash_first_line("    a: 1\n    b: 2\n", 2), "  - a: 1\n    b: 2\n");
  EXPECT_EQ(yaml::yaml_dash_first_line(" a: 1\n", 2), " a: 1\n");
  EXPECT_EQ(yaml::yaml_scalar_text(*json::parse_input("1E2")), "100");
  EXPECT_FALSE(yaml::yaml_scalar_text(*json::parse_input("[]")).has_value());
  const auto value = json::parse_input(R"({"a": [1, {"b": null}]})");
  // The keys start at column 2, and the sequence sits one step of 3 further, at column 5.
  EXPECT_EQ(yaml::yaml_write_mapping(value->as_object(), 2, 3), "  a:\n     - 1\n     - b: null\n");
  EXPECT_EQ(yaml::yaml_write_sequence(value->find("a")->as_array(), 0, 2), "- 1\n- b: null\n");
}

// JSON read failures keep their own kinds: whitespace only is EmptyInput, a trailing comma is
// Json, and 513 nested arrays are TooDeep.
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

} // namespace
