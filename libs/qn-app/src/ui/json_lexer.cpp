#include "ui/json_lexer.hpp"

#include <algorithm>

namespace qn_app::ui::json_lexer {
namespace {

// How far past a row the lexer looks for the end of a string and the ":" of a key.
constexpr std::size_t KEY_LOOKAHEAD = 4096;
// How far back before a row start a cut word is followed.
constexpr std::size_t WORD_LOOKBACK = 64;

constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (std::uint32_t(b) << 16) | (std::uint32_t(g) << 8) | r;
}

bool is_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-' || c == '_';
}

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

bool in_single_quotes(LexState state) {
  return state == LexState::InSingle || state == LexState::SingleEscape;
}

bool after_backslash(LexState state) {
  return state == LexState::Escape || state == LexState::SingleEscape;
}

// The state a quote opens, or Normal for a byte that opens no string in the dialect.
LexState opened_by(unsigned char byte, Dialect dialect) {
  if (byte == '"') {
    return LexState::InString;
  }
  return byte == '\'' && dialect == Dialect::Json5 ? LexState::InSingle : LexState::Normal;
}

// End of the string whose body starts at `i` in state `state` (inside a string): the position
// after its closing quote, or the line's end; `closed` tells which. Only the quote that opened
// it closes it: the other kind is content.
std::size_t string_end(std::string_view line, std::size_t i, LexState state, bool& closed) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const unsigned char quote = in_single_quotes(state) ? '\'' : '"';
  bool escaped = after_backslash(state);
  for (; i < line.size(); ++i) {
    if (escaped) {
      escaped = false;
    } else if (p[i] == '\\') {
      escaped = true;
    } else if (p[i] == quote) {
      closed = true;
      return i + 1;
    }
  }
  closed = false;
  return line.size();
}

// End of the block comment whose body starts at `i`: the position after its "*/", or the
// line's end. `after_star`: the byte before `i` was a "*" of the body.
std::size_t block_comment_end(std::string_view line, std::size_t i, bool after_star) {
  if (after_star && i < line.size() && line[i] == '/') {
    return i + 1;
  }
  const std::size_t close = line.find("*/", i);
  return close == std::string_view::npos ? line.size() : close + 2;
}

// The state a line starts in after a line feed read in `state`.
LexState after_line_feed(LexState state, Dialect dialect) {
  if (dialect == Dialect::Json) {
    return LexState::Normal;
  }
  switch (state) {
  case LexState::Escape: // a backslash before the line feed continues the string
    return LexState::InString;
  case LexState::SingleEscape:
    return LexState::InSingle;
  case LexState::BlockComment:
  case LexState::BlockStar:
    return LexState::BlockComment;
  default:
    return LexState::Normal;
  }
}

// Whether a ":" follows position `i` after white space.
bool colon_follows(std::string_view line, std::size_t i) {
  while (i < line.size() && is_space(static_cast<unsigned char>(line[i]))) {
    ++i;
  }
  return i < line.size() && line[i] == ':';
}

TokenKind word_kind(std::string_view word) {
  if (word == "true" || word == "false" || word == "null") {
    return TokenKind::Literal;
  }
  const unsigned char c = static_cast<unsigned char>(word.front());
  if (c == '-' || (c >= '0' && c <= '9')) {
    return TokenKind::Number;
  }
  return TokenKind::Plain;
}

void emit(std::vector<Token>& out, std::size_t b, std::size_t e, std::size_t lo, std::size_t hi,
          TokenKind kind) {
  b = std::max(b, lo);
  e = std::min(e, hi);
  if (b >= e) {
    return;
  }
  if (!out.empty() && out.back().kind == kind && out.back().end == b) {
    out.back().end = e;
    return;
  }
  out.push_back(Token{b, e, kind});
}

} // namespace

LexState step(LexState state, unsigned char byte, Dialect dialect) noexcept {
  if (byte == '\n') {
    return after_line_feed(state, dialect);
  }
  const bool json5 = dialect == Dialect::Json5;
  switch (state) {
  case LexState::Normal:
    return byte == '/' && json5 ? LexState::Slash : opened_by(byte, dialect);
  case LexState::Slash:
    if (byte == '/') {
      return LexState::LineComment;
    }
    if (byte == '*') {
      return LexState::BlockComment;
    }
    return step(LexState::Normal, byte, dialect);
  case LexState::LineComment:
    return LexState::LineComment;
  case LexState::BlockComment:
    return byte == '*' ? LexState::BlockStar : LexState::BlockComment;
  case LexState::BlockStar:
    if (byte == '/') {
      return LexState::Normal;
    }
    return byte == '*' ? LexState::BlockStar : LexState::BlockComment;
  case LexState::InString:
    if (byte == '\\') {
      return LexState::Escape;
    }
    return byte == '"' ? LexState::Normal : LexState::InString;
  case LexState::InSingle:
    if (byte == '\\') {
      return LexState::SingleEscape;
    }
    return byte == '\'' ? LexState::Normal : LexState::InSingle;
  case LexState::SingleEscape:
    // A backslash before CR LF continues the string as one before LF does.
    return byte == '\r' && json5 ? LexState::SingleEscape : LexState::InSingle;
  case LexState::Escape:
    return byte == '\r' && json5 ? LexState::Escape : LexState::InString;
  }
  return LexState::Normal;
}

LexState advance(LexState state, std::string_view bytes, Dialect dialect) noexcept {
  for (unsigned char c : bytes) {
    state = step(state, c, dialect);
  }
  return state;
}

void tokens(std::string_view line, std::size_t begin, std::size_t end, LexState state,
            std::vector<Token>& out, Dialect dialect) {
  end = std::min(end, line.size());
  if (begin >= end) {
    return;
  }
  // The look-ahead stays bounded so that a row of a very long line costs little.
  const std::size_t limit = std::min(line.size(), end + KEY_LOOKAHEAD);
  const std::string_view view = line.substr(0, limit);
  const auto* p = reinterpret_cast<const unsigned char*>(view.data());
  std::size_t i = begin;
  switch (state) {
  case LexState::Normal: {
    // A word cut by the row start is read from its beginning.
    std::size_t back = 0;
    while (i > 0 && back < WORD_LOOKBACK && is_word_byte(p[i - 1])) {
      --i;
      ++back;
    }
    break;
  }
  case LexState::InString:
  case LexState::Escape:
  case LexState::InSingle:
  case LexState::SingleEscape: {
    bool closed = false;
    const std::size_t e = string_end(view, i, state, closed);
    emit(out, i, e, begin, end,
         closed && colon_follows(view, e) ? TokenKind::Key : TokenKind::String);
    i = e;
    break;
  }
  case LexState::LineComment:
    emit(out, i, end, begin, end, TokenKind::Plain);
    return;
  case LexState::BlockComment:
  case LexState::BlockStar: {
    const std::size_t e = block_comment_end(view, i, state == LexState::BlockStar);
    emit(out, i, e, begin, end, TokenKind::Plain);
    i = e;
    break;
  }
  case LexState::Slash: // the row starts right after a "/"
    if (p[i] == '/') {
      emit(out, i, end, begin, end, TokenKind::Plain);
      return;
    }
    if (p[i] == '*') {
      const std::size_t e = block_comment_end(view, i + 1, false);
      emit(out, i, e, begin, end, TokenKind::Plain);
      i = e;
    }
    break;
  }
  const bool json5 = dialect == Dialect::Json5;
  while (i < end) {
    const unsigned char c = p[i];
    // Comments first: a quote inside one opens no string.
    if (json5 && c == '/' && i + 1 < view.size() && (p[i + 1] == '/' || p[i + 1] == '*')) {
      const std::size_t e =
          p[i + 1] == '/' ? view.size() : block_comment_end(view, i + 2, false);
      emit(out, i, e, begin, end, TokenKind::Plain);
      i = e;
    } else if (const LexState opened = opened_by(c, dialect); opened != LexState::Normal) {
      bool closed = false;
      const std::size_t e = string_end(view, i + 1, opened, closed);
      emit(out, i, e, begin, end,
           closed && colon_follows(view, e) ? TokenKind::Key : TokenKind::String);
      i = e;
    } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':') {
      emit(out, i, i + 1, begin, end, TokenKind::Punctuation);
      ++i;
    } else if (is_word_byte(c)) {
      std::size_t e = i;
      while (e < view.size() && is_word_byte(p[e])) {
        ++e;
      }
      emit(out, i, e, begin, end, word_kind(view.substr(i, e - i)));
      i = e;
    } else {
      std::size_t e = i + 1;
      while (e < end && !is_word_byte(p[e]) && opened_by(p[e], dialect) == LexState::Normal &&
             p[e] != '{' && p[e] != '}' && p[e] != '[' && p[e] != ']' && p[e] != ',' &&
             p[e] != ':' && !(json5 && p[e] == '/')) {
        ++e;
      }
      emit(out, i, e, begin, end, TokenKind::Plain);
      i = e;
    }
  }
}

void json_highlight_layouter(std::string_view line, std::size_t begin, std::size_t end,
                             LexState state, const CodeTheme& theme, std::vector<ColoredRun>& out,
                             Dialect dialect) {
  out.clear();
  end = std::min(end, line.size());
  std::vector<Token> found;
  tokens(line, begin, end, state, found, dialect);
  const std::uint32_t plain = theme.colors[static_cast<std::size_t>(TokenKind::Plain)];
  std::uint64_t at = begin;
  auto add = [&](std::uint64_t b, std::uint64_t e, std::uint32_t color) {
    if (!out.empty() && out.back().color == color && out.back().end == b) {
      out.back().end = e;
    } else {
      out.push_back(ColoredRun{b, e, color});
    }
  };
  for (const Token& t : found) {
    if (t.begin > at) {
      add(at, t.begin, plain);
    }
    add(t.begin, t.end, theme.colors[static_cast<std::size_t>(t.kind)]);
    at = t.end;
  }
  if (at < end) {
    add(at, end, plain);
  }
}

const CodeTheme& dark_code_theme() noexcept {
  static constexpr CodeTheme theme{{
      rgb(212, 212, 212), // plain
      rgb(200, 200, 200), // punctuation
      rgb(156, 220, 254), // key
      rgb(206, 145, 120), // string
      rgb(181, 206, 168), // number
      rgb(86, 156, 214),  // literal
  }};
  return theme;
}

const CodeTheme& light_code_theme() noexcept {
  static constexpr CodeTheme theme{{
      rgb(31, 35, 41),  // plain
      rgb(60, 64, 72),  // punctuation
      rgb(4, 81, 165),  // key
      rgb(163, 21, 21), // string
      rgb(9, 134, 88),  // number
      rgb(0, 0, 255),   // literal
  }};
  return theme;
}

} // namespace qn_app::ui::json_lexer
