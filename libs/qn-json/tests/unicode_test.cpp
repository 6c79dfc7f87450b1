// The UTF-8 helpers every reader of outside text relies on.

#include "qn_json/unicode.hpp"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <utility>

TEST(Unicode, HexValueOfEveryDigitAndNothingElse) {
  const std::string digits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(qn_json::hex_value(digits[i]), i);
    EXPECT_EQ(qn_json::hex_value(static_cast<char>(std::toupper(digits[i]))), i);
  }
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xC3'}) {
    EXPECT_EQ(qn_json::hex_value(c), -1) << static_cast<int>(c);
  }
}

TEST(Unicode, ShortEscapesStandForTheirCharacters) {
  const std::pair<char, char> cases[] = {{'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
                                         {'t', '\t'}, {'"', '"'},  {'\\', '\\'}, {'/', '/'}};
  for (auto [letter, value] : cases) {
    EXPECT_EQ(qn_json::short_escape_value(letter), value) << letter;
  }
  // \u takes digits after it; \v, \0, \' and \x are not JSON escapes.
  for (char c : {'u', 'v', '0', '\'', 'x', 'B', 'N', ' '}) {
    EXPECT_EQ(qn_json::short_escape_value(c), -1) << c;
  }
}

TEST(Unicode, LossyUtf8ReplacesEachBadByteAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain é 😀", "plain é 😀"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      // A cut-off sequence: each of its bytes is replaced.
      {"x\xE6\x96", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A surrogate written in UTF-8 and an overlong slash are not well formed.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(qn_json::lossy_utf8(in), out);
  }
}

namespace {

TEST(FindInvalidUtf8, FindsTheFirstBadByteWhereverTheAsciiRunsEnd) {
  // Bad sequences placed after ASCII runs of every length around the 8-byte steps, with valid
  // multi-byte characters before them.
  const std::string bad[] = {"\xFF", "\xC3(", "\xE4\xB8", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                             "\xC0\xAF", "\x80"};
  for (std::size_t run = 0; run < 20; ++run) {
    for (const std::string& b : bad) {
      const std::string prefix = std::string(run, 'a') + "é数😀" + std::string(run % 9, 'b');
      const std::string text = prefix + b + "tail";
      EXPECT_EQ(qn_json::find_invalid_utf8(text), prefix.size()) << run;
      EXPECT_EQ(qn_json::find_invalid_utf8(prefix + "tail" + std::string(run, 'c')),
                std::string::npos);
    }
  }
  EXPECT_EQ(qn_json::find_invalid_utf8(""), std::string::npos);
  // Cut short by the end of the text.
  EXPECT_EQ(qn_json::find_invalid_utf8("abcdefgh\xE6\x95"), 8u);
}

TEST(LossyUtf8, ReplacesEachBadByteAndKeepsTheRest) {
  EXPECT_EQ(qn_json::lossy_utf8("caf\xE9.json"), "caf\xEF\xBF\xBD.json");
  EXPECT_EQ(qn_json::lossy_utf8("\xFF\xFE数"), "\xEF\xBF\xBD\xEF\xBF\xBD数");
  EXPECT_EQ(qn_json::lossy_utf8("plain/数据.json"), "plain/数据.json");
}

} // namespace
