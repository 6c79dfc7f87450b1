// The converters of the utilities page: percent-encoding, strict Base64, integer reading,
// civil dates and RFC 3339 texts, the system offset by TZ, and UUIDs.

#include "pages/utility_codecs.hpp"
#include "zone_guard.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

namespace {

namespace u = qn_app::pages::utilities;

const std::string HAN = "\xE4\xB8\xAD"; // 中

// Compares a result with the expected text, or with the expected error when there is none.
template <class T>
void expect_outcome(const std::expected<T, std::string>& got, const std::optional<T>& out,
                    const std::string& error) {
  if (out) {
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(*got, *out);
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), error);
  }
}

TEST(TrimUnicode, TakesWhiteSpaceOfEveryWidthFromBothEndsOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\r ", ""},
      {" a b ", "a b"},
      {"\xE3\x80\x80" "a\xE3\x80\x80", "a"},        // ideographic space
      {"\xC2\xA0" "a\xC2\xA0", "a"},                // no-break space
      {"\xE2\x80\xA8" "a\xE2\x80\xA9", "a"},      // line and paragraph separators
      {"a" + HAN + " ", "a" + HAN},
      {"a\xF0\x9F\x98\x80 ", "a\xF0\x9F\x98\x80"}, // a four-byte character stays whole
      {" a\x80 ", "a\x80"},                          // bytes that are not UTF-8 stay
      {" \xE4\xB8", "\xE4\xB8"},
      {"\x85" "a", "\x85" "a"}, // a lone byte 0x85 is not U+0085
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(u::trim_unicode(c.in), c.out);
  }
}

TEST(PercentEncoding, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(u::percent_encode("a b&c"), "a%20b%26c");
  EXPECT_EQ(u::percent_encode("~-._AZaz09"), "~-._AZaz09");
  EXPECT_EQ(u::percent_encode(HAN), "%E4%B8%AD");
  // Unlike a query encoder, these are encoded too.
  EXPECT_EQ(u::percent_encode("!'()*+/%"), "%21%27%28%29%2A%2B%2F%25");
  EXPECT_EQ(u::percent_encode(std::string("\0\n", 2)), "%00%0A");
  EXPECT_EQ(u::percent_encode(""), "");
}

TEST(PercentEncoding, DecodeNeverFailsThenWantsUtf8) {
  struct Case {
    std::string in;
    std::optional<std::string> out; // none: the error below
    std::string error;
  };
  const Case cases[] = {
      {"%E4%B8%AD", HAN, ""},
      {"%e4%b8%ad", HAN, ""},
      {"a%20b%26c", "a b&c", ""},
      {"a+b", "a+b", ""},
      {"100%", "100%", ""},
      {"%4", "%4", ""},
      {"%zz%2", "%zz%2", ""},
      {"%2541", "%41", ""}, // decoded once
      {"%FF", std::nullopt, "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab%E4%B8", std::nullopt, "incomplete utf-8 byte sequence from index 2"},
      {"%E4%B8x", std::nullopt, "invalid utf-8 sequence of 2 bytes from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    expect_outcome(u::url_decode(c.in), c.out, c.error);
  }
  // Every byte survives the round trip.
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(u::percent_decode(u::percent_encode(bytes)), bytes);
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(u::base64_encode(""), "");
  EXPECT_EQ(u::base64_encode("a"), "YQ==");
  EXPECT_EQ(u::base64_encode("ab"), "YWI=");
  EXPECT_EQ(u::base64_encode("abc"), "YWJj");
  EXPECT_EQ(u::base64_encode(HAN), "5Lit");
  EXPECT_EQ(u::base64_encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(u::base64_encode(" abc "), "IGFiYyA="); // untrimmed
}

TEST(Base64, DecodesOnlyStrictCanonicalText) {
  struct Case {
    std::string in;
    std::optional<std::string> out; // none: the error below
    std::string error;
  };
  const Case cases[] = {
      {"YWJj", "abc", ""},
      {"  YWJj \n", "abc", ""},
      {"\xE3\x80\x80YWJj\xE3\x80\x80", "abc", ""}, // ideographic spaces are trimmed too
      {"YQ==", "a", ""},
      {"YWI=", "ab", ""},
      {"5Lit", HAN, ""},
      {"", "", ""},
      {"   ", "", ""},
      {"YWJ", std::nullopt, "Invalid padding"},
      {"YQ", std::nullopt, "Invalid padding"},
      {"YQ=", std::nullopt, "Invalid padding"},
      {"YWJjYQ", std::nullopt, "Invalid padding"},
      {"Y", std::nullopt, "Invalid input length: 1"},
      {"YWJjY", std::nullopt, "Invalid input length: 5"},
      {"====", std::nullopt, "Invalid symbol 61, offset 0."},
      {"Y===", std::nullopt, "Invalid symbol 61, offset 1."},
      {"YQ===", std::nullopt, "Invalid symbol 61, offset 4."},
      {"YQ==YQ==", std::nullopt, "Invalid symbol 61, offset 2."},
      {"YQ=x", std::nullopt, "Invalid symbol 61, offset 2."},
      {"YWJj!", std::nullopt, "Invalid symbol 33, offset 4."},
      {"-_8=", std::nullopt, "Invalid symbol 45, offset 0."}, // the URL-safe alphabet is not
      {"YR==", std::nullopt, "Invalid last symbol 82, offset 1, decoded value 17."},
      {"YWK=", std::nullopt, "Invalid last symbol 75, offset 2, decoded value 10."},
      {"/w==", std::nullopt, "invalid utf-8 sequence of 1 bytes from index 0"},
      {"5Lg=", std::nullopt, "incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    expect_outcome(u::base64_decode_text(c.in), c.out, c.error);
  }
}

// Wrapped output (base64's 76-character lines, CR LF from elsewhere) decodes; only ASCII white
// space is skipped, and errors name offsets in the text as given.
TEST(Base64, SkipsAsciiWhiteSpaceBetweenSymbols) {
  struct Case {
    std::string in;
    std::optional<std::string> out; // none: the error below
    std::string error;
  };
  const Case cases[] = {
      {"YW Jj", "abc", ""},
      {"YW\nJj", "abc", ""},
      {"Y\tW\rJ\fj\v", "abc", ""},
      {"YWJj\r\nYWJj\r\n", "abcabc", ""},
      {"YQ=\n=", "a", ""},
      {"Y Q = =", "a", ""},
      {"YW\nJ!", std::nullopt, "Invalid symbol 33, offset 4."},
      {"Y\nQ\n=\n=\n=", std::nullopt, "Invalid symbol 61, offset 8."},
      {"YQ==\nYQ==", std::nullopt, "Invalid symbol 61, offset 2."},
      {"Y\nR==", std::nullopt, "Invalid last symbol 82, offset 2, decoded value 17."},
      {"YWJ\nj Y", std::nullopt, "Invalid input length: 5"},
      {"YWJ\nj YQ", std::nullopt, "Invalid padding"},
      // Other white space is no separator inside the text: a no-break space, an ideographic one.
      {"YW\xC2\xA0Jj", std::nullopt, "Invalid symbol 194, offset 2."},
      {"YW\xE3\x80\x80Jj", std::nullopt, "Invalid symbol 227, offset 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    expect_outcome(u::base64_decode_text(c.in), c.out, c.error);
  }

  // What `base64 file` writes for a text of a few lines: 76-character lines and a final LF.
  std::string text;
  for (int n = 0; n < 40; ++n) {
    text += "line " + std::to_string(n) + " of the file, " + HAN + "\n";
  }
  const std::string encoded = u::base64_encode(text);
  std::string wrapped;
  for (std::size_t at = 0; at < encoded.size(); at += 76) {
    wrapped += encoded.substr(at, 76) + "\n";
  }
  // The text really is wrapped: full lines of 76 characters, many of them, each with its LF.
  ASSERT_EQ(wrapped.find('\n'), 76u);
  ASSERT_GT(std::ranges::count(wrapped, '\n'), 10);
  ASSERT_EQ(wrapped.back(), '\n');
  expect_outcome(u::base64_decode_text(wrapped), std::optional(text), "");
}

TEST(Base64, EveryByteSurvivesTheRoundTrip) {
  std::string bytes;
  for (int n = 0; n < 600; ++n) {
    bytes.push_back(static_cast<char>((n * 37 + 11) & 0xFF));
    auto back = u::base64_decode(u::base64_encode(bytes));
    ASSERT_TRUE(back.has_value()) << n;
    ASSERT_EQ(*back, bytes);
  }
}

TEST(ParseI64, ReadsSignedDecimalsLikeTheStandardLibraryOfTheTexts) {
  constexpr auto EMPTY = "cannot parse integer from empty string";
  constexpr auto DIGIT = "invalid digit found in string";
  constexpr auto LARGE = "number too large to fit in target type";
  constexpr auto SMALL = "number too small to fit in target type";
  struct Case {
    std::string in;
    std::optional<std::int64_t> out;
    std::string error;
  };
  const Case cases[] = {
      {"0", 0, ""},
      {"+42", 42, ""},
      {"-42", -42, ""},
      {"007", 7, ""},
      {"9223372036854775807", INT64_MAX, ""},
      {"-9223372036854775808", INT64_MIN, ""},
      {"", std::nullopt, EMPTY},
      {"+", std::nullopt, DIGIT},
      {"-", std::nullopt, DIGIT},
      {"--5", std::nullopt, DIGIT},
      {"1e9", std::nullopt, DIGIT},
      {"0x10", std::nullopt, DIGIT},
      {"1 000", std::nullopt, DIGIT},
      {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt, DIGIT}, // full-width digits
      {"\xE2\x88\x92" "5", std::nullopt, DIGIT},           // minus sign
      {"9223372036854775808", std::nullopt, LARGE},
      {"+99999999999999999999", std::nullopt, LARGE},
      {"-9223372036854775809", std::nullopt, SMALL},
      // The first fault from the left decides.
      {"99999999999999999999x", std::nullopt, LARGE},
      {"9x9999999999999999999", std::nullopt, DIGIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    expect_outcome(u::parse_i64(c.in), c.out, c.error);
  }
}

TEST(CivilDates, AgreeWithTheCLibraryAcrossTheWholeRange) {
  // Steps of a little over 61 days and an odd second cover every month, leap years and
  // century rules from the year -9999 to 9999.
  for (std::int64_t s = u::MIN_DATE_TIME_SECONDS; s <= u::MAX_DATE_TIME_SECONDS;
       s += 5'300'000 + 7) {
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm expected{};
    ASSERT_NE(::gmtime_r(&t, &expected), nullptr);
    const u::CivilDateTime got = u::civil_from_unix(s);
    ASSERT_EQ(got.year, expected.tm_year + 1900LL) << s;
    ASSERT_EQ(got.month, static_cast<unsigned>(expected.tm_mon + 1)) << s;
    ASSERT_EQ(got.day, static_cast<unsigned>(expected.tm_mday)) << s;
    ASSERT_EQ(got.hour, static_cast<unsigned>(expected.tm_hour)) << s;
    ASSERT_EQ(got.minute, static_cast<unsigned>(expected.tm_min)) << s;
    ASSERT_EQ(got.second, static_cast<unsigned>(expected.tm_sec)) << s;
  }
  EXPECT_EQ(u::civil_from_unix(951'782'400), (u::CivilDateTime{2000, 2, 29, 0, 0, 0}));
  EXPECT_EQ(u::civil_from_unix(-1), (u::CivilDateTime{1969, 12, 31, 23, 59, 59}));
}

TEST(Timestamps, ConvertToLocalAndUtcTexts) {
  constexpr auto RANGE = "timestamp was not in range";
  constexpr auto YEAR = "The year component cannot be formatted into the requested format.";
  constexpr auto HOUR =
      "The offset_hour component cannot be formatted into the requested format.";
  constexpr auto SECOND =
      "The offset_second component cannot be formatted into the requested format.";
  constexpr std::int64_t H = 3600;
  struct Case {
    std::string in;
    std::int64_t offset;
    std::string local; // or the error when utc is empty
    std::string utc;
  };
  const Case cases[] = {
      {"0", 0, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {"0", 8 * H, "1970-01-01T08:00:00+08:00", "1970-01-01T00:00:00Z"},
      {"0", -5 * H, "1969-12-31T19:00:00-05:00", "1970-01-01T00:00:00Z"},
      {"0", 5 * H + 30 * 60, "1970-01-01T05:30:00+05:30", "1970-01-01T00:00:00Z"},
      {" 1700000000\n", 0, "2023-11-14T22:13:20Z", "2023-11-14T22:13:20Z"},
      {"1700000000000", 0, "2023-11-14T22:13:20Z", "2023-11-14T22:13:20Z"},
      {"99999999999", 0, "5138-11-16T09:46:39Z", "5138-11-16T09:46:39Z"},
      {"100000000000", 0, "1973-03-03T09:46:40Z", "1973-03-03T09:46:40Z"},
      {"-100000000000", 0, "1966-10-31T14:13:20Z", "1966-10-31T14:13:20Z"},
      // Milliseconds are cut toward zero, not floored.
      {"-100000000999", 0, "1966-10-31T14:13:20Z", "1966-10-31T14:13:20Z"},
      {"-1", 0, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
      {"-62167219200", 0, "0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      // The last second of the year 9999 is above the millisecond threshold, so it can only
      // be given in milliseconds; in seconds it is a date in 1978.
      {"253402300799", 0, "1978-01-11T21:31:40Z", "1978-01-11T21:31:40Z"},
      {"253402300799000", -5 * H, "9999-12-31T18:59:59-05:00", "9999-12-31T23:59:59Z"},
      {"253402300799999", 0, "9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
      {"253402300799000", 8 * H, RANGE, ""},
      {"253402300799000", 1 * H, RANGE, ""},
      {"253402300800000", 0, RANGE, ""},
      {"-377705116801000", 0, RANGE, ""},
      {"9223372036854775807", 0, RANGE, ""},
      {"-9223372036854775808", 0, RANGE, ""},
      {"-62167219201", 0, YEAR, ""},
      {"-377705116800000", 0, YEAR, ""},
      // The first second of the year 0 in UTC is still in the year -1 five hours west.
      {"-62167219200", -5 * H, YEAR, ""},
      {"0", 24 * H, HOUR, ""},
      {"0", -25 * H, HOUR, ""},
      {"0", H + 30, SECOND, ""},
      {"abc", 0, "invalid digit found in string", ""},
      {" \t ", 0, "cannot parse integer from empty string", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " at " + std::to_string(c.offset));
    auto got = u::convert_timestamp(c.in, c.offset);
    if (!c.utc.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(got->local, c.local);
      EXPECT_EQ(got->utc, c.utc);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.local);
    }
  }
}

TEST(LocalOffset, ComesFromTheZoneAtTheInstant) {
  qn_test::ZoneGuard zone;
  struct Case {
    const char* tz;
    std::int64_t offset;
  };
  const Case cases[] = {
      {"UTC0", 0},
      {"<+08>-8", 8 * 3600},
      {"<-05>5", -5 * 3600},
      {"<+0530>-5:30", 5 * 3600 + 30 * 60},
      {"<+0100>-1:00:30", 3600 + 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    zone.set(c.tz);
    EXPECT_EQ(u::local_offset_at(0), c.offset);
  }
  // Summer time counts at the instant asked for.
  zone.set("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(u::local_offset_at(0), 3600);            // January
  EXPECT_EQ(u::local_offset_at(1'690'000'000), 7200); // July 2023
}

TEST(Uuids, AreVersionFourOfTheRfcVariant) {
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xFF);
  EXPECT_EQ(u::uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(u::uuid_v4_text({}), "00000000-0000-4000-8000-000000000000");
  auto uuids = u::generate_uuids(5, u::system_random);
  ASSERT_TRUE(uuids.has_value());
  ASSERT_EQ(uuids->size(), 5u);
  // 8-4-4-4-12 lower-case hex digits, version 4, variant 10xx.
  const auto well_formed = [](const std::string& uuid) {
    if (uuid.size() != 36 || uuid[14] != '4' || std::string_view("89ab").find(uuid[19]) ==
                                                    std::string_view::npos) {
      return false;
    }
    for (std::size_t i = 0; i < uuid.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      const char c = uuid[i];
      if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
        return false;
      }
    }
    return true;
  };
  for (const std::string& uuid : *uuids) {
    EXPECT_TRUE(well_formed(uuid)) << uuid;
  }
  EXPECT_EQ(std::set<std::string>(uuids->begin(), uuids->end()).size(), 5u);
}

TEST(Uuids, AFailingSourceGivesItsError) {
  auto failing = [](std::span<std::uint8_t>) -> std::expected<void, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::function_not_supported));
  };
  auto uuids = u::generate_uuids(5, failing);
  ASSERT_FALSE(uuids.has_value());
  EXPECT_EQ(uuids.error(), std::errc::function_not_supported);
}

} // namespace
