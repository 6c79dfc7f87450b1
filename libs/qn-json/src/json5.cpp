/*
 * Parses JSON5 text into a JsonValue without recursion. Json5Reader keeps an explicit stack of
 * Frames over a flat vector of finished values and a matching vector of object keys, and it folds
 * a frame's entries into an array or object when the closer arrives. read_value alternates between
 * expecting a value and, once a value is complete, closing containers or stepping past a comma.
 * Strings without escapes are returned as views into the input, while escaped strings and all
 * identifiers are built in one shared scratch buffer. Numbers are rewritten into JSON syntax where
 * JSON5 allows more, and on failure read_json5 turns the recorded byte offset into a line and
 * column.
 */
#include "qn_json/json5.hpp"

#include "builder.hpp"
#include "identifier_tables.hpp"
#include "qn_json/unicode.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace qn_json {

namespace {

// fail_eof reports EOF_* reasons at the end of the text; every other reason is reported at the
// byte where the problem was found.
constexpr const char* EOF_ARRAY = "EOF parsing array";
constexpr const char* EOF_BOOL = "EOF parsing bool";
constexpr const char* EOF_COMMENT = "EOF parsing comment";
constexpr const char* EOF_ESCAPE = "EOF parsing escape sequence";
constexpr const char* EOF_IDENTIFIER = "EOF parsing identifier";
constexpr const char* EOF_NULL = "EOF parsing null";
constexpr const char* EOF_NUMBER = "EOF parsing number";
constexpr const char* EOF_OBJECT = "EOF parsing object";
constexpr const char* EOF_STRING = "EOF parsing string";
constexpr const char* EOF_VALUE = "EOF parsing value";
constexpr const char* EXPECTED_BOOL = "expected bool";
constexpr const char* EXPECTED_CLOSING_BRACE = "expected closing brace";
constexpr const char* EXPECTED_CLOSING_BRACKET = "expected closing bracket";
constexpr const char* EXPECTED_COLON = "expected colon";
constexpr const char* EXPECTED_COMMA = "expected comma";
constexpr const char* EXPECTED_COMMENT = "expected comment";
constexpr const char* EXPECTED_IDENTIFIER = "expected identifier";
constexpr const char* EXPECTED_NULL = "expected null";
constexpr const char* EXPECTED_NUMBER = "expected number";
constexpr const char* EXPECTED_VALUE = "expected value";
constexpr const char* INVALID_BYTES = "invalid bytes";
constexpr const char* INVALID_ESCAPE = "invalid escape sequence";
constexpr const char* INVALID_KEY = "invalid key";
constexpr const char* LEADING_ZERO = "leading zero";
constexpr const char* LINE_TERMINATOR_IN_STRING = "line terminator in string";
constexpr const char* OVERFLOW = "overflow parsing number";
constexpr const char* TRAILING_CHARACTERS = "trailing characters";

// Hexadecimal integers beyond this many significant digits lie past the largest double.
constexpr std::size_t MAX_HEX_DIGITS = 256;

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// White space beyond ASCII: NBSP, BOM, LS, PS and the space separators (Zs).
bool is_wide_space(char32_t c) {
  switch (c) {
  case 0xA0:
  case 0xFEFF:
  case 0x1680:
  case 0x2028:
  case 0x2029:
  case 0x202F:
  case 0x205F:
  case 0x3000:
    return true;
  default:
    // 0x2000 through 0x200A are the remaining space separators, taken as one range.
    return c >= 0x2000 && c <= 0x200A;
  }
}

// ASCII is decided here; anything at or above 0x80 goes to the detail tables.
bool is_identifier_start(char32_t c) {
  if (c < 0x80) {
    auto b = static_cast<char>(c);
    return is_ascii_letter(b) || b == '$' || b == '_';
  }
  return detail::is_identifier_start_extra(c);
}

bool is_identifier_part(char32_t c) {
  if (c < 0x80) {
    auto b = static_cast<char>(c);
    return is_ascii_letter(b) || is_digit(b) || b == '$' || b == '_';
  }
  // 0x200C and 0x200D may continue an identifier but never start one.
  return c == 0x200C || c == 0x200D || detail::is_identifier_part_extra(c);
}

// Decimal digits of a hexadecimal integer (no leading zeros, at most MAX_HEX_DIGITS digits).
std::string hex_to_decimal(std::string_view hex) {
  // read_number strips leading zeros first, so "0x000" arrives here empty and means zero.
  if (hex.empty()) {
    return "0";
  }
  // Up to 16 hex digits fit in 64 bits, e.g. "ff" gives 255.
  if (hex.size() <= 16) {
    std::uint64_t v = 0;
    for (char c : hex) {
      v = (v << 4) | static_cast<std::uint64_t>(hex_value(c));
    }
    return std::to_string(v);
  }
  // Base 2^32 limbs, most significant first, divided by 10^9 until nothing is left.
  std::vector<std::uint32_t> limbs;
  // head holds the leftover digit count, so the first limb takes the odd digits: 20 digits give a
  // 4-digit limb followed by two 8-digit limbs.
  std::size_t head = hex.size() % 8;
  auto limb_of = [&](std::size_t from, std::size_t len) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < len; ++k) {
      v = (v << 4) | static_cast<std::uint32_t>(hex_value(hex[from + k]));
    }
    return v;
  };
  if (head != 0) {
    limbs.push_back(limb_of(0, head));
  }
  for (std::size_t i = head; i < hex.size(); i += 8) {
    limbs.push_back(limb_of(i, 8));
  }
  std::vector<std::uint32_t> groups; // base 10^9, least significant first
  std::size_t first = 0;
  // Each pass divides the whole number by 10^9 in place, most significant limb first, and the
  // remainder becomes the next group; rem stays below 10^9, so (rem << 32) | limb fits in 64 bits.
  while (first < limbs.size()) {
    std::uint64_t rem = 0;
    for (std::size_t i = first; i < limbs.size(); ++i) {
      std::uint64_t cur = (rem << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(cur / 1'000'000'000);
      rem = cur % 1'000'000'000;
    }
    groups.push_back(static_cast<std::uint32_t>(rem));
    // Leading limbs that have become zero are skipped, so the loop ends once the quotient is zero.
    while (first < limbs.size() && limbs[first] == 0) {
      ++first;
    }
  }
  // The top group is printed as is and lower groups are padded to nine digits, e.g. groups {5, 1}
  // give "1000000005".
  std::string out = std::to_string(groups.back());
  for (std::size_t i = groups.size() - 1; i-- > 0;) {
    std::string part = std::to_string(groups[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

// Holds the parse state: pos_ only moves forward through text_, and values_, keys_ and frames_
// form the stack that replaces recursion.
class Json5Reader {
public:
  Json5Reader(std::string_view text, Json5Options options) : text_(text), options_(options) {}

  // Reads one value; after it only space and comments may follow, and anything else fails with
  // TRAILING_CHARACTERS at its first byte.
  bool read_document() {
    if (!read_value()) {
      return false;
    }
    if (!skip_space()) {
      return false;
    }
    if (pos_ != text_.size()) {
      return fail_at(TRAILING_CHARACTERS, pos_);
    }
    return true;
  }

  // Valid only after read_document returned true, when values_ holds exactly the one top-level
  // value.
  JsonValue take_value() { return std::move(values_.back()); }
  Json5Error error() const { return error_; }

private:
  // value_start and key_start mark where this container's entries begin in values_ and keys_;
  // everything above them belongs to it when it closes.
  struct Frame {
    bool is_object;
    std::size_t value_start;
    std::size_t key_start;
  };

  bool at_end() const { return pos_ >= text_.size(); }
  // byte does no bounds check, so callers test at_end first.
  char byte() const { return text_[pos_]; }

  // Records the failure and returns false, so each caller can simply return the result; place
  // fills in line and column later.
  bool fail_at(const char* reason, std::size_t offset,
               Json5Error::Kind kind = Json5Error::Kind::Syntax) {
    error_.kind = kind;
    error_.reason = reason;
    error_.offset = offset;
    return false;
  }
  bool fail_eof(const char* reason) { return fail_at(reason, text_.size()); }
  // The character at pos_ is not what was expected; bytes that are not UTF-8 say so.
  bool fail_unexpected(const char* reason) {
    // valid_utf8_sequence gives 0 for bytes that do not form a character, so a bad encoding is
    // reported ahead of the grammar error.
    if (!at_end() && valid_utf8_sequence(text_, pos_) == 0) {
      return fail_at(INVALID_BYTES, pos_);
    }
    return fail_at(reason, pos_);
  }

  // Decodes the character at pos_ without moving; 0 length for bytes that are not UTF-8.
  char32_t peek_char(std::size_t& len) const {
    len = valid_utf8_sequence(text_, pos_);
    if (len == 0) {
      return 0;
    }
    // decode_utf8 advances its index argument, so working on a copy leaves pos_ where it was.
    std::size_t i = pos_;
    return decode_utf8(text_, i);
  }

  // Skips white space and comments. False only for a broken comment.
  bool skip_space() {
    while (!at_end()) {
      char c = byte();
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f') {
        ++pos_;
        continue;
      }
      // A '/' here must start a comment, and skip_comment fails if it does not.
      if (c == '/') {
        if (!skip_comment()) {
          return false;
        }
        continue;
      }
      // Any other ASCII byte ends the space. So does a non-ASCII character that is not wide space
      // or is not UTF-8; the caller then reports it.
      if (static_cast<unsigned char>(c) < 0x80) {
        return true;
      }
      std::size_t len;
      char32_t wide = peek_char(len);
      if (len == 0 || !is_wide_space(wide)) {
        return true;
      }
      pos_ += len;
    }
    return true;
  }

  bool skip_comment() {
    std::size_t slash = pos_;
    if (slash + 1 >= text_.size()) {
      return fail_eof(EOF_COMMENT);
    }
    char kind = text_[slash + 1];
    if (kind != '/' && kind != '*') {
      // pos_ moves onto the byte after the slash so the error points at that byte.
      pos_ = slash + 1;
      return fail_unexpected(EXPECTED_COMMENT);
    }
    pos_ = slash + 2;
    while (!at_end()) {
      auto b = static_cast<unsigned char>(byte());
      if (b < 0x80) {
        if (kind == '/' && (b == '\n' || b == '\r')) {
          return true;
        }
        if (kind == '*' && b == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
          pos_ += 2;
          return true;
        }
        ++pos_;
        continue;
      }
      std::size_t len;
      char32_t c = peek_char(len);
      if (len == 0) {
        return fail_at(INVALID_BYTES, pos_);
      }
      // LS and PS end a line comment just as LF and CR do.
      if (kind == '/' && (c == 0x2028 || c == 0x2029)) {
        return true;
      }
      pos_ += len;
    }
    // A line comment may run to the end of the text; an open block comment may not.
    return kind == '/' ? true : fail_eof(EOF_COMMENT);
  }

  // max_depth 0 means no limit. With max_depth 2, "[[[" fails at the third '['.
  bool open_container(bool is_object) {
    if (options_.max_depth != 0 && frames_.size() >= options_.max_depth) {
      return fail_at("nesting too deep", pos_, Json5Error::Kind::TooDeep);
    }
    ++pos_;
    // The frame records the stack heights before any of the container's contents are pushed.
    frames_.push_back({is_object, values_.size(), keys_.size()});
    return true;
  }

  // Everything pushed since the frame opened becomes the array, which then takes their place on
  // the stack.
  void close_array() {
    Frame f = frames_.back();
    frames_.pop_back();
    JsonValue array = detail::ValueBuilder::array(values_.data() + f.value_start,
                                                  values_.size() - f.value_start, nullptr);
    values_.resize(f.value_start);
    values_.push_back(std::move(array));
  }

  // Keys and values are pushed in pairs, so the i-th key after key_start belongs to the i-th value
  // after value_start.
  void close_object() {
    Frame f = frames_.back();
    frames_.pop_back();
    std::size_t n = values_.size() - f.value_start;
    JsonObject members;
    members.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      members.insert(std::move(keys_[f.key_start + i]), std::move(values_[f.value_start + i]));
    }
    values_.resize(f.value_start);
    keys_.resize(f.key_start);
    values_.push_back(JsonValue::object(std::move(members)));
  }

  // Whether the character at pos_ could begin an object key.
  bool at_key_start() const {
    char c = byte();
    if (c == '"' || c == '\'' || c == '\\') {
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      return is_identifier_start(static_cast<char32_t>(c));
    }
    std::size_t len;
    char32_t wide = peek_char(len);
    return len != 0 && is_identifier_start(wide);
  }

  // Whether the character at pos_ would continue an identifier (a backslash could, through
  // an escape): literals and numbers must not run into one.
  bool at_identifier_part() const {
    if (at_end()) {
      return false;
    }
    char c = byte();
    if (static_cast<unsigned char>(c) < 0x80) {
      return c == '\\' || is_identifier_part(static_cast<char32_t>(c));
    }
    std::size_t len;
    char32_t wide = peek_char(len);
    return len != 0 && is_identifier_part(wide);
  }

  // Whether the character at pos_ could begin a value.
  bool at_value_start() const {
    char c = byte();
    return c == '[' || c == '{' || c == '"' || c == '\'' || c == '+' || c == '-' || c == '.' ||
           is_digit(c) || c == 't' || c == 'f' || c == 'n' || c == 'I' || c == 'N';
  }

  // The outer loop expects a value. The inner loop runs once a value is complete and either
  // returns at top level or breaks back out to read the next element.
  bool read_value() {
    for (;;) {
      // A value is expected.
      if (!skip_space()) {
        return false;
      }
      if (at_end()) {
        // At top level or after an object key, an EOF is a missing value; inside an array it is an
        // unfinished array.
        return fail_eof(frames_.empty() || frames_.back().is_object ? EOF_VALUE : EOF_ARRAY);
      }
      char c = byte();
      if (c == '[') {
        if (!open_container(false) || !skip_space()) {
          return false;
        }
        if (at_end()) {
          return fail_eof(EOF_ARRAY);
        }
        // For a non-empty array the frame stays open and the loop goes round to read the first
        // element.
        if (byte() != ']') {
          continue;
        }
        ++pos_;
        close_array();
      } else if (c == '{') {
        if (!open_container(true) || !skip_space()) {
          return false;
        }
        if (at_end()) {
          return fail_eof(EOF_OBJECT);
        }
        // A non-empty object reads its first key and colon before going round for the value.
        if (byte() != '}') {
          if (!read_key_and_colon()) {
            return false;
          }
          continue;
        }
        ++pos_;
        close_object();
      } else if (!read_scalar()) {
        return false;
      }

      // A value is complete: close containers or move on to the next element.
      for (;;) {
        if (frames_.empty()) {
          return true;
        }
        bool is_object = frames_.back().is_object;
        const char* eof = is_object ? EOF_OBJECT : EOF_ARRAY;
        char closer = is_object ? '}' : ']';
        if (!skip_space()) {
          return false;
        }
        if (at_end()) {
          return fail_eof(eof);
        }
        c = byte();
        if (c == ',') {
          ++pos_;
          if (!skip_space()) {
            return false;
          }
          if (at_end()) {
            return fail_eof(eof);
          }
          // A closer right after a comma is a trailing comma, so [1,2,] closes just like [1,2].
          if (byte() == closer) {
            ++pos_;
            is_object ? close_object() : close_array();
            continue;
          }
          if (is_object && !read_key_and_colon()) {
            return false;
          }
          break; // read the next value
        }
        if (c == closer) {
          ++pos_;
          is_object ? close_object() : close_array();
          continue;
        }
        // If the next byte could begin another entry, a comma was missing: [1 2] fails with
        // EXPECTED_COMMA at the 2.
        if (is_object ? at_key_start() : at_value_start()) {
          return fail_at(EXPECTED_COMMA, pos_);
        }
        return fail_unexpected(is_object ? EXPECTED_CLOSING_BRACE : EXPECTED_CLOSING_BRACKET);
      }
    }
  }

  // Expects pos_ on the key's first byte and leaves pos_ just past the colon. The key sits on
  // keys_, paired with the value read next.
  bool read_key_and_colon() {
    char c = byte();
    std::string_view key;
    if (c == '"' || c == '\'') {
      if (!read_string(key)) {
        return false;
      }
    } else if (!at_key_start()) {
      return fail_unexpected(INVALID_KEY);
    } else if (!read_identifier(key)) {
      return false;
    }
    // key may view scratch_, which the next string or identifier overwrites, so it is stored in
    // keys_ before the value is read.
    keys_.emplace_back(key);
    if (!skip_space()) {
      return false;
    }
    if (at_end()) {
      return fail_eof(EOF_OBJECT);
    }
    if (byte() != ':') {
      return fail_unexpected(EXPECTED_COLON);
    }
    ++pos_;
    return true;
  }

  // Four hex digits after "\u" at pos_; `eof` names a text that ends inside them.
  bool read_hex(int count, std::uint32_t& out, const char* eof, std::size_t escape_start) {
    std::uint32_t v = 0;
    for (int k = 0; k < count; ++k) {
      if (at_end()) {
        return fail_eof(eof);
      }
      int h = hex_value(byte());
      if (h < 0) {
        // A bad digit is reported at the escape's backslash, not at the digit itself.
        return fail_at(INVALID_ESCAPE, escape_start);
      }
      v = (v << 4) | static_cast<std::uint32_t>(h);
      ++pos_;
    }
    out = v;
    return true;
  }

  bool read_identifier(std::string_view& out) {
    scratch_.clear();
    std::size_t start = pos_;
    bool first = true;
    while (!at_end()) {
      char c = byte();
      char32_t ch;
      std::size_t escape_start = pos_;
      if (c == '\\') {
        ++pos_;
        if (at_end()) {
          return fail_eof(EOF_IDENTIFIER);
        }
        if (byte() != 'u') {
          return fail_at(EXPECTED_IDENTIFIER, escape_start);
        }
        ++pos_;
        std::uint32_t v;
        if (!read_hex(4, v, EOF_IDENTIFIER, escape_start)) {
          return false;
        }
        ch = v;
        if (!(first ? is_identifier_start(ch) : is_identifier_part(ch))) {
          return fail_at(EXPECTED_IDENTIFIER, escape_start);
        }
        append_utf8(scratch_, ch);
      } else {
        std::size_t len = 1;
        ch = static_cast<unsigned char>(c);
        if (ch >= 0x80) {
          ch = peek_char(len);
          if (len == 0) {
            return fail_at(INVALID_BYTES, pos_);
          }
        }
        if (!(first ? is_identifier_start(ch) : is_identifier_part(ch))) {
          // The first character that cannot continue the identifier ends it without error; the
          // colon check comes afterwards.
          break;
        }
        scratch_.append(text_.substr(pos_, len));
        pos_ += len;
      }
      first = false;
    }
    // Nothing consumed means the very first character could not start an identifier.
    if (pos_ == start) {
      return fail_unexpected(INVALID_KEY);
    }
    out = scratch_;
    return true;
  }

  // Reads a string whose opening quote is at pos_.
  bool read_string(std::string_view& out) {
    char quote = byte();
    ++pos_;
    // run marks the first byte not yet copied. While no escape has been seen, the result is a view
    // straight into the text.
    std::size_t run = pos_;
    bool escaped = false;
    for (;;) {
      // Plain ASCII needs no attention.
      while (!at_end()) {
        auto b = static_cast<unsigned char>(byte());
        if (b == static_cast<unsigned char>(quote) || b == '\\' || b == '\n' || b == '\r' ||
            b >= 0x80) {
          break;
        }
        ++pos_;
      }
      if (at_end()) {
        return fail_eof(EOF_STRING);
      }
      auto b = static_cast<unsigned char>(byte());
      if (b == static_cast<unsigned char>(quote)) {
        // Once an escape has appeared the whole string lives in scratch_, so the last run is
        // appended before the view is taken.
        if (escaped) {
          scratch_.append(text_.substr(run, pos_ - run));
          out = scratch_;
        } else {
          out = text_.substr(run, pos_ - run);
        }
        ++pos_;
        return true;
      }
      // An unescaped CR or LF fails the string, while LS and PS pass through the non-ASCII branch
      // as ordinary content.
      if (b == '\n' || b == '\r') {
        return fail_at(LINE_TERMINATOR_IN_STRING, pos_);
      }
      if (b >= 0x80) {
        std::size_t len = valid_utf8_sequence(text_, pos_);
        if (len == 0) {
          return fail_at(INVALID_BYTES, pos_);
        }
        pos_ += len;
        continue;
      }
      // A backslash.
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(text_.substr(run, pos_ - run));
      if (!read_escape()) {
        return false;
      }
      run = pos_;
    }
  }

  // Appends what a backslash sequence stands for to scratch_ and leaves pos_ just after the
  // sequence.
  bool read_escape() {
    std::size_t escape_start = pos_;
    ++pos_; // the backslash
    if (at_end()) {
      return fail_eof(EOF_ESCAPE);
    }
    char c = byte();
    ++pos_;
    // short_escape_value covers the single-letter escapes it knows; the remaining cases are
    // decided below.
    if (int v = short_escape_value(c); v >= 0) {
      scratch_.push_back(static_cast<char>(v));
      return true;
    }
    switch (c) {
    case 'v':
      scratch_.push_back('\v');
      return true;
    case '0':
      // \0 must not be followed by a digit, so "\01" fails.
      if (!at_end() && is_digit(byte())) {
        return fail_at(INVALID_ESCAPE, escape_start);
      }
      scratch_.push_back('\0');
      return true;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return fail_at(INVALID_ESCAPE, escape_start);
    // A backslash before a line terminator adds nothing, and CR LF counts as one terminator.
    case '\n':
      return true; // a line continuation
    case '\r':
      if (!at_end() && byte() == '\n') {
        ++pos_;
      }
      return true;
    case 'x': {
      std::uint32_t v;
      if (!read_hex(2, v, EOF_ESCAPE, escape_start)) {
        return false;
      }
      // \x takes exactly two digits and encodes the code point as UTF-8, so \xE9 yields two bytes.
      append_utf8(scratch_, v);
      return true;
    }
    case 'u':
      return read_unicode_escape(escape_start);
    default:
      break;
    }
    // Any other ASCII escape stands for itself, e.g. \q yields q.
    if (static_cast<unsigned char>(c) < 0x80) {
      scratch_.push_back(c); // any other character stands for itself
      return true;
    }
    // pos_ already sits one byte past the escaped character's first byte; stepping back lets
    // peek_char read the whole multi-byte character.
    --pos_;
    std::size_t len;
    char32_t wide = peek_char(len);
    if (len == 0) {
      return fail_at(INVALID_BYTES, pos_);
    }
    // An escaped LS or PS acts as a line continuation and adds nothing.
    if (wide != 0x2028 && wide != 0x2029) {
      scratch_.append(text_.substr(pos_, len));
    }
    pos_ += len;
    return true;
  }

  // After "\u": one UTF-16 unit, or a surrogate pair written as two escapes. A lone
  // surrogate cannot be held in UTF-8 text and is refused.
  bool read_unicode_escape(std::size_t escape_start) {
    std::uint32_t first;
    if (!read_hex(4, first, EOF_ESCAPE, escape_start)) {
      return false;
    }
    if (first >= 0xDC00 && first <= 0xDFFF) {
      return fail_at(INVALID_ESCAPE, escape_start);
    }
    if (first < 0xD800 || first > 0xDBFF) {
      append_utf8(scratch_, first);
      return true;
    }
    std::size_t second_start = pos_;
    for (char expected : {'\\', 'u'}) {
      if (at_end()) {
        return fail_eof(EOF_ESCAPE);
      }
      if (byte() != expected) {
        return fail_at(INVALID_ESCAPE, escape_start);
      }
      ++pos_;
    }
    std::uint32_t second;
    if (!read_hex(4, second, EOF_ESCAPE, second_start)) {
      return false;
    }
    if (second < 0xDC00 || second > 0xDFFF) {
      return fail_at(INVALID_ESCAPE, escape_start);
    }
    append_utf8(scratch_, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
    return true;
  }

  // Matches a keyword byte by byte. A wrong byte is reported where it occurs; a word that runs
  // into an identifier character is reported just after the word.
  bool read_word(const char* word, const char* eof, const char* mismatch) {
    for (const char* w = word; *w != '\0'; ++w) {
      if (at_end()) {
        return fail_eof(eof);
      }
      if (byte() != *w) {
        return fail_unexpected(mismatch);
      }
      ++pos_;
    }
    // "trueish" is one identifier, not true followed by something.
    if (at_identifier_part()) {
      return fail_at(mismatch, pos_);
    }
    return true;
  }

  bool read_scalar() {
    char c = byte();
    switch (c) {
    case '"':
    case '\'': {
      std::string_view s;
      if (!read_string(s)) {
        return false;
      }
      values_.push_back(JsonValue::string(s));
      return true;
    }
    case 't':
      if (!read_word("true", EOF_BOOL, EXPECTED_BOOL)) {
        return false;
      }
      values_.push_back(JsonValue::boolean(true));
      return true;
    case 'f':
      if (!read_word("false", EOF_BOOL, EXPECTED_BOOL)) {
        return false;
      }
      values_.push_back(JsonValue::boolean(false));
      return true;
    case 'n':
      if (!read_word("null", EOF_NULL, EXPECTED_NULL)) {
        return false;
      }
      values_.push_back(JsonValue());
      return true;
    default:
      break;
    }
    if (c == '+' || c == '-' || c == '.' || c == 'I' || c == 'N' || is_digit(c)) {
      return read_number();
    }
    return fail_unexpected(EXPECTED_VALUE);
  }

  // Counts the digits starting at offset i without moving pos_.
  std::size_t digits_from(std::size_t i) const {
    std::size_t j = i;
    while (j < text_.size() && is_digit(text_[j])) {
      ++j;
    }
    return j - i;
  }

  // Accepts signs, hex, bare leading or trailing points, Infinity and NaN, and hands
  // JsonValue::number a decimal string in JSON syntax.
  bool read_number() {
    std::size_t start = pos_;
    bool negative = false;
    char c = byte();
    if (c == '+' || c == '-') {
      negative = c == '-';
      ++pos_;
      if (at_end()) {
        return fail_eof(EOF_NUMBER);
      }
      c = byte();
    }
    if (c == 'I' || c == 'N') {
      if (!read_word(c == 'I' ? "Infinity" : "NaN", EOF_NUMBER, EXPECTED_NUMBER)) {
        return false;
      }
      values_.push_back(JsonValue()); // JSON has no infinities and no NaN
      return true;
    }
    // 0x or 0X after an optional sign starts a hexadecimal integer, which takes no point and no
    // exponent.
    if (c == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      pos_ += 2;
      std::size_t digits = pos_;
      while (!at_end() && hex_value(byte()) >= 0) {
        ++pos_;
      }
      if (pos_ == digits) {
        return at_end() ? fail_eof(EOF_NUMBER) : fail_unexpected(EXPECTED_NUMBER);
      }
      if (at_identifier_part()) {
        return fail_at(EXPECTED_NUMBER, pos_);
      }
      std::string_view hex = text_.substr(digits, pos_ - digits);
      // Leading zeros are dropped before the size check, so 0x0000ff counts 2 digits. All zeros
      // leave an empty view.
      hex.remove_prefix(std::min(hex.find_first_not_of('0'), hex.size()));
      if (hex.size() > MAX_HEX_DIGITS) {
        return fail_at(OVERFLOW, start);
      }
      // The sign is put back on the decimal text, so -0x10 gives "-16".
      std::string number = negative ? "-" : "";
      number += hex_to_decimal(hex);
      values_.push_back(JsonValue::number(number));
      return true;
    }

    std::size_t int_start = pos_;
    std::size_t int_len = digits_from(pos_);
    // A zero may only stand alone as the integer part: 0 and 0.5 pass, 01 fails.
    if (int_len > 1 && text_[int_start] == '0') {
      return fail_at(LEADING_ZERO, int_start);
    }
    pos_ += int_len;
    std::size_t frac_start = pos_;
    std::size_t frac_len = 0;
    bool has_point = !at_end() && byte() == '.';
    if (has_point) {
      ++pos_;
      frac_start = pos_;
      frac_len = digits_from(pos_);
      pos_ += frac_len;
    }
    // A point needs digits on at least one side: "." and "-." fail, while ".5" and "5." pass.
    if (int_len == 0 && frac_len == 0) {
      return at_end() ? fail_eof(EOF_NUMBER) : fail_unexpected(EXPECTED_NUMBER);
    }
    std::size_t exp_start = pos_;
    if (!at_end() && (byte() == 'e' || byte() == 'E')) {
      ++pos_;
      if (!at_end() && (byte() == '+' || byte() == '-')) {
        ++pos_;
      }
      std::size_t exp_digits = digits_from(pos_);
      if (exp_digits == 0) {
        return at_end() ? fail_eof(EOF_NUMBER) : fail_unexpected(EXPECTED_NUMBER);
      }
      pos_ += exp_digits;
    }
    std::size_t end = pos_;
    if (at_identifier_part()) {
      return fail_at(EXPECTED_NUMBER, pos_);
    }
    // Input that is already valid JSON passes through unchanged: no plus sign, an integer part,
    // and no bare trailing point.
    bool plain = text_[start] != '+' && int_len > 0 && (!has_point || frac_len > 0);
    if (plain) {
      values_.push_back(JsonValue::number(text_.substr(start, end - start)));
      return true;
    }
    // Rewrite as JSON: no plus sign, digits on both sides of a decimal point.
    std::string number = negative ? "-" : "";
    // For example, "+.5e3" becomes "0.5e3" and "5." becomes "5".
    if (int_len == 0) {
      number += '0';
    } else {
      number += text_.substr(int_start, int_len);
    }
    if (frac_len > 0) {
      number += '.';
      number += text_.substr(frac_start, frac_len);
    }
    number += text_.substr(exp_start, end - exp_start);
    values_.push_back(JsonValue::number(number));
    return true;
  }

  std::string_view text_;
  Json5Options options_;
  std::size_t pos_ = 0;
  std::vector<JsonValue> values_;
  std::vector<JsonText> keys_;
  std::vector<Frame> frames_;
  // Backs identifiers and escaped strings; a view handed out from it lasts only until the next
  // string or identifier is read.
  std::string scratch_;
  Json5Error error_;
};

// Line and column (from 0) of a byte offset, lines ending at LF, CR, CR LF, LS and PS.
void place(std::string_view text, Json5Error& error) {
  // EOF errors carry offset text.size(); the clamp keeps the walk inside the text.
  std::size_t end = std::min(error.offset, text.size());
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::size_t i = 0;
  while (i < end) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
      column = 0;
      ++i;
    } else if (b == '\r') {
      ++line;
      column = 0;
      ++i;
      // CR LF counts as a single line break.
      if (i < end && text[i] == '\n') {
        ++i;
      }
    } else if (b < 0x80) {
      ++column;
      ++i;
    } else {
      // Columns count characters, not bytes, so a two-byte é adds one.
      char32_t c = decode_utf8(text, i);
      if (c == 0x2028 || c == 0x2029) {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
  }
  error.line = line;
  error.column = column;
}

} // namespace

// line and column are stored from 0 and printed from 1.
std::string Json5Error::to_string() const {
  return reason + " at line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
}

// The line and column are computed only on failure, by a second walk over the text up to the error
// offset.
std::expected<JsonValue, Json5Error> read_json5(std::string_view text, Json5Options options) {
  Json5Reader reader(text, options);
  if (!reader.read_document()) {
    Json5Error error = reader.error();
    place(text, error);
    return std::unexpected(std::move(error));
  }
  return reader.take_value();
}

// Works as the inverse of place: turns a 0-based line and column into a byte offset. Returns
// text.size() when the line does not exist or the column passes the end of its line.
std::size_t json5_offset(std::string_view text, std::uint64_t line, std::uint64_t column) {
  std::size_t i = 0;
  // Find the start of the line.
  for (std::uint64_t l = 0; l < line;) {
    if (i >= text.size()) {
      return text.size();
    }
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++i;
      ++l;
    } else if (b == '\r') {
      ++i;
      if (i < text.size() && text[i] == '\n') {
        ++i;
      }
      ++l;
    } else if (b < 0x80) {
      ++i;
    } else {
      char32_t c = decode_utf8(text, i);
      if (c == 0x2028 || c == 0x2029) {
        ++l;
      }
    }
  }
  // Walk `column` characters within it.
  for (std::uint64_t c = 0; c < column; ++c) {
    if (i >= text.size()) {
      return text.size();
    }
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n' || b == '\r') {
      return text.size(); // past the end of its line
    }
    // decode_utf8 moves next, so i advances only after the character is known not to end the line.
    std::size_t next = i;
    char32_t ch = decode_utf8(text, next);
    if (ch == 0x2028 || ch == 0x2029) {
      return text.size();
    }
    i = next;
  }
  return i;
}

} // namespace qn_json
