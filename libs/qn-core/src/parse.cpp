#include "qn_core/parse.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "qn_json/unicode.hpp"

namespace qn_core {

std::string_view parse_error_kind_name(ParseErrorKind kind) noexcept {
  switch (kind) {
  case ParseErrorKind::UnexpectedToken:
    return "UnexpectedToken";
  case ParseErrorKind::UnexpectedEnd:
    return "UnexpectedEnd";
  case ParseErrorKind::TrailingComma:
    return "TrailingComma";
  case ParseErrorKind::CommentNotAllowed:
    return "CommentNotAllowed";
  case ParseErrorKind::SingleQuote:
    return "SingleQuote";
  case ParseErrorKind::DuplicateKey:
    return "DuplicateKey";
  case ParseErrorKind::NestingTooDeep:
    return "NestingTooDeep";
  case ParseErrorKind::TooLarge:
    return "TooLarge";
  }
  return "UnexpectedToken";
}

std::string ParseError::display() const {
  std::string out(parse_error_kind_name(kind));
  out += "（第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列，偏移 " +
         std::to_string(offset) + "）：" + message;
  return out;
}

namespace parse {

namespace {

// Walks a text keeping track of whether the current byte lies inside a JSON string.
// Multi-byte characters never contain ASCII bytes, so a byte walk is exact.
struct StringState {
  bool in_string = false;
  bool escaped = false;
  // Feeds one byte that lies in a string or opens one; returns true when the byte belongs
  // to a string (including its quotes).
  bool feed(char c) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      return true;
    }
    if (c == '"') {
      in_string = true;
      return true;
    }
    return false;
  }
};

ParseError make_error(std::string message, std::uint64_t offset, std::string_view text,
                      ParseErrorKind kind) {
  auto [line, column] = line_column(text, offset);
  return ParseError{std::move(message), offset, line, column, kind};
}

// Offset of the bracket that opens level PARSE_MAX_DEPTH + 1, or npos. Only quotes,
// backslashes and brackets matter, so blocks of 16 bytes without them are skipped at once.
std::size_t find_too_deep(std::string_view text) {
  const char* data = text.data();
  const std::size_t n = text.size();
  bool in_string = false;
  std::size_t inert_at = std::string_view::npos; // the byte after a backslash in a string
  std::uint32_t depth = 0;
  auto visit = [&](std::size_t i) -> bool {
    char c = data[i];
    if (i == inert_at) {
      return false;
    }
    if (in_string) {
      if (c == '\\') {
        inert_at = i + 1;
      } else if (c == '"') {
        in_string = false;
      }
      return false;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      return ++depth > PARSE_MAX_DEPTH;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    return false;
  };
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');  // '[' | 0x20
  const __m128i close = _mm_set1_epi8('}'); // ']' | 0x20
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    __m128i folded = _mm_or_si128(v, lower);
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    while (mask != 0) {
      std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (visit(at)) {
        return at;
      }
    }
  }
#endif
  for (; i < n; ++i) {
    if (visit(i)) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string strip_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  StringState state;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (!state.in_string && c == '/' && i + 1 < text.size() &&
        (text[i + 1] == '/' || text[i + 1] == '*')) {
      if (text[i + 1] == '/') {
        std::size_t lf = text.find('\n', i + 2);
        i = lf == std::string_view::npos ? text.size() : lf;
      } else {
        std::size_t close = text.find("*/", i + 2);
        i = close == std::string_view::npos ? text.size() : close + 2;
      }
      continue;
    }
    state.feed(c);
    out.push_back(c);
    ++i;
  }
  return out;
}

// Whether the first character after `from` that is not Unicode white space closes a bracket.
bool closes_after_space(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    std::size_t at = i;
    char32_t c = qn_json::decode_utf8(text, i);
    if (!qn_json::is_unicode_whitespace(c)) {
      return text[at] == ']' || text[at] == '}';
    }
  }
  return false;
}

std::string strip_trailing_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  StringState state;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!state.feed(c) && c == ',' && closes_after_space(text, i + 1)) {
      continue;
    }
    out.push_back(c);
  }
  return out;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Start and last byte of the first comment outside strings; `last` is npos for a comment
// that runs to the end of the text.
struct CommentSpan {
  std::size_t start = std::string_view::npos;
  std::size_t last = std::string_view::npos;
};

CommentSpan first_comment(std::string_view text) {
  StringState state;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    char c = text[i];
    if (state.feed(c) || c != '/') {
      continue;
    }
    if (text[i + 1] == '/') {
      std::size_t lf = text.find('\n', i + 2);
      return {i, lf};
    }
    if (text[i + 1] == '*') {
      std::size_t close = text.find("*/", i + 2);
      return {i, close == std::string_view::npos ? close : close + 1};
    }
  }
  return {};
}

bool inside_first_comment(std::string_view text, std::size_t offset) {
  CommentSpan span = first_comment(text);
  if (span.start == std::string_view::npos || offset < span.start) {
    return false;
  }
  return span.last == std::string_view::npos || offset <= span.last;
}

bool comma_before_closer(std::string_view text, std::size_t offset) {
  std::size_t before = offset;
  while (before > 0 && is_blank(text[before - 1])) {
    --before;
  }
  if (before == 0 || text[before - 1] != ',') {
    return false;
  }
  std::size_t after = offset;
  while (after < text.size() && is_blank(text[after])) {
    ++after;
  }
  return after < text.size() && (text[after] == ']' || text[after] == '}');
}

ParseErrorKind classify_kind(std::string_view text, std::string_view reason, std::size_t offset) {
  if (inside_first_comment(text, offset)) {
    return ParseErrorKind::CommentNotAllowed;
  }
  if (reason.find("trailing comma") != std::string_view::npos) {
    return ParseErrorKind::TrailingComma;
  }
  if (offset < text.size() && comma_before_closer(text, offset)) {
    return ParseErrorKind::TrailingComma;
  }
  if (offset < text.size() && text[offset] == '\'') {
    return ParseErrorKind::SingleQuote;
  }
  if (reason.find("EOF while parsing") != std::string_view::npos) {
    return ParseErrorKind::UnexpectedEnd;
  }
  return ParseErrorKind::UnexpectedToken;
}

// Raw offset from the reader's line and column, as the reader counts them.
std::uint64_t raw_offset(std::string_view text, std::uint64_t line, std::uint64_t column) {
  std::uint64_t base = 0;
  if (line >= 2 && !text.empty()) {
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < text.size() && seen < line - 1; ++i) {
      if (text[i] == '\n') {
        ++seen;
        base = i + 1;
      }
    }
  }
  std::uint64_t sum = base + column;
  if (sum < base) {
    sum = std::numeric_limits<std::uint64_t>::max();
  }
  return std::min<std::uint64_t>(sum, text.size());
}

// When a string is open at the offset, the position of its opening quote.
std::size_t open_string_start(std::string_view text, std::size_t offset) {
  bool in_string = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      start = i;
    }
  }
  return in_string ? start : offset;
}

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

} // namespace

std::pair<std::uint32_t, std::uint32_t> line_column(std::string_view text, std::uint64_t offset) {
  std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(offset, text.size()));
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::size_t i = 0;
  while (i < end) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      column = 1;
      ++i;
    } else if (c == '\r') {
      ++line;
      column = 1;
      ++i;
      if (i < text.size() && text[i] == '\n') {
        ++i;
      }
    } else if (static_cast<unsigned char>(c) < 0x80) {
      ++column;
      ++i;
    } else {
      column += qn_json::utf16_units(qn_json::decode_utf8(text, i));
    }
  }
  return {line, column};
}

ParseError classify_error(std::string_view text, const qn_json::ReadError& failure) {
  const std::string& reason = failure.reason;
  std::string message = failure.line == 0 ? reason : failure.to_string();

  std::uint64_t offset = failure.line >= 2 ? raw_offset(text, failure.line, failure.column)
                                           : std::min<std::uint64_t>(failure.column, text.size());
  if (!contains(reason, "EOF while parsing")) {
    if (offset < 2) {
      offset = 0;
    } else {
      --offset;
      while (offset > 0 &&
             qn_json::is_continuation_byte(static_cast<unsigned char>(text[offset]))) {
        --offset;
      }
    }
  }
  if (contains(reason, "EOF while parsing a string") || contains(reason, "invalid escape") ||
      contains(reason, "invalid unicode") || contains(reason, "hex escape")) {
    offset = open_string_start(text, static_cast<std::size_t>(offset));
  }
  ParseErrorKind kind = classify_kind(text, reason, static_cast<std::size_t>(offset));
  return make_error(std::move(message), offset, text, kind);
}

std::expected<JsonValue, ParseError> parse_json(std::string_view text, bool allow_trailing_commas,
                                                bool allow_comments) {
  if (text.size() > PARSE_MAX_BYTES) {
    return std::unexpected(ParseError{"输入体积 " + std::to_string(text.size()) + " 字节超过上限 " +
                                          std::to_string(PARSE_MAX_BYTES) + " 字节",
                                      0, 1, 1, ParseErrorKind::TooLarge});
  }
  // The depth pre-scan decides about nesting before any other error. For a text that reads
  // without a relaxation pass, a successful read of at most PARSE_MAX_DEPTH levels shows the
  // scan would find nothing (in valid JSON the bracket depth is the nesting depth), so the scan
  // runs only when the read fails or goes too deep.
  auto too_deep = [&]() -> std::optional<ParseError> {
    std::size_t at = find_too_deep(text);
    if (at == std::string_view::npos) {
      return std::nullopt;
    }
    return make_error("嵌套深度 " + std::to_string(PARSE_MAX_DEPTH + 1) + " 超过上限 " +
                          std::to_string(PARSE_MAX_DEPTH),
                      at, text, ParseErrorKind::NestingTooDeep);
  };
  const bool relaxed = allow_comments || allow_trailing_commas;
  if (relaxed) {
    if (auto e = too_deep()) {
      return std::unexpected(*e);
    }
  }

  std::string stripped;
  std::string_view read_text = text;
  if (allow_comments) {
    stripped = strip_comments(text);
    read_text = stripped;
  }
  if (allow_trailing_commas) {
    stripped = strip_trailing_commas(read_text);
    read_text = stripped;
  }

  auto fail = [&](const qn_json::ReadError& failure) -> std::unexpected<ParseError> {
    if (!relaxed) {
      if (auto e = too_deep()) {
        return std::unexpected(*e);
      }
    }
    return std::unexpected(classify_error(read_text, failure));
  };
  // Without the passes the pre-scan has not run yet: cap the read's nesting so a deep text
  // costs no more memory than the scan would allow.
  auto prefix = qn_json::read_prefix(read_text, {.max_depth = relaxed ? 0 : PARSE_MAX_DEPTH});
  if (!prefix) {
    return fail(prefix.error());
  }
  for (std::size_t i = prefix->end; i < read_text.size(); ++i) {
    char c = read_text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      return fail(qn_json::make_read_error(read_text, "trailing characters", i + 1));
    }
  }
  JsonValue value = std::move(prefix->value);
  if (prefix->order_may_change) {
    normalize_member_order(value);
  }
  return value;
}

} // namespace parse

} // namespace qn_core
