/*
 * Decodes a quoted query string literal into UTF-8 text. LiteralReader walks the text through a
 * reference to the caller's position, copying plain characters and translating JSON escapes. It
 * reports any error by throwing the private Failure. read_string_literal catches that and returns
 * a LiteralError with the reason and an offset into the text. Because the position is shared by
 * reference, it ends just past the closing quote on success, and wherever reading stopped on
 * failure.
 */
#include "string_literal.hpp"

#include "qn_json/unicode.hpp"

#include <utility>

namespace qn_jsonpath::detail {

namespace {

// Thrown inside the reader only; `read_string_literal` turns it into a LiteralError.
struct Failure {
  std::string reason;
  std::size_t offset;
};

class LiteralReader {
public:
  LiteralReader(std::string_view text, std::size_t& pos) : s_(text), pos_(pos) {}

  // Expects s_[pos_] to be the opening ' or ". That same character closes the literal and is the
  // only quote that may be escaped; the other kind appears unescaped. Unterminated-string errors
  // report the opening quote's offset, and escape errors report the backslash.
  std::string read() {
    char quote = s_[pos_];
    std::size_t begin = pos_;
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) {
        fail("unterminated string", begin);
      }
      char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control characters must be escaped in strings", pos_);
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      std::size_t escape = pos_;
      ++pos_;
      if (pos_ >= s_.size()) {
        fail("unterminated string", begin);
      }
      char e = s_[pos_++];
      switch (e) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '/':
      case '\\':
        out += e;
        break;
      case '"':
      case '\'':
        if (e != quote) {
          fail(std::string("invalid escape sequence '\\") + e + "'", escape);
        }
        out += e;
        break;
      case 'u': {
        char32_t c1 = parse_hex4(escape);
        if (c1 >= 0xDC00 && c1 <= 0xDFFF) {
          fail("unpaired surrogate in \\u escape", escape);
        }
        if (c1 >= 0xD800 && c1 <= 0xDBFF) {
          std::size_t low = pos_;
          if (!(pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u')) {
            fail("unpaired surrogate in \\u escape", escape);
          }
          pos_ += 2;
          char32_t c2 = parse_hex4(low);
          if (c2 < 0xDC00 || c2 > 0xDFFF) {
            fail("unpaired surrogate in \\u escape", escape);
          }
          c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
        }
        qn_json::append_utf8(out, c1);
        break;
      }
      default:
        fail("invalid escape sequence", escape);
      }
    }
  }

private:
  // Consumes exactly four hex digits, most significant first. It fails at the first non-hex
  // character or at the end of the text, reporting the offset of the escape's backslash.
  char32_t parse_hex4(std::size_t escape) {
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      int h = pos_ < s_.size() ? qn_json::hex_value(s_[pos_]) : -1;
      if (h < 0) {
        fail("expected four hexadecimal digits after \\u", escape);
      }
      value = value * 16 + static_cast<char32_t>(h);
      ++pos_;
    }
    return value;
  }

  [[noreturn]] void fail(std::string reason, std::size_t offset) {
    throw Failure{std::move(reason), offset};
  }

  std::string_view s_;
  std::size_t& pos_;
};

} // namespace

std::expected<std::string, LiteralError> read_string_literal(std::string_view text,
                                                             std::size_t& pos) {
  try {
    return LiteralReader(text, pos).read();
  } catch (const Failure& failure) {
    return std::unexpected(LiteralError{failure.reason, failure.offset});
  }
}

} // namespace qn_jsonpath::detail
