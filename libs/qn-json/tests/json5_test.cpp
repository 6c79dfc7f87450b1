/*
 * Checks read_json5 against JSON5 texts in two ways: texts it should accept must write back
 * through write_compact as the expected compact JSON, and texts it should reject must give the
 * expected error kind and message. Errors carry a zero-based line and column, counted in
 * characters, plus a byte offset. Their to_string form shows the line and column counted from one.
 * json5_offset maps a zero-based line and column back to a byte offset, and Json5Options caps how
 * deep containers may nest.
 */
#include "qn_json/json5.hpp"
#include "qn_json/writer.hpp"

#include <gtest/gtest.h>

namespace qn_json {
namespace {

// A writer failure is recorded as a test failure here, and whatever text was written is still
// returned, so the caller's comparison also reports the mismatch.
std::string compact(const JsonValue& v) {
  std::string out;
  EXPECT_TRUE(write_compact(v, out).has_value());
  return out;
}

// The expected outputs show what reading keeps and what it changes: number spellings such as 1.50,
// -0 and 0e0 stay as written, hexadecimal numbers come out as decimal at any size, and Infinity
// and NaN write as null.
TEST(Json5Test, ReadsTheJson5Grammar) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      // Keys: identifiers (with escapes and beyond ASCII) and both kinds of quotes.
      {R"({unquoted: 'single', "double": "x", $id_1: 1, _: 2,})",
       R"({"unquoted":"single","double":"x","$id_1":1,"_":2})"},
      {"{ключ: 1, 中文: 2, a\\u0062: 3, \\u0063d: 4, x\u0301\u200d: 5}",
       "{\"ключ\":1,\"中文\":2,\"ab\":3,\"cd\":4,\"x\u0301\u200d\":5}"},
      {"{'k': 1, \"k2\": {}, 'a b': []}", R"({"k":1,"k2":{},"a b":[]})"},
      // Comments and trailing commas.
      {"// lead\n[1, /* two */ 2, // three\n 3,]", "[1,2,3]"},
      {"/* x */ 'str' // end", "\"str\""},
      {"/**/[/***/1/*/*/]", "[1]"},
      {"[[{},],]", "[[{}]]"},
      // Numbers: hexadecimal, signs, bare points, infinities.
      {"[0x1F, 0XFF, -0x10, +0x0, 0x000001, -0x0]", "[31,255,-16,0,1,-0]"},
      {"[0xFFFFFFFFFFFFFFFFFF, 0x123456789abcdef0123456789ABCDEF]",
       "[4722366482869645213695,1512366075204170929049582354406559215]"},
      {"[.5, 5., +1, -.5e3, +1.5E+2, 1.50, -0, 5.e-1, 0.0, 1e400, 0e0]",
       "[0.5,5,1,-0.5e3,1.5E+2,1.50,-0,5e-1,0.0,1e400,0e0]"},
      {"[Infinity, -Infinity, +Infinity, NaN, -NaN]", "[null,null,null,null,null]"},
      {"[true,false,null]", "[true,false,null]"},
      // Strings: quotes, escapes, line continuations, raw separators.
      {R"('it\'s "q"')", R"("it's \"q\"")"},
      {R"("\x41\u00e9\uD83D\uDE00\0\v\a\/\%")", "\"Aé😀\\u0000\\u000ba/%\""},
      {"'a\\\nb\\\r\nc\\\rd\\\u2028e\\\u2029f'", "\"abcdef\""},
      {"'raw\u2028sep\u2029\tend'", "\"raw\u2028sep\u2029\\tend\""},
      {"'\\é'", "\"é\""},
      // White space beyond JSON's.
      {"\uFEFF\u00A0[\u3000 1 \u2028\v\f]\u2029\u205F", "[1]"},
      {"[1\u00A0, true\u3000, null\u2028, 0x1F\uFEFF, Infinity\u1680]", "[1,true,null,31,null]"},
      // A repeated key keeps its first place and its last value.
      {"{a:1,b:2,a:3}", R"({"a":3,"b":2})"},
  };
  // ASSERT rather than EXPECT stops at the first rejected case, because dereferencing *v without a
  // value would be invalid.
  for (const auto& c : cases) {
    auto v = read_json5(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << " -> " << v.error().to_string();
    EXPECT_EQ(compact(*v), c.json) << c.text;
  }
}

// The column points at the offending character, or one past the last character on EOF: "[1, 2" has
// five characters, so the failure is at column 6.
TEST(Json5Test, FailuresNameTheReasonAndThePlace) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"", "EOF parsing value at line 1 column 1"},
      {"  // only a comment", "EOF parsing value at line 1 column 20"},
      {"[1, 2", "EOF parsing array at line 1 column 6"},
      {"[1,", "EOF parsing array at line 1 column 4"},
      {"{a: 1", "EOF parsing object at line 1 column 6"},
      {"{a:", "EOF parsing value at line 1 column 4"},
      {"{a 1}", "expected colon at line 1 column 4"},
      {"[1 2]", "expected comma at line 1 column 4"},
      {"[1 :]", "expected closing bracket at line 1 column 4"},
      {"{a:1 b:2}", "expected comma at line 1 column 6"},
      {"{a:1 ]", "expected closing brace at line 1 column 6"},
      {"{1: 2}", "invalid key at line 1 column 2"},
      {"{,}", "invalid key at line 1 column 2"},
      {"[,]", "expected value at line 1 column 2"},
      {"hello", "expected value at line 1 column 1"},
      {"tru", "EOF parsing bool at line 1 column 4"},
      {"trux", "expected bool at line 1 column 4"},
      {"[truex]", "expected bool at line 1 column 6"},
      {"nul", "EOF parsing null at line 1 column 4"},
      {"nulx", "expected null at line 1 column 4"},
      {"-", "EOF parsing number at line 1 column 2"},
      {"[-]", "expected number at line 1 column 3"},
      {"Infin", "EOF parsing number at line 1 column 6"},
      {"NaX", "expected number at line 1 column 3"},
      {"0x", "EOF parsing number at line 1 column 3"},
      {"0xg", "expected number at line 1 column 3"},
      {"12abc", "expected number at line 1 column 3"},
      {"12é", "expected number at line 1 column 3"},
      {"0x1Fg", "expected number at line 1 column 5"},
      {"1e", "EOF parsing number at line 1 column 3"},
      {"1ex", "expected number at line 1 column 3"},
      {"01", "leading zero at line 1 column 1"},
      {"[-00.5]", "leading zero at line 1 column 3"},
      {"0x" + std::string(257, 'F'), "overflow parsing number at line 1 column 1"},
      {"'abc", "EOF parsing string at line 1 column 5"},
      {"'a\nb'", "line terminator in string at line 1 column 3"},
      {"'a\rb'", "line terminator in string at line 1 column 3"},
      {"'\\", "EOF parsing escape sequence at line 1 column 3"},
      {"'\\x4", "EOF parsing escape sequence at line 1 column 5"},
      {"'\\1'", "invalid escape sequence at line 1 column 2"},
      {"'\\01'", "invalid escape sequence at line 1 column 2"},
      {"'\\x4g'", "invalid escape sequence at line 1 column 2"},
      {"'\\uD800'", "invalid escape sequence at line 1 column 2"},
      {"'\\uDC00'", "invalid escape sequence at line 1 column 2"},
      {"'\\uD800\\u0041'", "invalid escape sequence at line 1 column 2"},
      {"{\\x61: 1}", "expected identifier at line 1 column 2"},
      {"{a\\u002d: 1}", "expected identifier at line 1 column 3"},
      {"{a\\u00", "EOF parsing identifier at line 1 column 7"},
      {"/x 1", "expected comment at line 1 column 2"},
      {"1 /", "EOF parsing comment at line 1 column 4"},
      {"/* open", "EOF parsing comment at line 1 column 8"},
      {"[1] 2", "trailing characters at line 1 column 5"},
      {"{} }", "trailing characters at line 1 column 4"},
      {"['\xff']", "invalid bytes at line 1 column 3"},
      {"[\xff]", "invalid bytes at line 1 column 2"},
      {"// \xc3\n1", "invalid bytes at line 1 column 4"},
      // Lines end at LF, CR, CR LF (once), LS and PS; columns count characters.
      {"[1,\r\n2,\u2028 é]", "expected value at line 3 column 2"},
      {"\r\r\n\u2029中文😀", "expected value at line 4 column 1"},
      {"'中文😀' x", "trailing characters at line 1 column 7"},
  };
  for (const auto& c : cases) {
    auto v = read_json5(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    // Every case here is a grammar failure, so none of them may report TooDeep.
    EXPECT_EQ(v.error().kind, Json5Error::Kind::Syntax);
    EXPECT_EQ(v.error().to_string(), c.message) << c.text;
  }
}

TEST(Json5Test, ErrorOffsetIsTheByteOfThePlace) {
  auto v = read_json5("[1,\r\n2,\u2028 é]");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().offset, 11u);
  EXPECT_EQ(v.error().line, 2u);
  EXPECT_EQ(v.error().column, 1u);
}

// The limit of 512 allows exactly 512 open containers. In the refused text the 513th '[' sits at
// byte 512, and that byte is the offset reported.
TEST(Json5Test, DepthLimitCountsRealNesting) {
  Json5Options limit{512};
  std::string ok(512, '[');
  ok.append(512, ']');
  EXPECT_TRUE(read_json5(ok, limit).has_value());

  std::string deep(513, '[');
  deep.append(513, ']');
  auto refused = read_json5(deep, limit);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, Json5Error::Kind::TooDeep);
  EXPECT_EQ(refused.error().offset, 512u);

  // Brackets in strings and comments are not nesting.
  std::string hidden = "['" + std::string(600, '[') + "', /* " + std::string(600, '{') + " */ " +
                       std::string(511, '[') + std::string(511, ']') + "]";
  // The outer '[' plus the 511 real brackets make 512 levels, exactly at the limit. The 600
  // brackets inside the string and the 600 braces inside the comment would break the limit if they
  // were counted.
  EXPECT_TRUE(read_json5(hidden, limit).has_value());

  // Without a limit any depth reads.
  std::string very(100000, '[');
  // One hundred thousand levels is far past 512, so reading this shows that the default options
  // impose no depth cap.
  very.append(100000, ']');
  EXPECT_TRUE(read_json5(very).has_value());
}

TEST(Json5Test, OffsetOfAPosition) {
  struct Case {
    std::string text;
    std::uint64_t line;
    std::uint64_t column;
    std::size_t offset;
  };
  // For "é中😀x", column 3 skips characters of 2, 3 and 4 bytes, giving byte 9.
  const Case cases[] = {
      {"abc", 0, 0, 0},
      {"abc", 0, 2, 2},
      {"abc", 0, 3, 3},      // the end of the line
      {"abc\ndef", 0, 3, 3}, // the line break itself
      {"abc\ndef", 0, 4, 7}, // past the line: the text's length
      {"abc\ndef", 1, 1, 5},
      {"a\r\nb", 1, 0, 3}, // CR LF ends one line
      {"a\rb\u2028c\u2029d", 3, 0, 10},
      {"é中😀x", 0, 3, 9}, // columns count characters
      {"ab", 5, 0, 2},    // past the text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json5_offset(c.text, c.line, c.column), c.offset) << c.text;
  }
}

} // namespace
} // namespace qn_json
