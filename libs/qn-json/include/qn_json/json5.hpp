#pragma once
// The JSON5 reader: one JSON5 value from a whole UTF-8 text into a JsonValue. Accepts what
// JSON5 adds to JSON: identifier keys, single-quoted strings, comments, trailing commas,
// hexadecimal numbers, leading or trailing decimal points, an explicit plus sign, Infinity,
// NaN, line continuations and the wider white space. Iterative: nesting costs no stack.
//
// Numbers come in as plain JSON number text: decimal texts as written (a plus sign dropped,
// a bare decimal point completed with a zero or dropped), hexadecimal integers as their
// decimal digits, Infinity and NaN, which JSON cannot hold, as null.

#include "qn_json/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qn_json {

struct Json5Options {
  // The deepest nesting of arrays and objects accepted; 0 means no limit.
  std::uint32_t max_depth = 0;
};

struct Json5Error {
  enum class Kind : std::uint8_t {
    // A grammar failure: `reason` is one of the reader's fixed texts.
    Syntax,
    // The opening bracket at `offset` goes one level past Json5Options::max_depth.
    TooDeep,
  };
  Kind kind = Kind::Syntax;
  std::string reason;
  // Line and column, both from 0. Columns count characters; lines end at LF, CR, CR LF,
  // U+2028 and U+2029.
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  // Byte index of the same place.
  std::size_t offset = 0;

  // "{reason} at line {line + 1} column {column + 1}".
  std::string to_string() const;
};

std::expected<JsonValue, Json5Error> read_json5(std::string_view text, Json5Options options = {});

// Byte offset of a (line, column) position as read_json5 counts them. A column equal to the
// length of its line gives the line break; a position past its line or past the text gives
// the text's length.
std::size_t json5_offset(std::string_view text, std::uint64_t line, std::uint64_t column);

} // namespace qn_json
