#pragma once
// The one road from JSON text to JsonValue: size and depth limits, the optional comment and
// trailing-comma passes, the strict read, error classification and member-order normalisation.

#include "qn_json/reader.hpp"
#include "qn_json/value.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace qn_core {

using qn_json::JsonValue;

enum class ParseErrorKind : std::uint8_t {
  UnexpectedToken = 0,
  UnexpectedEnd = 1,
  TrailingComma = 2,
  CommentNotAllowed = 3,
  SingleQuote = 4,
  DuplicateKey = 5,
  NestingTooDeep = 6,
  TooLarge = 7,
};

// The variant's name, such as "UnexpectedToken".
std::string_view parse_error_kind_name(ParseErrorKind kind) noexcept;

struct ParseError {
  std::string message;
  std::uint64_t offset = 0; // byte offset in the text that was read
  std::uint32_t line = 1;   // from 1
  std::uint32_t column = 1; // from 1, in UTF-16 code units
  ParseErrorKind kind = ParseErrorKind::UnexpectedToken;

  // "{kind}（第 {line} 行第 {column} 列，偏移 {offset}）：{message}".
  std::string display() const;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

namespace parse {

inline constexpr std::uint64_t PARSE_MAX_BYTES = 67'108'864;
inline constexpr std::uint32_t PARSE_MAX_DEPTH = 512;

std::expected<JsonValue, ParseError> parse_json(std::string_view text, bool allow_trailing_commas,
                                                bool allow_comments);

// Line and column (both from 1, columns in UTF-16 units) of a byte offset. CR, LF and CR LF
// each end a line.
std::pair<std::uint32_t, std::uint32_t> line_column(std::string_view text, std::uint64_t offset);

// Turns the reader's failure over the text that was read into a classified ParseError.
ParseError classify_error(std::string_view text, const qn_json::ReadError& failure);

// JavaScript own-property order: array-index keys first, ascending.
bool is_index_key(std::string_view key) noexcept;
bool property_order_less(std::string_view a, std::string_view b) noexcept;
// Puts every object of the value into JavaScript property order, in place.
void normalize_member_order(JsonValue& value);

} // namespace parse

} // namespace qn_core
