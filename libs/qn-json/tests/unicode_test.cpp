// The UTF-8 check that every reader of outside text relies on, and the lossy repair of paths.

#include "qn_json/unicode.hpp"

#include <gtest/gtest.h>
#include <string>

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
