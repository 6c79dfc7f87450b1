#pragma once
// What the YAML reader does around libfyaml 0.7's event parser, where the parser alone would
// misread, drop text or run out of memory.

#include "qn_convert/yaml_document_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_convert::yaml::reader::detail {

// "|" or ">" followed by at most three indicator characters: digits, or "+" / "-" among the
// last two characters of the text. Trailing white space is ignored.
bool opens_block(std::string_view code);

// YAML streams hold only printable characters of well-formed UTF-8. The parser passes over
// some others without a word (a NUL ends the stream, a control character or a broken sequence
// disappears from its scalar), so the first one is reported, at its line and column (in
// characters, from 0).
std::optional<ReaderError> check_characters(std::string_view input);

// The parser misreads two shapes of literal and folded scalars: a block whose indentation it
// takes from a line no deeper than the enclosing collection (a block of only empty lines
// swallows the entries after it), and leading lines of only spaces that reach past the content
// indentation (their spaces are dropped). Gives the reason for refusing such a block, or null.
// [begin, end) is the scalar's text in the input, from the line after its header; `parent` is
// the enclosing block collection's indentation (-1 at the top).
const char* misread_block(std::string_view input, std::size_t begin, std::size_t end,
                          std::int64_t parent);

// The parser misreads single-quoted scalars holding escaped quotes in a row ('a''''b' gives
// a''' and loses the b) and leaks memory on them, so those are read here: the value of a
// single-quoted scalar from its text between the quotes, two quotes standing for one, line
// breaks folded as in every flow scalar.
std::string single_quoted_value(std::string_view raw);

// The parser keeps every token of a line from a flow collection that might still turn out to
// be a mapping key until the line ends: a long one-line flow collection (a minified JSON
// document, say) takes over a hundred times its size in memory. A key is at most 1024
// characters long, so a flow collection still open that far along its line is none; a line
// break after one of its commas then changes nothing but lets the parser go on. Positions in
// the broken text are mapped back to the input.
class FlowLineBreaks {
public:
  // The input with those line breaks, or none when no line needs one. A long line that opens
  // more than 128 flow levels is refused at the 129th (the parser would first read the whole
  // line into tokens).
  static std::expected<std::optional<FlowLineBreaks>, ReaderError> of(std::string_view input);

  const std::string& text() const { return text_; }
  // The input's line and column (in characters) of a line and column in the broken text.
  std::pair<std::uint64_t, std::uint64_t> original(std::uint64_t line, std::uint64_t column) const;

private:
  struct Break {
    std::uint64_t line;            // line of the broken text that the break starts
    std::uint64_t original_line;   // input line and column of that line's first character
    std::uint64_t original_column; // after the inserted indentation
    std::uint64_t indent;          // spaces inserted after the break
  };
  std::string text_;
  std::vector<Break> breaks_;
};

} // namespace qn_convert::yaml::reader::detail
