// The editor's logic apart from drawing: sizes, line starts, the JSON lexer and soft wrap. The
// edit model and find and replace are in editor_edits_test.cpp.

#include "ui/byte_size.hpp"
#include "ui/json_lexer.hpp"
#include "ui/line_index.hpp"
#include "ui/text_edit.hpp"
#include "ui/wrap_layout.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using qn_app::LineIndex;
using qn_app::ui::GlyphAdvances;
using qn_app::ui::WrapLayout;
namespace te = qn_app::ui::text_edit;
namespace lx = qn_app::ui::json_lexer;

// --- format_byte_size ---------------------------------------------------------------------

TEST(FormatByteSize, UnitsAndRounding) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00 B"},
      {1023, "1023.00 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1'048'575, "1024.00 KB"},
      {1'048'576, "1.00 MB"},
      {5'368'709'120, "5120.00 MB"},
      {-2048, "-2.00 KB"},
      {73'400'320, "70.00 MB"},
      {INT64_MIN, "-8796093022208.00 MB"},
  };
  for (const auto& [n, text] : cases) {
    EXPECT_EQ(qn_app::ui::format_byte_size(n), text) << n;
  }
}

// --- LineIndex ----------------------------------------------------------------------------

TEST(LineIndex, StartsFollowLineFeedsOnly) {
  const std::pair<std::string, std::vector<std::uint64_t>> cases[] = {
      {"", {0}},          {"a\nb", {0, 2}},    {"a\nb\n", {0, 2, 4}},
      {"a\r\nb", {0, 3}}, {"\n\n", {0, 1, 2}}, {"a\rb", {0}},
  };
  for (const auto& [text, starts] : cases) {
    LineIndex index;
    EXPECT_EQ(index.starts(text), starts) << text;
    EXPECT_EQ(index.text_len(), text.size());
  }
}

TEST(LineIndex, NoticesAnotherTextOfTheSameLength) {
  // Short texts are hashed whole; a long one is noticed by its version (or by its samples).
  LineIndex index;
  EXPECT_EQ(index.starts("ab\ncd").size(), 2u);
  EXPECT_EQ(index.starts("a\nb\nc").size(), 3u);

  std::string big(3 << 20, 'x');
  big[100] = '\n';
  EXPECT_EQ(index.starts(big, 1).size(), 2u);
  std::string other = big;
  other[100] = 'x';
  other[200'000] = '\n';
  EXPECT_EQ(index.starts(other, 2), (std::vector<std::uint64_t>{0, 200'001}));
  // The same version and text: the kept starts.
  const auto* kept = &index.starts(other, 2);
  EXPECT_EQ(kept, &index.starts(other, 2));
}

TEST(LineIndex, EditsKeepTheStartsOfTheNewText) {
  std::mt19937 rng(5);
  std::string text = "{\n  \"a\": 1,\n  \"b\": [\n    2\n  ]\n}\n";
  LineIndex index;
  index.starts(text);
  const std::string pieces[] = {"", "x", "\n", "ab\ncd\n", "\r\n", "中\n文"};
  for (int round = 0; round < 300; ++round) {
    const std::uint64_t pos = rng() % (text.size() + 1);
    const std::uint64_t removed = std::min<std::uint64_t>(rng() % 6, text.size() - pos);
    const std::string& inserted = pieces[rng() % std::size(pieces)];
    text.replace(pos, removed, inserted);
    index.apply_edit(text, pos, removed, inserted.size(), std::nullopt);
    LineIndex fresh;
    ASSERT_EQ(index.starts(text), fresh.starts(text)) << "round " << round;
  }
}

TEST(LineIndex, LineSpansLongestLineAndColumns) {
  LineIndex index;
  const std::string text = "ab\r\n中文字\n\nxyz";
  index.starts(text);
  EXPECT_EQ(index.line_span(text, 0), (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
  EXPECT_EQ(index.line_span(text, 1), (std::pair<std::uint64_t, std::uint64_t>{4, 13}));
  EXPECT_EQ(index.line_span(text, 2), (std::pair<std::uint64_t, std::uint64_t>{14, 14}));
  EXPECT_EQ(index.line_of(0), 0u);
  EXPECT_EQ(index.line_of(4), 1u);
  EXPECT_EQ(index.line_of(15), 3u);
  EXPECT_EQ(index.max_line_chars(text), 3u);
  EXPECT_EQ(index.column_offset(text, 1, 2), 10u);
  EXPECT_EQ(index.column_offset(text, 1, 99), 13u);

  // A long line of mixed widths: the column table gives the same offsets as counting.
  std::string long_line;
  for (int i = 0; i < 5000; ++i) {
    long_line += (i % 3 == 0) ? "中" : "a";
  }
  LineIndex long_index;
  long_index.starts(long_line);
  for (std::uint64_t column : {0ull, 1ull, 4095ull, 4096ull, 4097ull, 4999ull, 5000ull, 7000ull}) {
    std::size_t offset = 0;
    for (std::uint64_t c = 0; c < column && offset < long_line.size(); ++c) {
      offset += (static_cast<unsigned char>(long_line[offset]) >= 0x80) ? 3 : 1;
    }
    EXPECT_EQ(long_index.column_offset(long_line, 0, column), offset) << column;
  }
  EXPECT_EQ(long_index.max_line_chars(long_line), 5000u);
}

TEST(LineIndex, TheWidestLineCountsCharactersOfEveryWidth) {
  // Lines of ASCII and of two-, three- and four-byte characters, around the lengths where the
  // counting changes step (8 and 16 bytes, 255 blocks of 16), found in one scan and in parts.
  const char* const pieces[] = {"a", "é", "中", "😀"};
  for (const std::size_t chars : {1u, 7u, 8u, 15u, 16u, 17u, 1000u, 4080u, 4097u, 70000u}) {
    for (std::size_t mix = 0; mix < 5; ++mix) {
      std::string line;
      for (std::size_t i = 0; i < chars; ++i) {
        line += mix < 4 ? pieces[mix] : pieces[(i * 7) % 4];
      }
      const std::string text = "\n" + line + "\r\nz";
      LineIndex whole;
      whole.starts(text);
      EXPECT_EQ(whole.max_line_chars(text), chars) << chars << " mix " << mix;
      LineIndex parts;
      while (!parts.build_within(text, 1, 4093)) {
        EXPECT_TRUE(parts.indexing());
      }
      EXPECT_FALSE(parts.indexing());
      EXPECT_EQ(parts.max_line_chars(text), chars) << chars << " mix " << mix;
    }
  }
}

// --- JSON lexer ---------------------------------------------------------------------------

std::vector<std::pair<std::string, lx::TokenKind>> lex(std::string_view line, std::size_t begin,
                                                       std::size_t end, lx::LexState state,
                                                       lx::Dialect dialect = lx::Dialect::Json) {
  std::vector<lx::Token> tokens;
  lx::tokens(line, begin, end, state, tokens, dialect);
  std::vector<std::pair<std::string, lx::TokenKind>> out;
  for (const auto& t : tokens) {
    if (t.kind != lx::TokenKind::Plain) {
      out.emplace_back(std::string(line.substr(t.begin, t.end - t.begin)), t.kind);
    }
  }
  return out;
}

TEST(JsonLexer, KindsOfALine) {
  using K = lx::TokenKind;
  const std::string line = R"(  "key" : "va\"l", "n": -1.5e3, "t": [true, null, nope])";
  const std::vector<std::pair<std::string, K>> expected = {
      {R"("key")", K::Key},  {":", K::Punctuation}, {R"("va\"l")", K::String},
      {",", K::Punctuation}, {R"("n")", K::Key},    {":", K::Punctuation},
      {"-1.5e3", K::Number}, {",", K::Punctuation}, {R"("t")", K::Key},
      {":", K::Punctuation}, {"[", K::Punctuation}, {"true", K::Literal},
      {",", K::Punctuation}, {"null", K::Literal},  {",", K::Punctuation},
      {"]", K::Punctuation},
  };
  EXPECT_EQ(lex(line, 0, line.size(), lx::LexState::Normal), expected);
}

TEST(JsonLexer, RowsCutInsideStringsAndWords) {
  using K = lx::TokenKind;
  const std::string line = R"({"a long key": truefalse, "s": "x\"y"})";
  // A row that starts inside the key string still sees its ":" further on.
  const std::size_t inside = 5;
  const auto state = lx::advance(lx::LexState::Normal, std::string_view(line).substr(0, inside));
  EXPECT_EQ(state, lx::LexState::InString);
  EXPECT_EQ(lex(line, inside, 14, state),
            (std::vector<std::pair<std::string, K>>{{"ong key\"", K::Key}, {":", K::Punctuation}}));
  // A row that starts in the middle of a word reads the whole word: "truefalse" is no literal.
  EXPECT_EQ(lex(line, 19, 22, lx::LexState::Normal), (std::vector<std::pair<std::string, K>>{}));
  // Right after a backslash inside a string.
  const std::size_t esc = line.find("\\\"") + 1;
  EXPECT_EQ(lx::advance(lx::LexState::Normal, std::string_view(line).substr(0, esc)),
            lx::LexState::Escape);
  EXPECT_EQ(lex(line, esc, line.size(), lx::LexState::Escape),
            (std::vector<std::pair<std::string, K>>{{"\"y\"", K::String}, {"}", K::Punctuation}}));
  // An unterminated string runs to the end of the line.
  EXPECT_EQ(lex(R"("open: 1)", 0, 8, lx::LexState::Normal),
            (std::vector<std::pair<std::string, K>>{{R"("open: 1)", K::String}}));
}

// JSON5 strings close at the quote that opened them: the other quote, and an escaped one of the
// same kind, are string content. Strict JSON has no single-quoted strings.
TEST(JsonLexer, Json5StringsInEitherQuote) {
  using K = lx::TokenKind;
  const std::string line = R"({'key': 'it\'s "quoted"', "b": "don't", c: 'x'})";
  EXPECT_EQ(lex(line, 0, line.size(), lx::LexState::Normal, lx::Dialect::Json5),
            (std::vector<std::pair<std::string, K>>{{"{", K::Punctuation},
                                                    {"'key'", K::Key},
                                                    {":", K::Punctuation},
                                                    {R"('it\'s "quoted"')", K::String},
                                                    {",", K::Punctuation},
                                                    {R"("b")", K::Key},
                                                    {":", K::Punctuation},
                                                    {R"("don't")", K::String},
                                                    {",", K::Punctuation},
                                                    {":", K::Punctuation},
                                                    {"'x'", K::String},
                                                    {"}", K::Punctuation}}));
  // Strict JSON as before: the single quotes are plain, the double-quoted part a string.
  EXPECT_EQ(lex(line, 0, line.size(), lx::LexState::Normal, lx::Dialect::Json),
            (std::vector<std::pair<std::string, K>>{{"{", K::Punctuation},
                                                    {":", K::Punctuation},
                                                    {R"("quoted")", K::String},
                                                    {",", K::Punctuation},
                                                    {R"("b")", K::Key},
                                                    {":", K::Punctuation},
                                                    {R"("don't")", K::String},
                                                    {",", K::Punctuation},
                                                    {":", K::Punctuation},
                                                    {"}", K::Punctuation}}));

  // A row that starts inside a single-quoted string, also right after its backslash.
  const std::string_view view = line;
  const std::size_t inside = line.find("it");
  EXPECT_EQ(lx::advance(lx::LexState::Normal, view.substr(0, inside), lx::Dialect::Json5),
            lx::LexState::InSingle);
  EXPECT_EQ(lx::advance(lx::LexState::Normal, view.substr(0, inside), lx::Dialect::Json),
            lx::LexState::Normal);
  const std::size_t esc = line.find("\\'") + 1;
  EXPECT_EQ(lx::advance(lx::LexState::Normal, view.substr(0, esc), lx::Dialect::Json5),
            lx::LexState::SingleEscape);
  const std::size_t end = line.find(',');
  EXPECT_EQ(lex(line, esc, end, lx::LexState::SingleEscape, lx::Dialect::Json5),
            (std::vector<std::pair<std::string, K>>{{R"('s "quoted"')", K::String}}));
  // Inside the double-quoted string a single quote changes nothing, and back again.
  const std::size_t dont = line.find("don") + 3;
  EXPECT_EQ(lx::advance(lx::LexState::Normal, view.substr(0, dont + 1), lx::Dialect::Json5),
            lx::LexState::InString);
  // An unterminated single-quoted string runs to the end of the line.
  EXPECT_EQ(lex(R"('open: "1")", 0, 10, lx::LexState::Normal, lx::Dialect::Json5),
            (std::vector<std::pair<std::string, K>>{{R"('open: "1")", K::String}}));
}

// JSON5 comments are read before strings: a quote inside one opens nothing, and "//" inside a
// string is string content. Strict JSON knows no comments.
TEST(JsonLexer, Json5CommentsAreReadBeforeStrings) {
  using K = lx::TokenKind;
  using Tokens = std::vector<std::pair<std::string, K>>;
  struct Case {
    std::string line;
    lx::Dialect dialect;
    Tokens tokens;
  };
  const Case cases[] = {
      {"// don't", lx::Dialect::Json5, {}},
      {R"({'a': 1, // don't "x")",
       lx::Dialect::Json5,
       {{"{", K::Punctuation}, {"'a'", K::Key}, {":", K::Punctuation}, {"1", K::Number},
        {",", K::Punctuation}}},
      {R"(/* it's */ 'v' /* "q": 1 */ 2)", lx::Dialect::Json5, {{"'v'", K::String}, {"2", K::Number}}},
      {R"(/* it's *)", lx::Dialect::Json5, {}}, // a block comment running on
      {R"('http://x' // '{')", lx::Dialect::Json5, {{"'http://x'", K::String}}},
      {R"(1 / 2, 3/'x')",
       lx::Dialect::Json5,
       {{"1", K::Number}, {"2", K::Number}, {",", K::Punctuation}, {"3", K::Number},
        {"'x'", K::String}}},
      {R"(/*/ 'x' */ 4)", lx::Dialect::Json5, {{"4", K::Number}}},
      {R"(// don't "x")", lx::Dialect::Json, {{R"("x")", K::String}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lex(c.line, 0, c.line.size(), lx::LexState::Normal, c.dialect), c.tokens) << c.line;
    // The states agree with the tokens: a row may start anywhere in the line.
    for (std::size_t at = 1; at < c.line.size(); ++at) {
      const auto state = lx::advance(lx::LexState::Normal, c.line.substr(0, at), c.dialect);
      std::vector<lx::Token> head;
      std::vector<lx::Token> tail;
      lx::tokens(c.line, 0, at, lx::LexState::Normal, head, c.dialect);
      lx::tokens(c.line, at, c.line.size(), state, tail, c.dialect);
      std::vector<K> kinds(c.line.size(), K::Plain);
      std::vector<K> split(c.line.size(), K::Plain);
      std::vector<lx::Token> all;
      lx::tokens(c.line, 0, c.line.size(), lx::LexState::Normal, all, c.dialect);
      for (const auto& t : all) {
        std::fill(kinds.begin() + t.begin, kinds.begin() + t.end, t.kind);
      }
      for (const auto* part : {&head, &tail}) {
        for (const auto& t : *part) {
          std::fill(split.begin() + t.begin, split.begin() + t.end, t.kind);
        }
      }
      EXPECT_EQ(split, kinds) << c.line << " cut at " << at;
    }
  }
  EXPECT_EQ(lx::advance(lx::LexState::Normal, "1 // it's", lx::Dialect::Json5),
            lx::LexState::LineComment);
  EXPECT_EQ(lx::advance(lx::LexState::Normal, "1 /* it's", lx::Dialect::Json5),
            lx::LexState::BlockComment);
  EXPECT_EQ(lx::advance(lx::LexState::Normal, "1 /* it's *", lx::Dialect::Json5),
            lx::LexState::BlockStar);
  EXPECT_EQ(lx::advance(lx::LexState::Normal, "1 /", lx::Dialect::Json5), lx::LexState::Slash);
  EXPECT_EQ(lx::advance(lx::LexState::Normal, "1 /* it's */ '", lx::Dialect::Json5),
            lx::LexState::InSingle);
}

// The text of each line drawn in the string colour, as the code area colours a line from the
// state its row starts in.
std::vector<std::string> string_coloured(std::string_view text, lx::Dialect dialect) {
  WrapLayout layout;
  layout.build(text, GlyphAdvances::fixed(7, 14), 10'000, dialect);
  const auto& theme = lx::dark_code_theme();
  const std::uint32_t string_colour = theme.colors[static_cast<int>(lx::TokenKind::String)];
  std::vector<std::string> out;
  for (std::size_t r = 0; r < layout.row_count(); ++r) {
    const std::uint64_t b = layout.row_start(r);
    const std::uint64_t e = layout.row_end(text, r);
    const std::string_view line = text.substr(b, e - b);
    std::vector<lx::ColoredRun> runs;
    lx::json_highlight_layouter(line, 0, line.size(), layout.row_state(r), theme, runs, dialect);
    std::string coloured;
    for (const auto& run : runs) {
      if (run.color == string_colour) {
        coloured += (coloured.empty() ? "" : "|") + std::string(line.substr(run.begin, run.end - run.begin));
      }
    }
    out.push_back(coloured);
  }
  return out;
}

// A JSON5 string continued with a backslash before the line feed (LF or CR LF) goes on on the
// next line up to its closing quote, and what follows that quote is no string; a block comment
// goes on too, a line comment ends with its line. Strict JSON starts every line afresh.
TEST(JsonLexer, Json5StringsAndBlockCommentsGoOnOntoTheNextLine) {
  using Lines = std::vector<std::string>;
  const std::string text = "{a: 'one \\\n two', tail: true,\n"
                           " b: \"x \\\r\n y\", c: 'z', // it's\n"
                           " /* don't\n 'q' */ d: 'w'}";
  EXPECT_EQ(string_coloured(text, lx::Dialect::Json5),
            (Lines{"'one \\", " two'", "\"x \\\r", " y\"|'z'", "", "'w'"}));
  // Strict JSON: no single-quoted strings, and the line after a backslash starts anew.
  EXPECT_EQ(string_coloured(text, lx::Dialect::Json),
            (Lines{"", "", "\"x \\\r", "\", c: 'z', // it's", "", ""}));
}

TEST(JsonLexer, HighlightRunsCoverTheRowInThemeColours) {
  const std::string line = R"(  "k": [1, "v"] oops)";
  for (const auto* theme : {&lx::dark_code_theme(), &lx::light_code_theme()}) {
    std::vector<lx::ColoredRun> runs;
    lx::json_highlight_layouter(line, 3, line.size(), lx::LexState::InString, *theme, runs);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().begin, 3u);
    EXPECT_EQ(runs.back().end, line.size());
    for (std::size_t i = 1; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].begin, runs[i - 1].end);
      EXPECT_NE(runs[i].color, runs[i - 1].color);
    }
    const auto color_at = [&](std::size_t pos) {
      for (const auto& r : runs) {
        if (pos >= r.begin && pos < r.end) {
          return r.color;
        }
      }
      return 0u;
    };
    const auto& c = theme->colors;
    EXPECT_EQ(color_at(3), c[static_cast<int>(lx::TokenKind::Key)]);    // k" of the key
    EXPECT_EQ(color_at(8), c[static_cast<int>(lx::TokenKind::Number)]); // 1
    EXPECT_EQ(color_at(11), c[static_cast<int>(lx::TokenKind::String)]);
    EXPECT_EQ(color_at(line.size() - 1), c[static_cast<int>(lx::TokenKind::Plain)]);
  }
  EXPECT_NE(lx::dark_code_theme().colors, lx::light_code_theme().colors);
}

// --- soft wrap ----------------------------------------------------------------------------

std::vector<std::uint64_t> rows_of(const WrapLayout& layout) {
  std::vector<std::uint64_t> out;
  for (std::size_t r = 0; r < layout.row_count(); ++r) {
    out.push_back(layout.row_start(r));
  }
  return out;
}

TEST(WrapLayout, RowsAtThePaneWidth) {
  const GlyphAdvances adv = GlyphAdvances::fixed(10, 20);
  const std::pair<std::string, std::vector<std::uint64_t>> cases[] = {
      {"", {0}},
      {"abcdefghij", {0, 5}},  // 50 px rows hold 5 characters
      {"abcde\nfg", {0, 6}},   // a full row then a line feed: no empty row between
      {"ab\n\ncd", {0, 3, 4}}, // an empty line has its row
      {"ab\n", {0, 3}},        // a final line feed gives an empty last row
      {"中文中文", {0, 6}},    // wide characters: two per row (40 px)
      {"ab中cd", {0, 6}},      // "ab中c" is 50 px; "d" goes to the next row
      {"\t\tx", {0, 1}},       // a tab is four spaces wide
  };
  for (const auto& [text, rows] : cases) {
    WrapLayout layout;
    layout.build(text, adv, 50);
    EXPECT_EQ(rows_of(layout), rows) << text;
  }
}

TEST(WrapLayout, ZeroWidthCharactersStillEndARow) {
  GlyphAdvances adv = GlyphAdvances::fixed(10, 0); // every non-ASCII character 0 wide
  std::string text;
  for (std::size_t i = 0; i < qn_app::ui::MAX_ROW_CHARS + 5; ++i) {
    text += "\xCC\x81"; // U+0301, a combining mark
  }
  WrapLayout layout;
  layout.build(text, adv, 50);
  EXPECT_EQ(rows_of(layout), (std::vector<std::uint64_t>{0, 2 * qn_app::ui::MAX_ROW_CHARS}));
}

TEST(WrapLayout, EditsLayOutTheSameRowsAsAFreshBuild) {
  // Random edits on a JSON text with long lines, wide characters and strings: the rows and
  // their lexer states must equal those of a layout built from scratch.
  std::mt19937 rng(11);
  const GlyphAdvances adv = GlyphAdvances::fixed(7, 14);
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += R"({"key)" + std::to_string(i) + R"(": "value 中文 \" tail", "n": [1, 2, 3]},)";
    if (i % 7 == 0) {
      text += "\n";
    }
  }
  const std::string start = text;
  const std::string pieces[] = {"",      "a",  "\"", "\\",         "\n",          "中",
                                "xy\nz", "\t", "'",  "{\"k\": 1}", "{'k': \"'\"}", "//",
                                "/*",    "*/", "\\\n", "\\\r\n"};
  for (const lx::Dialect dialect : {lx::Dialect::Json, lx::Dialect::Json5}) {
    text = start;
    WrapLayout layout;
    layout.build(text, adv, 120, dialect);
    for (int round = 0; round < 400; ++round) {
      const std::uint64_t pos = te::floor_boundary(text, rng() % (text.size() + 1));
      std::uint64_t end =
          te::floor_boundary(text, std::min<std::uint64_t>(text.size(), pos + rng() % 8));
      const std::string& inserted = pieces[rng() % std::size(pieces)];
      text.replace(pos, end - pos, inserted);
      layout.apply_edit(text, pos, end - pos, inserted.size());
      WrapLayout fresh;
      fresh.build(text, adv, 120, dialect);
      ASSERT_EQ(rows_of(layout), rows_of(fresh)) << "round " << round;
      for (std::size_t r = 0; r < fresh.row_count(); ++r) {
        ASSERT_EQ(layout.row_state(r), fresh.row_state(r)) << "round " << round << " row " << r;
      }
    }
  }
}

// A long single-quoted JSON5 string wrapped over rows: each row after the first starts inside
// it, whatever double quotes it holds; in strict JSON those rows start by the double quotes.
TEST(WrapLayout, RowsKeepTheStateOfTheirDialect) {
  const GlyphAdvances adv = GlyphAdvances::fixed(10, 20);
  const std::string text = R"('abc"defghij"klmno')"; // 19 characters: rows of 5
  WrapLayout json5;
  json5.build(text, adv, 50, lx::Dialect::Json5);
  WrapLayout json;
  json.build(text, adv, 50, lx::Dialect::Json);
  ASSERT_EQ(rows_of(json5), (std::vector<std::uint64_t>{0, 5, 10, 15}));
  ASSERT_EQ(rows_of(json), rows_of(json5));
  for (std::size_t r = 1; r < 4; ++r) {
    EXPECT_EQ(json5.row_state(r), lx::LexState::InSingle) << r;
  }
  EXPECT_EQ(json.row_state(1), lx::LexState::InString); // after the first "
  EXPECT_EQ(json.row_state(2), lx::LexState::InString);
  EXPECT_EQ(json.row_state(3), lx::LexState::Normal); // after the second "
  EXPECT_TRUE(json5.valid_for(adv.key, 50, lx::Dialect::Json5));
  EXPECT_FALSE(json5.valid_for(adv.key, 50, lx::Dialect::Json));
}

// Rows and lexer states of a layout, every row laid out.
std::vector<std::pair<std::uint64_t, lx::LexState>> rows_and_states(const WrapLayout& layout) {
  std::vector<std::pair<std::uint64_t, lx::LexState>> out;
  for (std::size_t r = 0; r < layout.row_count(); ++r) {
    out.emplace_back(layout.row_start(r), layout.row_state(r));
  }
  return out;
}

// One JSON line of about 200 KB with wide characters, escapes and strings.
std::string long_json_line() {
  std::string text = "[";
  for (int i = 0; text.size() < 200'000; ++i) {
    text += R"({"id":)" + std::to_string(i) + R"(,"name":"alpha 中文 \" x","v":[1,2.5,true]},)";
  }
  text += "null]";
  return text;
}

TEST(WrapLayout, EditsInALongLineLeaveTheRestToBeLaidOutAndEndAsAFreshBuild) {
  const GlyphAdvances adv = GlyphAdvances::fixed(7, 14);
  const std::string base = long_json_line();
  struct Case {
    const char* name;
    std::uint64_t pos;
    std::uint64_t removed;
    std::string inserted;
  };
  const std::uint64_t middle = te::floor_boundary(base, base.size() / 2);
  const Case cases[] = {
      {"type at the start", 1, 0, "a"},
      {"type in the middle", middle, 0, "a"},
      {"type at the end", base.size(), 0, "a"},
      {"a quote in the middle turns the rest into a string", middle, 0, "\""},
      {"a wide character in the middle", middle, 0, "中"},
      {"delete in the middle", middle, 3, ""},
      {"delete at the start", 0, 1, ""},
      {"delete the last character", base.size() - 1, 1, ""},
      {"a line feed in the middle splits the line", middle, 0, "\n"},
      {"a paste in the middle", middle, 1, "{\"k\": [1, 2]}, \"x\n\ny\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = base;
    WrapLayout layout;
    layout.build(text, adv, 120);
    const std::size_t old_rows = layout.row_count();
    text.replace(c.pos, c.removed, c.inserted);
    layout.apply_edit(text, c.pos, c.removed, c.inserted.size());
    // The rows around the edit are known at once...
    const std::size_t edited_row = layout.row_of(text, c.pos + c.inserted.size());
    EXPECT_LE(layout.row_start(edited_row), c.pos + c.inserted.size());
    // ...the rest of a long line waits (the count stays that of the old rows meanwhile)...
    if (c.pos + c.inserted.size() + 20'000 < text.size() &&
        c.inserted.find('\n') == std::string::npos) {
      EXPECT_FALSE(layout.settled());
      EXPECT_NEAR(static_cast<double>(layout.row_count()), static_cast<double>(old_rows), 3.0);
    }
    // ...and, laid out, they are those of a fresh layout.
    WrapLayout fresh;
    fresh.build(text, adv, 120);
    ASSERT_EQ(rows_and_states(layout), rows_and_states(fresh));
    EXPECT_TRUE(layout.settled());
  }
}

TEST(WrapLayout, EditsBetweenLookupsOfSomeRowsMatchAFreshBuild) {
  // Edits land before, inside and past the rows laid out so far, with only a few rows looked
  // up in between, as the view does; the rows looked up and, in the end, all of them must be
  // those of a fresh layout.
  std::mt19937 rng(5);
  const GlyphAdvances adv = GlyphAdvances::fixed(7, 14);
  std::string text = long_json_line().substr(0, 60'000);
  text.insert(30'000, "\n");
  WrapLayout layout;
  layout.build(text, adv, 120);
  const std::string pieces[] = {"", "a", "\"", "\\", "中", "xy", "\n", "{\"k\": \"1\"}"};
  std::uint64_t last = 0;
  int waiting_rounds = 0;
  for (int round = 0; round < 600; ++round) {
    // Mostly near the last edit, like typing; now and then anywhere.
    const std::uint64_t target = rng() % 4 == 0 ? rng() % (text.size() + 1) : last + rng() % 200;
    const std::uint64_t pos =
        te::floor_boundary(text, std::min<std::uint64_t>(target, text.size()));
    const std::uint64_t end =
        te::floor_boundary(text, std::min<std::uint64_t>(text.size(), pos + rng() % 6));
    const std::string& inserted = pieces[rng() % std::size(pieces)];
    text.replace(pos, end - pos, inserted);
    layout.apply_edit(text, pos, end - pos, inserted.size());
    last = pos + inserted.size();
    waiting_rounds += layout.settled() ? 0 : 1;
    WrapLayout fresh;
    fresh.build(text, adv, 120);
    {
      // A copy laid out whole, so that the lookups below still meet rows left waiting.
      const WrapLayout copy = layout;
      ASSERT_EQ(rows_and_states(copy), rows_and_states(fresh)) << "round " << round;
    }
    // A few lookups, as a frame makes them.
    const std::uint64_t probe = te::floor_boundary(text, rng() % (text.size() + 1));
    const std::size_t row = layout.row_of(text, probe);
    ASSERT_EQ(row, fresh.row_of(text, probe)) << "round " << round;
    for (std::size_t r = row; r < row + 40 && r < fresh.row_count(); ++r) {
      ASSERT_EQ(layout.row_start(r), fresh.row_start(r)) << "round " << round << " row " << r;
      ASSERT_EQ(layout.row_state(r), fresh.row_state(r)) << "round " << round << " row " << r;
      ASSERT_EQ(layout.row_end(text, r), fresh.row_end(text, r)) << "round " << round;
    }
  }
  // The edits did meet rows left waiting.
  EXPECT_GT(waiting_rounds, 100);
}

TEST(WrapLayout, RowLookupAndEnds) {
  const GlyphAdvances adv = GlyphAdvances::fixed(10, 20);
  const std::string text = "abcdefg\nhi";
  WrapLayout layout;
  layout.build(text, adv, 50);
  ASSERT_EQ(rows_of(layout), (std::vector<std::uint64_t>{0, 5, 8}));
  EXPECT_EQ(layout.row_end(text, 0), 5u);
  EXPECT_EQ(layout.row_end(text, 1), 7u); // without the line feed
  EXPECT_EQ(layout.row_end(text, 2), 10u);
  EXPECT_TRUE(layout.starts_line(text, 0));
  EXPECT_FALSE(layout.starts_line(text, 1));
  EXPECT_TRUE(layout.starts_line(text, 2));
  EXPECT_EQ(layout.row_of(text, 5), 1u);
  EXPECT_EQ(layout.row_of(text, 5, true), 0u); // the end of the wrapped first row
  EXPECT_EQ(layout.row_of(text, 8, true), 2u); // a line start stays on its row
  EXPECT_FLOAT_EQ(qn_app::ui::measure(text, 0, 3, adv), 30.0f);
}

} // namespace
