/*
 * Turns JSON text into pretty or compact text, and JSON5 into pretty JSON. Without key sorting,
 * format_json and minify_json first try write_direct, which rewrites the text in one pass. When
 * that returns nothing, they parse the text into a tree and write the tree instead, so invalid
 * input gets its parse error there. Pretty output from a tree is then checked for UTF-8 faults.
 * CoreError holds one payload, chosen by its kind, and its accessors return null for any other
 * kind.
 */
#include "qn_core/format.hpp"

#include <cstring>
#include <optional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "qn_core/direct_write.hpp"
#include "qn_core/order.hpp"
#include "qn_json/json5.hpp"

namespace qn_core {

namespace {

// The minifier's buffer starts with room for this many bytes.
constexpr std::size_t MINIFY_INITIAL_CAPACITY = 128;

// Where the first bad UTF-8 sequence starts, as find_utf8_fault reports it.
struct Utf8Fault {
  std::size_t index = 0;
  // Length of the bad sequence; 0 for a sequence cut off by the end of the text.
  std::size_t length = 0;
};

// Index of the first byte at or after `i` that is not ASCII.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
#ifdef __SSE2__
  // movemask takes the top bit of each of the 16 bytes, and ctz gives the first set one: a mask of
  // 0b1000 returns i + 3.
  while (i + 16 <= s.size()) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    int mask = _mm_movemask_epi8(v);
    if (mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    i += 16;
  }
#endif
  // Handles the last bytes, fewer than 16, and every byte when SSE2 is absent.
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) {
    ++i;
  }
  return i;
}

// The first fault of a text that should be UTF-8: where it starts, and how many bytes form
// the longest prefix of a well-formed sequence there (at least 1), or 0 when the text ends
// inside a sequence that could still have been well formed.
std::optional<Utf8Fault> find_utf8_fault(std::string_view s) {
  std::size_t i = 0;
  for (;;) {
    i = skip_ascii(s, i);
    if (i >= s.size()) {
      return std::nullopt;
    }
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned b0 = at(i);
    std::size_t need;
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    // Lead bytes C0, C1, F5 and up, and stray continuation bytes 80 to BF, all fall to the else
    // branch as faults of length 1.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 3;
      // Only the second byte gets a narrowed range: A0 to BF after E0 rejects overlong forms, and
      // 80 to 9F after ED rejects surrogates. Likewise, 90 to BF after F0 and 80 to 8F after F4
      // keep the value within U+10FFFF.
      lo = b0 == 0xE0 ? 0xA0 : 0x80;
      hi = b0 == 0xED ? 0x9F : 0xBF;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 4;
      lo = b0 == 0xF0 ? 0x90 : 0x80;
      hi = b0 == 0xF4 ? 0x8F : 0xBF;
    } else {
      return Utf8Fault{i, 1};
    }
    for (std::size_t k = 1; k < need; ++k) {
      // For example, E2 82 at the very end reaches k = 2 past the text and reports length 0.
      if (i + k >= s.size()) {
        return Utf8Fault{i, 0};
      }
      unsigned b = at(i + k);
      bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!ok) {
        // k counts the bytes that still formed a valid prefix: E2 41 fails at k = 1 and reports
        // length 1.
        return Utf8Fault{i, k};
      }
    }
    i += need;
  }
}

std::expected<std::string, CoreError> write_compact(const JsonValue& value) {
  std::string out;
  out.reserve(MINIFY_INITIAL_CAPACITY);
  if (auto written = qn_json::write_compact(value, out); !written) {
    return std::unexpected(CoreError::serialize(written.error()));
  }
  return out;
}

ParseError json5_parse_error(std::string_view text, const qn_json::Json5Error& error) {
  using Kind = qn_json::Json5Error::Kind;
  // Depth errors keep their byte offset as given, and the message names one level past the limit.
  if (error.kind == Kind::TooDeep) {
    auto [line, column] = parse::line_column(text, error.offset);
    return ParseError{"嵌套深度 " + std::to_string(parse::PARSE_MAX_DEPTH + 1) + " 超过上限 " +
                          std::to_string(parse::PARSE_MAX_DEPTH),
                      error.offset, line, column, ParseErrorKind::NestingTooDeep};
  }
  std::string message = error.to_string();
  // Other JSON5 errors give a line and column. These become a byte offset, and parse::line_column
  // then derives the line and column reported.
  std::size_t offset = qn_json::json5_offset(text, error.line, error.column);
  auto [line, column] = parse::line_column(text, offset);
  // An error counts as an unexpected end only when its message text contains one of these phrases.
  // Any other error is an unexpected token.
  bool at_end = message.find("EOF") != std::string::npos ||
                message.find("end of input") != std::string::npos ||
                message.find("unexpected end") != std::string::npos ||
                message.find("unterminated") != std::string::npos;
  return ParseError{std::move(message), offset, line, column,
                    at_end ? ParseErrorKind::UnexpectedEnd : ParseErrorKind::UnexpectedToken};
}

} // namespace

IndentStyle indent_style_from_size(std::int64_t indent_size) noexcept {
  if (indent_size == 4) {
    return IndentStyle::FourSpaces;
  }
  // Every size other than 4 or 0, negatives included, gives two spaces.
  return indent_size == 0 ? IndentStyle::Tab : IndentStyle::TwoSpaces;
}

std::string_view indent_unit(IndentStyle indent) noexcept {
  switch (indent) {
  case IndentStyle::FourSpaces:
    return "    ";
  case IndentStyle::Tab:
    return "\t";
  case IndentStyle::TwoSpaces:
    break;
  }
  return "  ";
}

CoreError CoreError::serialize(qn_json::WriteError e) {
  CoreError error(CoreErrorKind::Serialize);
  error.write_ = std::move(e);
  return error;
}

CoreError CoreError::encoding(std::string text) {
  CoreError error(CoreErrorKind::Encoding);
  error.encoding_ = std::move(text);
  return error;
}

const ParseError* CoreError::parse_error() const noexcept {
  // JSON5 errors share the parse_ slot with plain parse errors.
  return kind_ == CoreErrorKind::Parse || kind_ == CoreErrorKind::Json5 ? &parse_ : nullptr;
}

const qn_json::WriteError* CoreError::write_error() const noexcept {
  return kind_ == CoreErrorKind::Serialize ? &write_ : nullptr;
}

const std::string* CoreError::encoding_text() const noexcept {
  return kind_ == CoreErrorKind::Encoding ? &encoding_ : nullptr;
}

std::string CoreError::display() const {
  switch (kind_) {
  case CoreErrorKind::Parse:
    return parse_.display();
  case CoreErrorKind::Json5:
    return "JSON5 解析失败：" + parse_.display();
  case CoreErrorKind::Serialize:
    return "序列化失败：" + write_.to_string();
  case CoreErrorKind::Encoding:
    break;
  }
  return "输出编码失败：" + encoding_;
}

std::expected<std::string, CoreError> to_pretty_text(const JsonValue& value, IndentStyle indent) {
  std::string out;
  if (auto written = qn_json::write_pretty(value, out, indent_unit(indent)); !written) {
    return std::unexpected(CoreError::serialize(written.error()));
  }
  // A successful write still fails when its output holds bad UTF-8. The error reports the start
  // index and either the bad length or an incomplete sequence.
  if (auto fault = find_utf8_fault(out)) {
    if (fault->length == 0) {
      return std::unexpected(CoreError::encoding("incomplete utf-8 byte sequence from index " +
                                                 std::to_string(fault->index)));
    }
    return std::unexpected(
        CoreError::encoding("invalid utf-8 sequence of " + std::to_string(fault->length) +
                            " bytes from index " + std::to_string(fault->index)));
  }
  return out;
}

std::expected<std::string, CoreError> format_json(std::string_view text, bool sort_keys,
                                                  IndentStyle indent) {
  // write_direct returns nothing for any input it won't rewrite. That includes invalid text, a
  // repeated member name, number-like names out of order, too deep nesting and too large output.
  // The full parse below then decides.
  if (!sort_keys) {
    if (auto out = write_direct(text, indent_unit(indent))) {
      return std::move(*out);
    }
  }
  auto value = parse::parse_json(text, false, false);
  if (!value) {
    return std::unexpected(CoreError::parse(std::move(value.error())));
  }
  // Sorting needs the parsed tree, so a sorted request always takes this path.
  if (sort_keys) {
    return to_pretty_text(qn_core::sort_keys(*value), indent);
  }
  return to_pretty_text(*value, indent);
}

std::expected<std::string, CoreError> minify_json(std::string_view text, bool sort_keys) {
  if (!sort_keys) {
    // An empty indent makes write_direct write compact output.
    if (auto out = write_direct(text, {})) {
      return std::move(*out);
    }
  }
  auto value = parse::parse_json(text, false, false);
  if (!value) {
    return std::unexpected(CoreError::parse(std::move(value.error())));
  }
  if (sort_keys) {
    return write_compact(qn_core::sort_keys(*value));
  }
  return write_compact(*value);
}

std::expected<std::string, CoreError> json5_to_json(std::string_view text, IndentStyle indent) {
  if (text.size() > parse::PARSE_MAX_BYTES) {
    return std::unexpected(
        CoreError::json5(ParseError{"输入体积 " + std::to_string(text.size()) + " 字节超过上限 " +
                                        std::to_string(parse::PARSE_MAX_BYTES) + " 字节",
                                    0, 1, 1, ParseErrorKind::TooLarge}));
  }
  auto value = qn_json::read_json5(text, qn_json::Json5Options{parse::PARSE_MAX_DEPTH});
  if (!value) {
    return std::unexpected(CoreError::json5(json5_parse_error(text, value.error())));
  }
  parse::normalize_member_order(*value);
  return to_pretty_text(*value, indent);
}

} // namespace qn_core
