#include "qn_platform/log.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace {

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
      // Printable text outside ASCII stays as it is.
      {"数据\xC2\xA0é", "m v=数据\xC2\xA0é"},
      {"\x7F", "m v=\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(logged(c.value), c.text);
  }
}

} // namespace
