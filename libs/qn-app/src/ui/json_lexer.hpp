#pragma once
// The JSON colouring of the code editor: a lexer of its own that works line by line, so that
// only the rows in view are lexed in a frame; the state at the start of each row comes from the
// wrap layout, which keeps it for every row. In strict JSON a line feed ends everything (JSON
// strings cannot hold one), so every line starts in Normal. JSON5 texts also have strings in
// single quotes, comments (read before strings: a quote inside a comment opens nothing), and
// strings continued onto the next line by a backslash before the line feed, so a line may
// start inside a string or a block comment.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qn_app::ui::json_lexer {

// Which strings the text has: double-quoted only, or also single-quoted (JSON5).
enum class Dialect : std::uint8_t { Json = 0, Json5 = 1 };

// Inside a string, the quote that closes it follows from the state: InString and Escape are in
// a double-quoted string, InSingle and SingleEscape in a single-quoted one. The comment states
// occur in JSON5 only: Slash after a "/" that may open a comment, LineComment up to the line's
// end, BlockComment up to "*/" (BlockStar right after a "*" in it).
enum class LexState : std::uint8_t {
  Normal = 0,
  InString = 1,
  Escape = 2,
  InSingle = 3,
  SingleEscape = 4,
  Slash = 5,
  LineComment = 6,
  BlockComment = 7,
  BlockStar = 8,
};

enum class TokenKind : std::uint8_t {
  Plain = 0,       // white space and anything that is not JSON
  Punctuation = 1, // { } [ ] , :
  Key = 2,         // a string followed by ":"
  String = 3,
  Number = 4,
  Literal = 5, // true, false, null
};
inline constexpr std::size_t TOKEN_KIND_COUNT = 6;

struct Token {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  TokenKind kind = TokenKind::Plain;
  friend bool operator==(const Token&, const Token&) = default;
};

// The state after reading `bytes` from state `state`; line feeds included (a line continued
// in a JSON5 string or block comment starts the next line inside it).
LexState advance(LexState state, std::string_view bytes, Dialect dialect = Dialect::Json) noexcept;
// The state after one byte.
LexState step(LexState state, unsigned char byte, Dialect dialect = Dialect::Json) noexcept;

// The tokens of `line` (one line, without its line feed) between `begin` and `end`, for a
// lexer that is in `state` at `begin`. Tokens are cut to [begin, end); the rest of the line is
// read only to tell keys from other strings and to finish a word cut by a row start. Comments
// are Plain tokens of their own.
void tokens(std::string_view line, std::size_t begin, std::size_t end, LexState state,
            std::vector<Token>& out, Dialect dialect = Dialect::Json);

// The colours of the token kinds, as 0xAABBGGRR like the GUI framework's colours.
struct CodeTheme {
  std::array<std::uint32_t, TOKEN_KIND_COUNT> colors{};
};
const CodeTheme& dark_code_theme() noexcept;
const CodeTheme& light_code_theme() noexcept;

// A run of bytes drawn in one colour.
struct ColoredRun {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint32_t color = 0;
  friend bool operator==(const ColoredRun&, const ColoredRun&) = default;
};

// The colouring of the code area: the runs of row [begin, end) of `line` (positions within the
// line) in the code theme, one after the other and covering the row; the row's lexer state at
// `begin` comes from the wrap layout.
void json_highlight_layouter(std::string_view line, std::size_t begin, std::size_t end,
                             LexState state, const CodeTheme& theme, std::vector<ColoredRun>& out,
                             Dialect dialect = Dialect::Json);

} // namespace qn_app::ui::json_lexer
