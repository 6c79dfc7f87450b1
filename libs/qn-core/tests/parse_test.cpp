/*
 * Exercises parse_json(text, trailing, comments), where the two flags switch on the trailing-comma
 * pass and the comment pass. It checks the size and nesting limits, the kind, offset, line, column
 * and message of each failure, duplicate-key handling, member order, ParseError::display and
 * line_column. parse_failure and keys_of are shared helpers that keep each table-driven loop
 * short.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "qn_core/qn_core.hpp"

using qn_core::ParseError;
using qn_core::ParseErrorKind;
using qn_core::parse::line_column;
using qn_core::parse::parse_json;

namespace {

// If the parse succeeds, the test records a failure and returns a default ParseError so the
// caller's field checks still run.
ParseError parse_failure(std::string_view text, bool trailing = false, bool comments = false) {
  auto r = parse_json(text, trailing, comments);
  EXPECT_FALSE(r.has_value()) << text;
  return r.has_value() ? ParseError{} : r.error();
}

// Each key is followed by a comma, so {"a":..,"b":..} gives "a,b,".
std::string keys_of(const qn_json::JsonValue& v) {
  std::string out;
  for (const auto& m : v.as_object()) {
    out += std::string(m.key()) + ",";
  }
  return out;
}

} // namespace

TEST(ParseJson, SizeLimitAcceptsExactlyTheLimit) {
  std::string text(qn_core::parse::PARSE_MAX_BYTES, ' ');
  text[0] = '0';
  EXPECT_TRUE(parse_json(text, false, false).has_value());

  text.push_back(' ');
  ParseError e = parse_failure(text);
  EXPECT_EQ(e.kind, ParseErrorKind::TooLarge);
  EXPECT_EQ(e.message, "输入体积 67108865 字节超过上限 67108864 字节");
  EXPECT_EQ(e.offset, 0u);
  EXPECT_EQ(e.line, 1u);
  EXPECT_EQ(e.column, 1u);
}

// Up to 512 nested arrays parse.
TEST(ParseJson, DepthLimitCountsRealBracketsOnly) {
  std::string ok = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(parse_json(ok, false, false).has_value());

  std::string deep = "\n" + std::string(513, '[') + std::string(513, ']');
  ParseError e = parse_failure(deep);
  EXPECT_EQ(e.kind, ParseErrorKind::NestingTooDeep);
  EXPECT_EQ(e.message, "嵌套深度 513 超过上限 512");
  EXPECT_EQ(e.offset, 513u);
  EXPECT_EQ(e.line, 2u);
  EXPECT_EQ(e.column, 513u);

  // Brackets in strings do not count, and stray closers do not go below zero.
  std::string in_string = "[\"" + std::string(600, '[') + "\\\"" + "\"]";
  // The 600 brackets are inside a string, and the escaped quote must not end that string, or the
  // depth count would see them.
  EXPECT_TRUE(parse_json(in_string, false, false).has_value());
  std::string closers = "]]]]" + std::string(512, '[');
  // Four stray "]" then 512 "[" must fail for some reason other than depth, because the closers
  // may not push the count below zero.
  EXPECT_NE(parse_failure(closers).kind, ParseErrorKind::NestingTooDeep);
}

TEST(ParseJson, CommentPassCanHideBracketsFromThePreScanWithoutHarm) {
  // A quote inside a comment opens a string for the pre-scan, so deeper nesting reaches the
  // reader; the reader is iterative and takes it.
  std::string text = "/* \" */ " + std::string(100'000, '[') + std::string(100'000, ']') + " // \"";
  // Both passes are on, so the comments are stripped before the strict read.
  auto r = parse_json(text, true, true);
  EXPECT_TRUE(r.has_value());
}

// One table row: the input, the two pass flags, and the expected kind, byte offset, line, column
// and message.
struct KindCase {
  std::string text;
  bool trailing;
  bool comments;
  ParseErrorKind kind;
  std::uint64_t offset;
  std::uint32_t line;
  std::uint32_t column;
  std::string message;
};

TEST(ParseJson, ClassifiesAndPlacesFailures) {
  const KindCase cases[] = {
      {"", false, false, ParseErrorKind::UnexpectedEnd, 0, 1, 1,
       "EOF while parsing a value at line 1 column 0"},
      {"{'a':1}", false, false, ParseErrorKind::SingleQuote, 1, 1, 2,
       "key must be a string at line 1 column 2"},
      {"// note\n{}", false, false, ParseErrorKind::CommentNotAllowed, 0, 1, 1,
       "expected value at line 1 column 1"},
      {"[1,]", false, false, ParseErrorKind::TrailingComma, 3, 1, 4,
       "trailing comma at line 1 column 4"},
      {"{} x", false, false, ParseErrorKind::UnexpectedToken, 3, 1, 4,
       "trailing characters at line 1 column 4"},
      {"{} '", false, false, ParseErrorKind::SingleQuote, 3, 1, 4,
       "trailing characters at line 1 column 4"},
      {"[1,,]", true, false, ParseErrorKind::TrailingComma, 3, 1, 4,
       "trailing comma at line 1 column 4"},
      {"[\"abc", false, false, ParseErrorKind::UnexpectedEnd, 1, 1, 2,
       "EOF while parsing a string at line 1 column 5"},
      {"[1, \"a\\qb\"]", false, false, ParseErrorKind::UnexpectedToken, 4, 1, 5,
       "invalid escape at line 1 column 8"},
      {"{\n  \"名\": 1,\n  \"b\": [1 2]\n}", false, false, ParseErrorKind::UnexpectedToken, 24, 3,
       11, "expected `,` or `]` at line 3 column 11"},
      {"[1,\n]", false, false, ParseErrorKind::TrailingComma, 4, 2, 1,
       "trailing comma at line 2 column 1"},
      {"[1 /* c */]", false, false, ParseErrorKind::CommentNotAllowed, 3, 1, 4,
       "expected `,` or `]` at line 1 column 4"},
      {"[1", false, false, ParseErrorKind::UnexpectedEnd, 2, 1, 3,
       "EOF while parsing a list at line 1 column 2"},
      {"[\"😀\", x]", false, false, ParseErrorKind::UnexpectedToken, 9, 1, 8,
       "expected value at line 1 column 10"},
      // The comma before U+3000 goes (Unicode white space), the strict read then fails on it.
      {"[1,\u3000]", true, false, ParseErrorKind::UnexpectedToken, 2, 1, 3,
       "expected `,` or `]` at line 1 column 3"},
  };
  // Each row is checked field by field, and the input text is printed on mismatch.
  for (const auto& c : cases) {
    ParseError e = parse_failure(c.text, c.trailing, c.comments);
    EXPECT_EQ(e.kind, c.kind) << c.text;
    EXPECT_EQ(e.offset, c.offset) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.column, c.column) << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
  }
}

// The comment pass must leave "//,]" inside a string untouched. The trailing pass removes a comma
// even when white space and a line break separate it from "}".
TEST(ParseJson, RelaxationPasses) {
  auto commented = parse_json("// note\n{}", false, true);
  ASSERT_TRUE(commented.has_value());
  EXPECT_TRUE(commented->is_object());

  auto trailing = parse_json("[1,]", true, false);
  ASSERT_TRUE(trailing.has_value());
  ASSERT_EQ(trailing->as_array().size(), 1u);
  EXPECT_EQ(trailing->as_array()[0].number_text(), "1");

  auto both = parse_json("{\"a\": [1, /* x */ 2, ], // y\n \"s\": \"//,]\", \t\n}", true, true);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->find("s")->as_string(), "//,]");
  EXPECT_EQ(both->find("a")->as_array().size(), 2u);

  // A lone comma between brackets goes too; an unclosed block comment swallows the rest.
  EXPECT_TRUE(parse_json("[,]", true, false)->as_array().empty());
  EXPECT_TRUE(parse_json("{,}", true, false)->as_object().empty());
  EXPECT_TRUE(parse_json("[1] /* open", false, true).has_value());
  EXPECT_TRUE(parse_json("[1] /*/ still a comment", false, true).has_value());
  // A lone "/" is not a comment, so it stays and the read fails.
  EXPECT_FALSE(parse_json("[1] /", false, true).has_value());
}

// A repeated key keeps the position of its first appearance and takes the value of its last.
TEST(ParseJson, DuplicateKeysKeepFirstPlaceAndLastValue) {
  auto v = parse_json(R"({"a":1,"b":2,"a":3})", false, false);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(keys_of(*v), "a,b,");
  EXPECT_EQ(v->find("a")->number_text(), "3");
}

// Index keys move ahead in ascending order at every depth, including inside an object nested in an
// array.
TEST(ParseJson, ResultIsInPropertyOrderEverywhere) {
  auto v = parse_json(R"([{"b":1,"2":2,"1":3,"x":{"10":0,"9":0,"x":0,"1":0}}])", false, false);
  ASSERT_TRUE(v.has_value());
  const auto& obj = v->as_array()[0];
  EXPECT_EQ(keys_of(obj), "1,2,b,x,");
  EXPECT_EQ(keys_of(*obj.find("x")), "1,9,10,x,");
}

// Names that begin with a digit but are not array indices count as plain names; an index
// after any plain name, or indices not ascending, reorder the object.
TEST(ParseJson, OnlyArrayIndexNamesMoveToTheFront) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"1a":0,"2":0})", "2,1a,"},
      {R"({"01":0,"10":0})", "10,01,"},
      {R"({"4294967295":0,"7":0})", "7,4294967295,"},
      {R"({"b":0,"\u0031":0})", "1,b,"},
      {R"({"3":0,"12":0,"x":0,"01":0})", "3,12,x,01,"},
      {R"({"12":0,"3":0})", "3,12,"},
      {R"({"0":0,"4294967294":0,"-1":0})", "0,4294967294,-1,"},
  };
  for (auto [text, keys] : cases) {
    auto v = parse_json(text, false, false);
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_EQ(keys_of(*v), keys) << text;
  }
}

// The display shows the kind name, then line, column and offset in full-width brackets, then a
// full-width colon and the message.
TEST(ParseErrorDisplay, UsesFullWidthPunctuation) {
  ParseError e{"expected value at line 3 column 7", 41, 3, 7, ParseErrorKind::UnexpectedToken};
  EXPECT_EQ(e.display(), "UnexpectedToken（第 3 行第 7 列，偏移 41）：expected value at line 3 column 7");
}

// An offset past the end stops at the end ("abc" at 99 gives column 4). CRLF counts as one break,
// and a lone CR counts as one too. Columns count UTF-16 units, so "😀x" at byte 4 is column 3, and
// byte 1, inside the emoji, also gives column 3.
TEST(LineColumn, CountsLineBreaksAndUtf16Units) {
  struct Case {
    std::string text;
    std::uint64_t offset;
    std::uint32_t line;
    std::uint32_t column;
  } cases[] = {
      {"abc", 99, 1, 4},        {"a\r\nb", 2, 2, 1},      {"a\r\nb", 4, 2, 2},
      {"a\rb", 2, 2, 1},        {"", 0, 1, 1},            {"😀x", 4, 1, 3},
      {"éx", 2, 1, 2},          {"中x", 3, 1, 2},         {"😀x", 1, 1, 3},
      {"a\nb\nc", 4, 3, 1},
  };
  for (const auto& c : cases) {
    auto [line, column] = line_column(c.text, c.offset);
    EXPECT_EQ(line, c.line) << c.text << " @" << c.offset;
    EXPECT_EQ(column, c.column) << c.text << " @" << c.offset;
  }
}
