/*
 * Tests the text-level entry points: format_json, minify_json, json5_to_json and to_pretty_text,
 * along with how CoreError displays. format_ok and minify_ok record any error as a test failure
 * and return an empty string. The checks cover indentation for each style, number texts kept as
 * written, member order with and without sorting, string escapes, and errors that match parse_json
 * exactly. They also cover JSON5 conversion and its limits, UTF-8 and size checks on output, the
 * mapping from indent settings, and round trips over the test data files.
 */
#include "qn_core/qn_core.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qn_core {
namespace {

using qn_json::JsonValue;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Defaults to two spaces without sorting; the empty string returned on error makes the comparison
// that follows fail as well.
std::string format_ok(std::string_view text, IndentStyle indent = IndentStyle::TwoSpaces,
                      bool sort = false) {
  auto out = format_json(text, sort, indent);
  EXPECT_TRUE(out.has_value()) << text << " -> " << out.error().display();
  return out ? *out : std::string();
}

std::string minify_ok(std::string_view text, bool sort = false) {
  auto out = minify_json(text, sort);
  EXPECT_TRUE(out.has_value()) << text << " -> " << out.error().display();
  return out ? *out : std::string();
}

TEST(FormatTest, PrettyFormWithEachIndent) {
  // Without sorting, "b" stays before "a", and empty containers stay on one line as [] and {}.
  EXPECT_EQ(format_ok(R"({"b":[],"a":{}})"), "{\n  \"b\": [],\n  \"a\": {}\n}");
  const char* nested = R"({"k":[1,{"x":null}]})";
  EXPECT_EQ(format_ok(nested, IndentStyle::TwoSpaces),
            "{\n  \"k\": [\n    1,\n    {\n      \"x\": null\n    }\n  ]\n}");
  EXPECT_EQ(format_ok(nested, IndentStyle::FourSpaces),
            "{\n    \"k\": [\n        1,\n        {\n            \"x\": null\n        }\n    ]\n}");
  EXPECT_EQ(format_ok(nested, IndentStyle::Tab),
            "{\n\t\"k\": [\n\t\t1,\n\t\t{\n\t\t\t\"x\": null\n\t\t}\n\t]\n}");
  // A top-level scalar is allowed, and the blanks around it are dropped.
  EXPECT_EQ(format_ok(" 42 "), "42");
}

TEST(FormatTest, NumberTextsStayAsWritten) {
  // Number texts are kept as written: 1.0 is not shortened to 1, and the 24-digit integer is not
  // rounded.
  const char* text = "[1.0, 1e3, 123456789012345678901234, -0, 2.50E-10]";
  EXPECT_EQ(minify_ok(text), "[1.0,1e3,123456789012345678901234,-0,2.50E-10]");
  EXPECT_EQ(format_ok(text),
            "[\n  1.0,\n  1e3,\n  123456789012345678901234,\n  -0,\n  2.50E-10\n]");
}

TEST(FormatTest, MemberOrderAndSortedKeys) {
  // Index keys come first after every parse; sorting puts plain keys in UTF-16 order.
  EXPECT_EQ(minify_ok(R"({"b":1,"2":2,"1":3})"), R"({"1":3,"2":2,"b":1})");
  EXPECT_EQ(format_ok(R"({"b":1,"2":2,"1":3})"), "{\n  \"1\": 3,\n  \"2\": 2,\n  \"b\": 1\n}");
  const char* mixed = R"({"a":1,"B":2,"10":3,"9":{"z":0,"y":[{"d":1,"c":2}]}})";
  // With sorting, 9 comes before 10 by number, then "B" (0x42) before "a" (0x61) by UTF-16 units.
  // Objects nested inside arrays are sorted too.
  EXPECT_EQ(minify_ok(mixed, true), R"({"9":{"y":[{"c":2,"d":1}],"z":0},"10":3,"B":2,"a":1})");
  // Without sorting only the index keys move; "a" and "B", and the nested z, y and d, c, keep
  // their input order.
  EXPECT_EQ(minify_ok(mixed, false), R"({"9":{"z":0,"y":[{"d":1,"c":2}]},"10":3,"a":1,"B":2})");
  EXPECT_EQ(format_ok(R"({"a":1,"B":2})", IndentStyle::TwoSpaces, true),
            "{\n  \"B\": 2,\n  \"a\": 1\n}");
}

TEST(FormatTest, MinifyRemovesBlanksOutsideStringsOnly) {
  // Blanks inside strings, such as "a b" and " x ", are kept.
  const char* pretty = "{\n  \"a b\": [\n    1,\n    \" x \"\n  ],\n\t\"c\" : {}\r\n}\n";
  EXPECT_EQ(minify_ok(pretty), R"({"a b":[1," x "],"c":{}})");
}

TEST(FormatTest, StringEscapes) {
  EXPECT_EQ(minify_ok(R"(["\u0001","\t","é","😀","\ud83d\ude00","\/","/","\u007f","\u2028"])"),
            "[\"\\u0001\",\"\\t\",\"é\",\"😀\",\"😀\",\"/\",\"/\",\"\x7f\",\"\u2028\"]");
}

TEST(FormatTest, InvalidTextGivesTheParseError) {
  // Each text fails a strict parse: single quotes, trailing comma, empty text, trailing text,
  // early end and a comment.
  for (std::string_view text : {"{'a':1}", "[1,]", "", "{} x", "[1,\n  2", "// c\n{}"}) {
    auto expected = parse::parse_json(text, false, false);
    ASSERT_FALSE(expected.has_value());
    // Formatting and minifying, the latter with sorting on, must both return exactly the strict
    // parse error.
    for (auto result : {format_json(text, false, IndentStyle::Tab), minify_json(text, true)}) {
      ASSERT_FALSE(result.has_value()) << text;
      EXPECT_EQ(result.error().kind(), CoreErrorKind::Parse);
      ASSERT_NE(result.error().parse_error(), nullptr);
      EXPECT_EQ(*result.error().parse_error(), expected.error());
      EXPECT_EQ(result.error().display(), expected.error().display());
    }
  }
  // The display gives the kind, line, column and byte offset, then the reader's message. Offset 1
  // is the quote at column 2.
  EXPECT_EQ(format_json("{'a':1}", false, IndentStyle::TwoSpaces).error().display(),
            "SingleQuote（第 1 行第 2 列，偏移 1）：key must be a string at line 1 column 2");
}

TEST(FormatTest, Json5BecomesPrettyJson) {
  // Uses comments, unquoted keys, single quotes, hex, a leading dot, a plus sign, Infinity and
  // trailing commas.
  auto out = json5_to_json(R"(// settings
{
  name: 'quill',   /* single quotes */
  "list": [1, 0x10, .5, +2, Infinity,],
  '2': 'two', "1": "one",
  nested: {a: 'it\'s',},
})",
                           IndentStyle::TwoSpaces);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  // Infinity becomes null and 0x10 becomes 16. The index keys "1" and "2" move to the front even
  // though '2' was written first.
  EXPECT_EQ(*out, "{\n"
                  "  \"1\": \"one\",\n"
                  "  \"2\": \"two\",\n"
                  "  \"name\": \"quill\",\n"
                  "  \"list\": [\n"
                  "    1,\n"
                  "    16,\n"
                  "    0.5,\n"
                  "    2,\n"
                  "    null\n"
                  "  ],\n"
                  "  \"nested\": {\n"
                  "    \"a\": \"it's\"\n"
                  "  }\n"
                  "}");
  EXPECT_EQ(json5_to_json("[1,[2]]", IndentStyle::Tab).value(), "[\n\t1,\n\t[\n\t\t2\n\t]\n]");
}

TEST(FormatTest, Json5FailuresBecomeParseErrors) {
  struct Case {
    std::string text;
    std::string display;
  };
  const Case cases[] = {
      {"[1, 2", "JSON5 解析失败：UnexpectedEnd（第 1 行第 6 列，偏移 5）：EOF parsing array at "
                "line 1 column 6"},
      {"{a:1} x", "JSON5 解析失败：UnexpectedToken（第 1 行第 7 列，偏移 6）：trailing "
                  "characters at line 1 column 7"},
      {"'abc", "JSON5 解析失败：UnexpectedEnd（第 1 行第 5 列，偏移 4）：EOF parsing string at "
               "line 1 column 5"},
      // LS ends a line for the JSON5 reader but not for the line and column of the error.
      {"[1,\r\n2,\u2028 é]", "JSON5 解析失败：UnexpectedToken（第 2 行第 5 列，偏移 11）："
                             "expected value at line 3 column 2"},
      {"['😀', x]", "JSON5 解析失败：UnexpectedToken（第 1 行第 8 列，偏移 9）：expected value "
                   "at line 1 column 7"},
  };
  for (const auto& c : cases) {
    auto out = json5_to_json(c.text, IndentStyle::TwoSpaces);
    ASSERT_FALSE(out.has_value()) << c.text;
    EXPECT_EQ(out.error().kind(), CoreErrorKind::Json5);
    EXPECT_EQ(out.error().display(), c.display);
  }
}

TEST(FormatTest, Json5TakesTheParseLimits) {
  std::string deep = "\n" + std::string(513, '[');
  auto too_deep = json5_to_json(deep, IndentStyle::TwoSpaces);
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().parse_error()->kind, ParseErrorKind::NestingTooDeep);
  EXPECT_EQ(
      too_deep.error().display(),
      "JSON5 解析失败：NestingTooDeep（第 2 行第 513 列，偏移 513）：嵌套深度 513 超过上限 512");

  std::string ok = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(json5_to_json(ok, IndentStyle::TwoSpaces).has_value());

  // One byte over PARSE_MAX_BYTES; the expected display shows the limit as 67108864 bytes.
  std::string large(parse::PARSE_MAX_BYTES + 1, ' ');
  auto too_large = json5_to_json(large, IndentStyle::TwoSpaces);
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().display(), "JSON5 解析失败：TooLarge（第 1 行第 1 列，偏移 0）："
                                         "输入体积 67108865 字节超过上限 67108864 字节");
}

TEST(FormatTest, PrettyTextRefusesOutputThatIsNotUtf8) {
  struct Case {
    JsonValue value;
    std::string text;
  };
  // A string or number text that is not valid UTF-8 gives an Encoding error rather than output.
  const Case cases[] = {
      {JsonValue::string("ok\xff"), "invalid utf-8 sequence of 1 bytes from index 3"},
      {JsonValue::string("a\xe4\xb8"), "invalid utf-8 sequence of 2 bytes from index 2"},
      {JsonValue::string("\xed\xa0\x80"), "invalid utf-8 sequence of 1 bytes from index 1"},
      {JsonValue::number("1\xf0\x9f\x98"), "incomplete utf-8 byte sequence from index 1"},
  };
  for (const auto& c : cases) {
    auto out = to_pretty_text(c.value, IndentStyle::TwoSpaces);
    ASSERT_FALSE(out.has_value()) << c.text;
    EXPECT_EQ(out.error().kind(), CoreErrorKind::Encoding);
    EXPECT_EQ(out.error().display(), "输出编码失败：" + c.text);
  }
  EXPECT_EQ(to_pretty_text(JsonValue::string("中文 😀"), IndentStyle::Tab).value(), "\"中文 😀\"");
}

TEST(FormatTest, OutputOverOneGibibyteIsRefusedBeforeWriting) {
  // 1,500 chains of 511 single-element arrays: 1.5 MB of text, about 1.5 GB when indented
  // with four spaces.
  std::string chain = std::string(511, '[') + "0" + std::string(511, ']');
  std::string text = "[";
  for (int i = 0; i < 1500; ++i) {
    text += (i ? "," : "") + chain;
  }
  text += "]";
  auto out = format_json(text, false, IndentStyle::FourSpaces);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind(), CoreErrorKind::Serialize);
  EXPECT_EQ(out.error().display(), "序列化失败：output exceeds 1073741824 bytes");
  // Compact output is no larger than the input, so the same text minifies.
  EXPECT_TRUE(minify_json(text, false).has_value());
}

TEST(FormatTest, ErrorDisplays) {
  EXPECT_EQ(CoreError::serialize({"output exceeds 1073741824 bytes", 0, 0}).display(),
            "序列化失败：output exceeds 1073741824 bytes");
  EXPECT_EQ(CoreError::serialize({"bad", 3, 4}).display(), "序列化失败：bad at line 3 column 4");
  EXPECT_EQ(CoreError::encoding("x").display(), "输出编码失败：x");
  ParseError e{"m", 7, 2, 3, ParseErrorKind::TrailingComma};
  EXPECT_EQ(CoreError::parse(e).display(), "TrailingComma（第 2 行第 3 列，偏移 7）：m");
  EXPECT_EQ(CoreError::json5(e).display(),
            "JSON5 解析失败：TrailingComma（第 2 行第 3 列，偏移 7）：m");
  EXPECT_EQ(CoreError::json5(e).kind(), CoreErrorKind::Json5);
}

TEST(FormatTest, IndentStyleFromSettings) {
  // Only 4 and 0 have styles of their own; every other size, including negative ones, falls back
  // to two spaces.
  EXPECT_EQ(indent_style_from_size(4), IndentStyle::FourSpaces);
  EXPECT_EQ(indent_style_from_size(0), IndentStyle::Tab);
  for (std::int64_t size : {2, 1, 3, 8, -4}) {
    EXPECT_EQ(indent_style_from_size(size), IndentStyle::TwoSpaces);
  }
}

TEST(FormatTest, CompactTextsRoundTripUnchanged) {
  std::filesystem::path dir = std::filesystem::path(QN_TESTDATA_DIR) / "nativejson-roundtrip";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") {
      continue;
    }
    std::string text = read_file(entry.path());
    // Trailing line breaks are dropped because minified output ends without one.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.pop_back();
    }
    EXPECT_EQ(minify_ok(text), text) << entry.path();
    // Formatting with tabs and then minifying must give back the original compact text.
    EXPECT_EQ(minify_ok(format_ok(text, IndentStyle::Tab)), text) << entry.path();
    ++files;
  }
  // The count guards against a wrong directory silently running no files.
  EXPECT_EQ(files, 27);
}

TEST(FormatTest, BenchDocumentsSurviveFormatThenMinify) {
  for (const char* name : {"canada.json", "citm_catalog.json", "twitter.json"}) {
    std::string text = read_file(std::filesystem::path(QN_TESTDATA_DIR) / "bench" / name);
    ASSERT_FALSE(text.empty()) << name;
    std::string minified = minify_ok(text);
    for (auto indent : {IndentStyle::TwoSpaces, IndentStyle::FourSpaces, IndentStyle::Tab}) {
      // Minifying any pretty form gives the same text as minifying the source, and minifying that
      // result changes nothing.
      EXPECT_EQ(minify_ok(format_ok(text, indent)), minified) << name;
    }
    EXPECT_EQ(minify_ok(minified), minified) << name;
  }
}

} // namespace
} // namespace qn_core
