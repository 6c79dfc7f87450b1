/*
 * Tests the JSON layer beneath the converters: number formatting and reading, the parser's errors
 * for blank, too deep and malformed input, the writer's compact and pretty forms, depth measuring,
 * and the size-limited OutputBuffer. The helpers compact and pretty parse with parse_input and
 * write back with write_value, so most writer tests run from text to text. Several tests build
 * values far deeper than the parser accepts, to show that the writer and value_depth handle them.
 */
#include "print_error.hpp"
#include "qn_convert/json.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using qn_convert::ConvertError;
using qn_convert::ConvertErrorKind;
namespace json = qn_convert::json;

// Records a non-fatal failure on a parse error and then returns empty text, so the caller's
// comparison fails as well. It passes false and width 0, which the tests below show yields text
// with no spaces or newlines.
std::string compact(std::string_view text) {
  auto value = json::parse_input(text);
  EXPECT_TRUE(value.has_value()) << text;
  std::string out;
  if (value) {
    json::write_value(*value, 0, false, 0, out);
  }
  return out;
}

// Same as compact but with the pretty flag set. width is the number of spaces per level: with 4, a
// member two levels down gets eight spaces.
std::string pretty(std::string_view text, std::size_t width = 2) {
  auto value = json::parse_input(text);
  EXPECT_TRUE(value.has_value()) << text;
  std::string out;
  if (value) {
    json::write_value(*value, 0, true, width, out);
  }
  return out;
}

TEST(FormatNumber, FollowsTheEcmaScriptNumberToStringRule) {
  struct Case {
    double x;
    const char* expected;
  };
  // -0.0 prints as "0". From 1e21 up, numbers switch to exponent form, while 1e20 is written out
  // in full. 1e-7 goes to exponent form but 0.000001 stays positional. NaN and both infinities
  // print as null. The literal 9007199254740993.0 already rounds to the double 9007199254740992,
  // so that is the text expected.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.0, "-1"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e-7, "1e-7"},
      {0.000001, "0.000001"},
      {-0.0000125, "-0.0000125"},
      {123e-20, "1.23e-18"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {12345678901234567890.0, "12345678901234567000"},
      {-1e-7, "-1e-7"},
      {1.25e-6, "0.00000125"},
      {123.456, "123.456"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    // The expected text is streamed as the failure message, since a double alone would not show
    // which case failed.
    EXPECT_EQ(json::format_number(c.x), c.expected) << c.expected;
  }
}

// Number texts written from their digits alone give what reading and formatting gives.
TEST(NumberText, ShortcutMatchesReadingAndFormatting) {
  // The reference result: read the text as a double, then format it. Unreadable or non-finite
  // input gives "0". For example, "" fails read_number, so number_text("") must also be "0".
  const auto slow = [](const std::string& s) {
    const auto d = json::read_number(s);
    return d && std::isfinite(*d) ? json::format_number(*d) : std::string("0");
  };
  // Hand-picked edge forms: negative zero, trailing and leading zeros, a bare fraction or integer
  // part, a plus sign, an exponent, and digit counts on either side of 1e21.
  for (const char* s : {"0", "-0", "-0.000", "1.50", "007", "1200", "0.000001", "0.0000001",
                        "123456789012345", "1234567890123456", "100000000000000000000",
                        "1000000000000000000000", "-12.3400", ".5", "1.", "+1", "1e3"}) {
    EXPECT_EQ(json::number_text(s), slow(s)) << s;
  }
  // A fixed seed makes the 20000 strings the same on every run. next(n) advances the 64-bit state
  // by a wrapping multiply-add and reduces the bits above bit 33 modulo n.
  std::uint64_t seed = 99;
  const auto next = [&seed](std::uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (seed >> 33) % n;
  };
  // Each string gets an optional minus, zero to two leading zeros, and zero to 23 digits. Half of
  // the strings also get a dot and zero to 23 fraction digits, two in three of which are forced to
  // '0'. This produces empty strings, a lone "-" or ".", and long runs of zeros.
  for (int n = 0; n < 20000; ++n) {
    std::string s = next(2) ? "" : "-";
    for (std::uint64_t k = 0, zeros = next(3); k < zeros; ++k) {
      s += '0';
    }
    for (std::uint64_t k = 0, digits = next(24); k < digits; ++k) {
      s += static_cast<char>('0' + next(10));
    }
    if (next(2)) {
      s += '.';
      for (std::uint64_t k = 0, digits = next(24); k < digits; ++k) {
        s += static_cast<char>('0' + (next(3) ? 0 : next(10)));
      }
    }
    EXPECT_EQ(json::number_text(s), slow(s)) << s;
  }
}

TEST(ReadNumber, ReadsSignsWordsAndOutOfRangeMagnitudes) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Accepted: a leading plus, a missing integer or fraction part, infinity words, overflow to ±inf
  // and underflow to 0. Rejected: empty text, two signs, trailing characters, hex, nan with a
  // payload, and leading whitespace.
  const Case cases[] = {
      {"1", 1.0},
      {"+1", 1.0},
      {"-1.5e2", -150.0},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0.0000e99999", 0.0},
      {"1.", 1.0},
      {".5", 0.5},
      {"inf", inf},
      {"-Infinity", -inf},
      {"", std::nullopt},
      {"+-1", std::nullopt},
      {"1x", std::nullopt},
      {"0x10", std::nullopt},
      {"nan(1)", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = json::read_number(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.expected) << c.text;
    }
  }
  // NaN is checked apart from the table, because NaN never compares equal to itself, so EXPECT_EQ
  // would fail.
  auto nan = json::read_number("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(ParseInput, BlankInputIsEmpty) {
  // Spaces, line breaks, a non-ASCII space character and the empty string all count as blank and
  // give empty_input, not a parse error.
  for (std::string_view text : {"   ", "\n\r\n", "\u3000\n\u3000", ""}) {
    auto r = json::parse_input(text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ConvertError::empty_input(qn_convert::DataFormat::Json));
    EXPECT_EQ(r.error().display(), "JSON 输入为空");
  }
}

TEST(ParseInput, DepthLimitCountsBracketsOutsideStrings) {
  // 512 nested arrays is the deepest accepted input; one more gives too_deep(513, 512).
  std::string ok = std::string(512, '[') + std::string(512, ']');
  EXPECT_TRUE(json::parse_input(ok).has_value());
  std::string deep = std::string(513, '[') + std::string(513, ']');
  auto r = json::parse_input(deep);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ConvertError::too_deep(513, 512));
  EXPECT_EQ(r.error().display(), "嵌套过深：513 层，上限 512 层");

  // Brackets inside a string do not count, even after an escaped quote, so the outer array alone
  // gives depth 1.
  std::string in_string = "[\"" + std::string(600, '[') + "\\\"" + "\"]";
  EXPECT_TRUE(json::parse_input(in_string).has_value());
  EXPECT_EQ(json::bracket_depth(in_string), 1u);
  // Malformed text counts all the same, and closers never go below zero.
  EXPECT_EQ(json::bracket_depth("]]]{[}"), 2u);
  EXPECT_EQ(json::bracket_depth("no brackets"), 0u);
  // An unclosed deep document is refused by depth before reading.
  auto unclosed = json::parse_input(std::string(100000, '['));
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error().kind, ConvertErrorKind::TooDeep);
}

TEST(ParseInput, ReadErrorsCarryPositionInMessage) {
  struct Case {
    const char* text;
    const char* display;
  };
  const Case cases[] = {
      {"[1] x", "JSON 解析失败（第 1 行第 5 列）：trailing characters at line 1 column 5"},
      {"[1,]", "JSON 解析失败（第 1 行第 4 列）：trailing comma at line 1 column 4"},
      {"{\"a\":1,\n\"b\" 2}", "JSON 解析失败（第 2 行第 5 列）：expected `:` at line 2 column 5"},
  };
  for (const Case& c : cases) {
    auto r = json::parse_input(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().kind, ConvertErrorKind::Json);
    EXPECT_EQ(r.error().display(), c.display);
  }
  // Comments are refused as a syntax error, while trailing CR, LF, tab and space after the value
  // are accepted.
  auto comment = json::parse_input("// note\n[1]");
  ASSERT_FALSE(comment.has_value());
  EXPECT_EQ(comment.error().kind, ConvertErrorKind::Json);
  EXPECT_TRUE(json::parse_input("[1]\r\n\t ").has_value());
}

TEST(ParseInput, KeepsDocumentOrderAndLastDuplicateValue) {
  EXPECT_EQ(compact(R"({"b":1,"a":2})"), R"({"b":1,"a":2})");
  // A repeated key keeps the slot of its first occurrence and takes the last value, so "a" stays
  // first with the value 3.
  EXPECT_EQ(compact(R"({"a":1,"b":2,"a":3})"), R"({"a":3,"b":2})");
}

TEST(WriteValue, WritesNumbersAnewAndStringsEscaped) {
  // Numbers are rewritten from their double value rather than copied: "1.50" becomes 1.5 and 1e2
  // becomes 100. 1e400 comes out as 0, unlike the null that format_number gives for infinity.
  EXPECT_EQ(compact("[1.50, 1e2, -0, 1e21, 0.0000001, 12345678901234567890, 1e400]"),
            "[1.5,100,0,1e+21,1e-7,12345678901234567000,0]");
  EXPECT_EQ(compact(R"(["\u0001\u007f\u00e9\t\b\f\r\n\u000b\"\\/"])"),
            "[\"\\u0001\x7f\xC3\xA9\\t\\b\\f\\r\\n\\u000b\\\"\\\\/\"]");
  EXPECT_EQ(compact(R"({"k":[true,false,null,{}],"":[]})"), R"({"k":[true,false,null,{}],"":[]})");
}

TEST(WriteValue, PrettyPutsOneItemPerLine) {
  // Empty containers stay on one line even in pretty mode, and a bare scalar prints with no layout
  // at all.
  EXPECT_EQ(pretty("[1,[2,{}],[]]"), "[\n  1,\n  [\n    2,\n    {}\n  ],\n  []\n]");
  EXPECT_EQ(pretty(R"({"a":{"b":1}})", 4), "{\n    \"a\": {\n        \"b\": 1\n    }\n}");
  EXPECT_EQ(pretty("7"), "7");
}

TEST(WriteValue, DeepValuesNeedNoRecursion) {
  // Built by hand past the reader's limit: the writer and the depth measure are iterative.
  qn_json::JsonValue v = qn_json::JsonValue::array();
  // Each pass moves the previous value into a new one-element array, giving 200001 levels, far
  // past the 512 limit of parse_input.
  for (int i = 0; i < 200000; ++i) {
    qn_json::JsonArray items;
    items.push_back(std::move(v));
    v = qn_json::JsonValue::array(std::move(items));
  }
  EXPECT_EQ(json::value_depth(v), 200001u);
  std::string out;
  json::write_value(v, 0, false, 0, out);
  // Each level writes exactly one "[" and one "]", so the compact text is two bytes per level.
  EXPECT_EQ(out.size(), 2u * 200001u);
}

TEST(ValueDepth, CountsContainersOnly) {
  auto depth = [](std::string_view text) { return json::value_depth(*json::parse_input(text)); };
  EXPECT_EQ(depth("1"), 0u);
  EXPECT_EQ(depth("[]"), 1u);
  // Scalars add nothing. In the sample, the object is 1, its "a" array 2, the inner object 3, and
  // the "b" array 4.
  EXPECT_EQ(depth(R"({"a":[1,{"b":[]}],"c":2})"), 4u);
}

TEST(OutputBuffer, StopsStoringPastTheLimitButKeepsCounting) {
  // A limit of 5 bytes: "abc", 'd' and one 'e' reach exactly 5, which is not over. "fgh" brings
  // the count to 8 and count_only adds 10 more without storing them, so size() is 18 while view()
  // holds at most 5, and finish reports output_too_large(18, 5).
  qn_convert::OutputBuffer out(5);
  out.append("abc");
  out.push_back('d');
  out.append_repeat(1, 'e');
  EXPECT_FALSE(out.over_limit());
  out.append("fgh");
  out.count_only(10);
  EXPECT_TRUE(out.over_limit());
  EXPECT_EQ(out.size(), 18u);
  EXPECT_LE(out.view().size(), 5u);
  auto r = std::move(out).finish();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ConvertError::output_too_large(18, 5));

  // Output exactly at the limit is accepted, and finish returns the stored text.
  qn_convert::OutputBuffer exact(3);
  exact.append("abc");
  EXPECT_EQ(std::move(exact).finish().value(), "abc");
}

} // namespace
