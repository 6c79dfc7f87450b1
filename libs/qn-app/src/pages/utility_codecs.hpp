#pragma once
// The converters behind the utilities page, apart from drawing: percent-encoding, strict
// Base64, Unix timestamps as RFC 3339 date-times and version-4 UUIDs. Failures come back as
// the plain message texts the page puts into its failure text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qn_app::pages::utilities {

// The text without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text) noexcept;

// Every byte except A-Z, a-z, 0-9 and "-._~" as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view text);
// "%" and two hex digits (either case) become that byte; everything else, "+" and a "%"
// without two hex digits included, is copied. Never fails; the bytes may not be UTF-8.
std::string percent_decode(std::string_view text);
// percent_decode, then the UTF-8 error text when the bytes are not strict UTF-8.
std::expected<std::string, std::string> url_decode(std::string_view text);

// Standard Base64 (RFC 4648 alphabet) with "=" padding.
std::string base64_encode(std::string_view bytes);
// Strict canonical Base64 of the whole text: padding required, nothing outside the alphabet,
// no bits set after the last whole byte. ASCII white space (space, tab, CR, LF, FF, VT) is
// skipped wherever it stands, so wrapped lines decode. The error is one of
// "Invalid symbol {byte}, offset {offset}.", "Invalid input length: {symbols}",
// "Invalid padding" and "Invalid last symbol {byte}, offset {offset}, decoded value {value}.",
// offsets counted in the text as given.
std::expected<std::string, std::string> base64_decode(std::string_view text);
// base64_decode of the trimmed text, then the UTF-8 error text when the bytes are not UTF-8.
std::expected<std::string, std::string> base64_decode_text(std::string_view text);

// A signed 64-bit decimal: an optional "+" or "-" and one or more ASCII digits. The first
// fault from the left decides the error: "cannot parse integer from empty string",
// "invalid digit found in string", "number too large to fit in target type" or
// "number too small to fit in target type".
std::expected<std::int64_t, std::string> parse_i64(std::string_view text);

// Seconds from 1970-01-01T00:00:00Z to -9999-01-01T00:00:00Z and to 9999-12-31T23:59:59Z.
inline constexpr std::int64_t MIN_DATE_TIME_SECONDS = -377'705'116'800;
inline constexpr std::int64_t MAX_DATE_TIME_SECONDS = 253'402'300'799;
// Timestamps this far from zero are milliseconds.
inline constexpr std::int64_t MILLISECONDS_FROM = 100'000'000'000;
// A system offset this large or larger is not believed.
inline constexpr std::int64_t MAX_BELIEVED_OFFSET = 26 * 3600;

struct CivilDateTime {
  std::int64_t year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0;
  friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};
// The proleptic Gregorian date and time of the instant, any 64-bit second count.
CivilDateTime civil_from_unix(std::int64_t seconds) noexcept;

// The instant `seconds` after the epoch seen at `offset_seconds` east of UTC, as RFC 3339
// ("Z" at offset zero). Errors: the range text outside the years -9999 to 9999, the year text
// below the year 0, the offset_hour text at 24 hours or more, the offset_second text for an
// offset with seconds.
std::expected<std::string, std::string> format_rfc3339(std::int64_t seconds,
                                                       std::int64_t offset_seconds);

struct TimestampTexts {
  std::string local;
  std::string utc;
};
// The timestamp field's text as local and UTC date-times at the given offset: trimmed, read by
// parse_i64, taken as milliseconds from ±100,000,000,000 on (truncated toward zero).
std::expected<TimestampTexts, std::string> convert_timestamp(std::string_view text,
                                                             std::int64_t offset_seconds);

// The system's offset from UTC at the instant, or 0 when it is unknown or 26 hours or more.
// Reads the TZ variable anew.
std::int64_t local_offset_at(std::time_t instant);

// A source of random bytes: fills the span or gives the system's error.
using RandomFill = std::expected<void, std::error_code> (*)(std::span<std::uint8_t>);
// The system's cryptographic source (getrandom).
std::expected<void, std::error_code> system_random(std::span<std::uint8_t> out);

// The lower-case hyphenated form of the bytes as a version-4 UUID of the RFC 4122 variant
// (the version and variant bits are set here).
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);
std::expected<std::vector<std::string>, std::error_code> generate_uuids(std::size_t count,
                                                                        RandomFill fill);

} // namespace qn_app::pages::utilities
