#include "qn_platform/log.hpp"
#include "test_support.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qn_platform::log::LeftOut;
using qn_platform::log::REPEAT_LIMIT;
using qn_platform::log::REPEAT_WINDOW;
using qn_platform::log::RepeatLimiter;
using qn_test::LogCapture;

// The text of one event with a single field `v` holding the value.
std::string logged(std::string_view value) {
  LogCapture logs;
  qn_platform::log::event(spdlog::level::warn, qn_platform::log::ROOT, "m", {{"v", value}});
  return logs.records().empty() ? std::string() : logs.records()[0].text;
}

// Field values come from outside (paths, error texts): no control character reaches a terminal
// raw, nor a byte that is not UTF-8 (a lone 0x9B is a C1 control to an 8-bit terminal).
TEST(LogEvent, ControlCharactersAndStrayBytesAreEscaped) {
  struct Case {
    std::string value;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "m v=plain"},
      {"", "m v=\"\""},
      {"two words", "m v=\"two words\""},
      {"a=b", "m v=\"a=b\""},
      {"say \"hi\" \\ back", "m v=\"say \\\"hi\\\" \\\\ back\""},
      {"line\nfeed\rreturn\ttab", "m v=\"line\\nfeed\\rreturn\\ttab\""},
      {"\x1b[31mred\x07", "m v=\"\\u001b[31mred\\u0007\""},
      {std::string("nul\0x", 5), "m v=\"nul\\u0000x\""},
      {"\x1f", "m v=\"\\u001f\""},
      // C1 controls as characters: NEL and CSI.
      {"next\xC2\x85line\xC2\x9B"
       "2J",
       "m v=\"next\\u0085line\\u009b2J\""},
      {"para\xE2\x80\xA8"
       "sep\xE2\x80\xA9",
       "m v=\"para\\u2028sep\\u2029\""},
      {"raw\x9B"
       "2J\xFF",
       "m v=\"raw\\x9b2J\\xff\""},
      {"del\x7F", "m v=\"del\\u007f\""},
      // Bidirectional controls, which would show a line in another order than it was written:
      // ALM, LRM, RLM, LRE, RLE, PDF, LRO, RLO, LRI, RLI, FSI, PDI.
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", "m v=\"\\u061c\\u200e\\u200f\""},
      {"a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE"
       "b",
       "m v=\"a\\u202a\\u202b\\u202c\\u202d\\u202eb\""},
      {"evil.\xE2\x81\xA6txt\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
       "m v=\"evil.\\u2066txt\\u2067\\u2068\\u2069\""},
      // Printable text outside ASCII stays as it is, joiners and neighbours of the controls too.
      {"数据\xC2\xA0é", "m v=数据\xC2\xA0é"},
      {"\xE2\x80\x8D\xE2\x80\x90\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B",
       "m v=\xE2\x80\x8D\xE2\x80\x90\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(logged(c.value), c.text);
  }
}

// A flood of one event (a hostile X client sends a million bad requests) writes REPEAT_LIMIT
// events a window; every other kind keeps its own count; what was left out is counted once
// the window is over, with the next event of any kind.
TEST(RepeatLimiter, AFloodOfOneKindIsCutToTheLimitAndCounted) {
  RepeatLimiter limiter;
  const RepeatLimiter::Clock::time_point t0{};
  std::vector<LeftOut> due;
  std::size_t written = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const auto now = t0 + std::chrono::microseconds(i * 900 / 1000); // within 900 ms
    written += limiter.admit(spdlog::level::warn, "qn_app", "flood", now, due) ? 1 : 0;
  }
  EXPECT_EQ(written, REPEAT_LIMIT);
  EXPECT_TRUE(due.empty());
  // Other kinds: another message, the same message at another level or for another target.
  struct Kind {
    spdlog::level::level_enum level;
    const char* target;
    const char* message;
  };
  const Kind others[] = {{spdlog::level::warn, "qn_app", "other"},
                         {spdlog::level::err, "qn_app", "flood"},
                         {spdlog::level::warn, "qn_platform", "flood"}};
  for (const Kind& k : others) {
    SCOPED_TRACE(std::string(k.target) + " " + k.message);
    EXPECT_TRUE(limiter.admit(k.level, k.target, k.message, t0 + 950ms, due));
  }
  EXPECT_TRUE(due.empty());
  // The window is over: the next event of another kind brings the count, once.
  EXPECT_TRUE(limiter.admit(spdlog::level::warn, "qn_app", "other", t0 + REPEAT_WINDOW, due));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].level, spdlog::level::warn);
  EXPECT_EQ(due[0].target, "qn_app");
  EXPECT_EQ(due[0].message, "flood");
  EXPECT_EQ(due[0].count, 1'000'000u - REPEAT_LIMIT);
  due.clear();
  // A new window for the flooding kind; a window that left nothing out brings no count.
  for (std::size_t i = 0; i < REPEAT_LIMIT; ++i) {
    EXPECT_TRUE(limiter.admit(spdlog::level::warn, "qn_app", "flood", t0 + 1500ms, due));
  }
  EXPECT_FALSE(limiter.admit(spdlog::level::warn, "qn_app", "flood", t0 + 1600ms, due));
  EXPECT_TRUE(limiter.admit(spdlog::level::warn, "qn_app", "other", t0 + 3s, due));
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].count, 1u);
}

// Through the program's event writer: the first events of a flood with their own fields, then,
// once the window is over, the count of those left out before the next event.
TEST(LogEvent, ARepeatedEventIsWrittenAFewTimesAWindowWithTheCountLeftOut) {
  LogCapture logs;
  for (int i = 0; i < 2000; ++i) {
    qn_platform::log::event(spdlog::level::warn, qn_platform::log::ROOT, "洪水",
                            {{"n", std::to_string(i)}});
  }
  qn_platform::log::event(spdlog::level::warn, qn_platform::log::ROOT, "另一条");
  std::vector<std::string> texts;
  for (const auto& r : logs.records()) {
    texts.push_back(r.text);
  }
  ASSERT_EQ(texts.size(), REPEAT_LIMIT + 1);
  EXPECT_EQ(texts.front(), "洪水 n=0");
  EXPECT_EQ(texts[REPEAT_LIMIT - 1], "洪水 n=" + std::to_string(REPEAT_LIMIT - 1));
  EXPECT_EQ(texts.back(), "另一条");
  logs.clear();
  std::this_thread::sleep_for(REPEAT_WINDOW + 50ms);
  qn_platform::log::event(spdlog::level::warn, qn_platform::log::ROOT, "洪水", {{"n", "last"}});
  ASSERT_EQ(logs.records().size(), 2u);
  EXPECT_EQ(logs.records()[0].level, spdlog::level::warn);
  EXPECT_EQ(logs.records()[0].target, qn_platform::log::ROOT);
  EXPECT_EQ(logs.records()[0].text,
            "重复的日志事件已省略 message=洪水 count=" + std::to_string(2000 - REPEAT_LIMIT));
  EXPECT_EQ(logs.records()[1].text, "洪水 n=last");
}

} // namespace
