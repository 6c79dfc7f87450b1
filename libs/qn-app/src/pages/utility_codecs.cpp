/*
 * Implements the Utilities page's converters on strings and integers, with no drawing. Percent and
 * Base64 coding look up 256-entry tables built at compile time, and the decoders that must yield
 * text pass their bytes through checked_utf8. A timestamp goes through trimming, parse_i64 and an
 * optional milliseconds scaling into format_rfc3339, which hands the instant shifted by the offset
 * to civil_from_unix. UUIDs take their random bytes from a RandomFill passed in, such as
 * system_random, and get their version and variant bits in uuid_v4_text.
 */
#include "pages/utility_codecs.hpp"

#include "qn_json/unicode.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <limits>
#include <qn_platform/files.hpp>
#include <sys/random.h>

namespace qn_app::pages::utilities {
namespace {

constexpr std::string_view HEX_UPPER = "0123456789ABCDEF";
constexpr std::string_view HEX_LOWER = "0123456789abcdef";
constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks bytes outside the alphabet; it cannot clash with a real symbol value, which is 0 to 63.
constexpr unsigned char NOT_BASE64 = 0xFF;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;

// Reverse of BASE64_ALPHABET, built at compile time; "=" also maps to NOT_BASE64, so the decoder
// must test for padding before it looks a byte up.
constexpr std::array<unsigned char, 256> base64_values() {
  std::array<unsigned char, 256> out{};
  out.fill(NOT_BASE64);
  for (std::size_t i = 0; i < BASE64_ALPHABET.size(); ++i) {
    out[static_cast<unsigned char>(BASE64_ALPHABET[i])] = static_cast<unsigned char>(i);
  }
  return out;
}
constexpr auto BASE64_VALUES = base64_values();

constexpr bool unreserved(unsigned char b) noexcept {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
         b == '.' || b == '_' || b == '~';
}

// 2 for a byte that percent-encoding writes as three characters, else 0.
constexpr std::array<unsigned char, 256> escaped_extra() {
  std::array<unsigned char, 256> out{};
  for (unsigned b = 0; b < 256; ++b) {
    out[b] = unreserved(static_cast<unsigned char>(b)) ? 0 : 2;
  }
  return out;
}
constexpr auto ESCAPED_EXTRA = escaped_extra();

// Takes the bytes by value and gives them back unchanged when utf8_error_text finds nothing; a
// non-empty text becomes the error.
std::expected<std::string, std::string> checked_utf8(std::string bytes) {
  std::string problem = qn_platform::utf8_error_text(bytes);
  if (!problem.empty()) {
    return std::unexpected(std::move(problem));
  }
  return bytes;
}

// What base64 -d and web tools let stand between symbols: wrapped output has line breaks.
constexpr bool ascii_white_space(unsigned char b) noexcept {
  return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v';
}

// The byte goes out as a decimal number, so "!" at offset 4 reads "Invalid symbol 33, offset 4.".
std::string invalid_symbol(std::size_t offset, unsigned char byte) {
  return fmt::format("Invalid symbol {}, offset {}.", byte, offset);
}

// Rounds toward negative infinity where "/" truncates: floor_div(-1, 86400) is -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::string range_text() {
  return "timestamp was not in range";
}
std::string component_text(std::string_view component) {
  return fmt::format("The {} component cannot be formatted into the requested format.",
                     component);
}

} // namespace

// Decodes one character at a time from the front and stops at the first that is not white space.
std::string_view trim_unicode(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!qn_json::is_unicode_whitespace(qn_json::decode_utf8(text, next))) {
      break;
    }
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Back to the start of the last character (at most four bytes back).
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes and never below `begin`, so the back end
    // cannot cross the trimmed front.
    while (start > begin && end - start < 4 &&
           qn_json::is_continuation_byte(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    std::size_t after = start;
    const char32_t c = qn_json::decode_utf8(text, after);
    // When decoding from `start` does not end exactly at `end`, the tail is not one whole
    // character and trimming stops there.
    if (after != end || !qn_json::is_unicode_whitespace(c)) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string percent_encode(std::string_view text) {
  // Branch-free: every byte writes three characters and the output moves on by one or three,
  // so mixed text costs no mispredicted branches.
  std::size_t size = text.size();
  for (const char c : text) {
    size += ESCAPED_EXTRA[static_cast<unsigned char>(c)];
  }
  // Two bytes of slack because the last input byte still writes three characters. For "a b" the
  // size is 5, and "b" writes at indexes 4 to 6 of a 7-byte buffer, leaving "a%20b" after the
  // resize.
  std::string out(size + 2, '\0');
  char* o = out.data();
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const unsigned extra = ESCAPED_EXTRA[b];
    o[0] = extra != 0 ? '%' : c;
    o[1] = HEX_UPPER[b >> 4];
    o[2] = HEX_UPPER[b & 0x0F];
    o += 1 + extra;
  }
  // Drops the slack and the unused hex digits written after the last unreserved byte.
  out.resize(size);
  return out;
}

std::string percent_decode(std::string_view text) {
  // Decoding never lengthens the text, since three characters become one byte and all others are
  // copied one for one, so this buffer is enough.
  std::string out(text.size(), '\0');
  char* o = out.data();
  std::size_t i = 0;
  while (i < text.size()) {
    const void* found = std::memchr(text.data() + i, '%', text.size() - i);
    const std::size_t at =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data())
              : text.size();
    std::memcpy(o, text.data() + i, at - i);
    o += at - i;
    i = at;
    if (i == text.size()) {
      break;
    }
    // A "%" needs two characters after it; "%4" at the end leaves `high` at -1 and is copied as it
    // stands.
    const int high = i + 2 < text.size() ? qn_json::hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? qn_json::hex_value(text[i + 2]) : -1;
    // Both digits must be hex, so "%2F" becomes "/" while "%G1" copies the "%" and continues at
    // "G".
    if (low >= 0) {
      *o++ = static_cast<char>(high * 16 + low);
      i += 3;
    } else {
      *o++ = '%';
      ++i;
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::expected<std::string, std::string> url_decode(std::string_view text) {
  return checked_utf8(percent_decode(text));
}

std::string base64_encode(std::string_view bytes) {
  // Four symbols for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  char* o = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    o[0] = BASE64_ALPHABET[v >> 18];
    o[1] = BASE64_ALPHABET[(v >> 12) & 0x3F];
    o[2] = BASE64_ALPHABET[(v >> 6) & 0x3F];
    o[3] = BASE64_ALPHABET[v & 0x3F];
    o += 4;
  }
  // One or two bytes remain; one byte "A" becomes "QQ==", and two bytes fill three symbols and one
  // "=".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t v =
        (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
    o[0] = BASE64_ALPHABET[v >> 18];
    o[1] = BASE64_ALPHABET[(v >> 12) & 0x3F];
    o[2] = rest == 2 ? BASE64_ALPHABET[(v >> 6) & 0x3F] : '=';
    o[3] = '=';
  }
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  // Symbols first: any byte outside the alphabet is reported where it stands in the text;
  // padding may only close a quad after two or three symbols, and nothing may follow it.
  std::string symbols;
  symbols.reserve(text.size());
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  std::size_t last_symbol_offset = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Skipped white space still counts toward `i`, so reported offsets are positions in the text
    // as given.
    if (ascii_white_space(b)) {
      continue;
    }
    if (b == '=') {
      // Padding is only allowed at the third or fourth place of a quad; with the text "QQ==" the
      // pads land at places 2 and 3, and a third "=" at place 0 fails.
      if ((symbols.size() + pads) % 4 < 2) {
        return std::unexpected(invalid_symbol(i, b));
      }
      if (pads++ == 0) {
        first_pad = i;
      }
      continue;
    }
    // Any symbol after padding is reported at the first "=", not at the symbol itself.
    if (pads > 0) {
      return std::unexpected(invalid_symbol(first_pad, '='));
    }
    if (BASE64_VALUES[b] == NOT_BASE64) {
      return std::unexpected(invalid_symbol(i, b));
    }
    symbols.push_back(static_cast<char>(b));
    last_symbol_offset = i;
  }
  const std::size_t count = symbols.size();
  // One lone symbol in a quad carries only six bits, less than a byte.
  if (count % 4 == 1) {
    return std::unexpected(fmt::format("Invalid input length: {}", count));
  }
  // Unpadded "QQ" has count 2 and no pads, so it fails here.
  if ((count + pads) % 4 != 0) {
    return std::unexpected(std::string("Invalid padding"));
  }
  // The last symbol of a short quad carries bits beyond the last byte; they must be zero.
  if (count % 4 != 0) {
    const auto symbol = static_cast<unsigned char>(symbols.back());
    const unsigned value = BASE64_VALUES[symbol];
    // Two symbols carry 12 bits for one byte and three carry 18 for two, leaving 4 or 2 spare
    // bits: "QR==" fails because R is 17 and 17 & 0x0F is 1.
    const unsigned spare = count % 4 == 2 ? 0x0F : 0x03;
    if ((value & spare) != 0) {
      return std::unexpected(fmt::format("Invalid last symbol {}, offset {}, decoded value {}.",
                                         symbol, last_symbol_offset, value));
    }
  }
  // Length 1 was rejected above, so a short quad of 2 or 3 symbols yields 1 or 2 bytes and the
  // subtraction cannot wrap.
  std::string out(count / 4 * 3 + (count % 4 == 0 ? 0 : count % 4 - 1), '\0');
  char* o = out.data();
  auto value = [&](std::size_t k) -> std::uint32_t {
    return BASE64_VALUES[static_cast<unsigned char>(symbols[k])];
  };
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const std::uint32_t v =
        (value(i) << 18) | (value(i + 1) << 12) | (value(i + 2) << 6) | value(i + 3);
    o[0] = static_cast<char>(v >> 16);
    o[1] = static_cast<char>((v >> 8) & 0xFF);
    o[2] = static_cast<char>(v & 0xFF);
    o += 3;
  }
  // For "QQ==" the symbols are two Qs of value 16, and v >> 16 is 65, the byte "A".
  if (count - i >= 2) {
    const std::uint32_t v =
        (value(i) << 18) | (value(i + 1) << 12) | (count - i == 3 ? value(i + 2) << 6 : 0);
    *o++ = static_cast<char>(v >> 16);
    if (count - i == 3) {
      *o = static_cast<char>((v >> 8) & 0xFF);
    }
  }
  return out;
}

std::expected<std::string, std::string> base64_decode_text(std::string_view text) {
  // Only this text path trims Unicode white space; base64_decode itself skips ASCII white space
  // alone.
  auto bytes = base64_decode(trim_unicode(text));
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  return checked_utf8(std::move(*bytes));
}

std::expected<std::int64_t, std::string> parse_i64(std::string_view text) {
  if (text.empty()) {
    return std::unexpected(std::string("cannot parse integer from empty string"));
  }
  bool negative = false;
  std::string_view digits = text;
  // A lone "+" or "-" leaves no digits and fails as an invalid digit, not as empty. Surrounding
  // spaces are not skipped here.
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return std::unexpected(std::string("invalid digit found in string"));
  }
  // Accumulated toward the sign, so that the most negative value needs no special case.
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::unexpected(std::string("invalid digit found in string"));
    }
    const int digit = c - '0';
    if (negative) {
      // For the minimum, the last digit 8 meets the bound (min + 8) / 10 = -922337203685477580
      // exactly and is accepted.
      if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) {
        return std::unexpected(std::string("number too small to fit in target type"));
      }
      value = value * 10 - digit;
    } else {
      if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
        return std::unexpected(std::string("number too large to fit in target type"));
      }
      value = value * 10 + digit;
    }
  }
  return value;
}

CivilDateTime civil_from_unix(std::int64_t seconds) noexcept {
  // Days to a civil date after H. Hinnant's days_from_civil inverse, with 400-year eras.
  const std::int64_t days = floor_div(seconds, SECONDS_PER_DAY);
  const std::int64_t of_day = seconds - days * SECONDS_PER_DAY;
  // 146'097 is the number of days in 400 Gregorian years. For 0 seconds, z is 719'468, era 4, doe
  // 135'080, yoe 369, doy 306 and mp 10, giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
  const std::int64_t z = days + 719'468;
  const std::int64_t era = floor_div(z, 146'097);
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilDateTime out;
  out.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  out.year = yoe + era * 400 + (out.month <= 2 ? 1 : 0);
  out.hour = static_cast<unsigned>(of_day / 3600);
  out.minute = static_cast<unsigned>(of_day / 60 % 60);
  out.second = static_cast<unsigned>(of_day % 60);
  return out;
}

std::expected<std::string, std::string> format_rfc3339(std::int64_t seconds,
                                                       std::int64_t offset_seconds) {
  // The date-time at the offset must itself lie within the years -9999 to 9999.
  std::int64_t local = 0;
  // The instant and the shifted instant are both range-checked, and the addition is checked for
  // overflow before the second test relies on `local`.
  if (seconds < MIN_DATE_TIME_SECONDS || seconds > MAX_DATE_TIME_SECONDS ||
      __builtin_add_overflow(seconds, offset_seconds, &local) || local < MIN_DATE_TIME_SECONDS ||
      local > MAX_DATE_TIME_SECONDS) {
    return std::unexpected(range_text());
  }
  const CivilDateTime t = civil_from_unix(local);
  // Years -9999 to -1 pass the range test but still fail here, before any offset check.
  if (t.year < 0) {
    return std::unexpected(component_text("year"));
  }
  // Negating through unsigned arithmetic keeps the most negative offset well defined.
  const std::uint64_t magnitude = offset_seconds < 0
                                      ? 0 - static_cast<std::uint64_t>(offset_seconds)
                                      : static_cast<std::uint64_t>(offset_seconds);
  if (magnitude >= 24 * 3600) {
    return std::unexpected(component_text("offset_hour"));
  }
  if (magnitude % 60 != 0) {
    return std::unexpected(component_text("offset_second"));
  }
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day,
                                t.hour, t.minute, t.second);
  // Offset 19'800 prints "+05:30" and -3600 prints "-01:00"; only zero gives "Z".
  if (offset_seconds == 0) {
    out.push_back('Z');
  } else {
    out += fmt::format("{}{:02}:{:02}", offset_seconds < 0 ? '-' : '+', magnitude / 3600,
                       magnitude / 60 % 60);
  }
  return out;
}

std::expected<TimestampTexts, std::string> convert_timestamp(std::string_view text,
                                                             std::int64_t offset_seconds) {
  // Trimming happens here, so " 42 " parses although parse_i64 would refuse the spaces.
  auto parsed = parse_i64(trim_unicode(text));
  if (!parsed) {
    return std::unexpected(std::move(parsed.error()));
  }
  std::int64_t n = *parsed;
  // Integer division truncates toward zero: 1'700'000'000'123 becomes 1'700'000'000 and
  // -100'000'000'500 becomes -100'000'000.
  if (n >= MILLISECONDS_FROM || n <= -MILLISECONDS_FROM) {
    n /= 1000;
  }
  TimestampTexts out;
  // UTC is formatted first, so an out-of-range instant reports the UTC error before any offset
  // error.
  auto utc = format_rfc3339(n, 0);
  if (!utc) {
    return std::unexpected(std::move(utc.error()));
  }
  auto local = format_rfc3339(n, offset_seconds);
  if (!local) {
    return std::unexpected(std::move(local.error()));
  }
  out.utc = std::move(*utc);
  out.local = std::move(*local);
  return out;
}

std::int64_t local_offset_at(std::time_t instant) {
  ::tzset();
  std::tm parts{};
  if (::localtime_r(&instant, &parts) == nullptr) {
    return 0;
  }
  // tm_gmtoff is seconds east of UTC, the same sign convention as format_rfc3339.
  const std::int64_t offset = parts.tm_gmtoff;
  return offset >= MAX_BELIEVED_OFFSET || offset <= -MAX_BELIEVED_OFFSET ? 0 : offset;
}

std::expected<void, std::error_code> system_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may fill less than asked or be interrupted by a signal, so the loop keeps going
    // until every byte is filled, and retries on EINTR.
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes) {
  // The high nibble of byte 6 becomes 4 (the version), and the top two bits of byte 8 become 10
  // (the variant).
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 hex digits, 36 characters in
    // all.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      out.push_back('-');
    }
    out.push_back(HEX_LOWER[bytes[i] >> 4]);
    out.push_back(HEX_LOWER[bytes[i] & 0x0F]);
  }
  return out;
}

std::expected<std::vector<std::string>, std::error_code> generate_uuids(std::size_t count,
                                                                        RandomFill fill) {
  std::vector<std::string> out;
  out.reserve(count);
  // The first failing fill discards the UUIDs already made; a count of 0 returns an empty list
  // without calling `fill`.
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = fill(bytes); !filled) {
      return std::unexpected(filled.error());
    }
    out.push_back(uuid_v4_text(bytes));
  }
  return out;
}

} // namespace qn_app::pages::utilities
