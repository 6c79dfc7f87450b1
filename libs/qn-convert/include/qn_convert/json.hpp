#pragma once
// The engine's own JSON reading and writing: a light input check with the engine's errors,
// document order kept, and every number written anew by the ECMAScript Number-to-String rule.

#include "qn_convert/convert.hpp"
#include "qn_convert/output.hpp"
#include "qn_json/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qn_convert::json {

using qn_json::JsonValue;

// Reads one JSON document: blank input, bracket depth beyond CONVERT_MAX_DEPTH, read errors
// and trailing characters fail with EmptyInput, TooDeep or Json.
std::expected<JsonValue, ConvertError> parse_input(std::string_view text);

// The deepest bracket nesting of the text outside strings (brackets of malformed text count).
std::uint64_t bracket_depth(std::string_view text) noexcept;

// 0 for scalars; 1 plus the deepest child for containers (an empty container has depth 1).
std::uint64_t value_depth(const JsonValue& value) noexcept;

// Appends the value's JSON text, starting at `depth` (callers pass 0). Pretty output puts
// one element or member per line, indented `width` spaces per level, with no final line feed.
void write_value(const JsonValue& value, std::size_t depth, bool pretty, std::size_t width,
                 OutputBuffer& out);
void write_value(const JsonValue& value, std::size_t depth, bool pretty, std::size_t width,
                 std::string& out);

// Appends the text as a quoted JSON string.
void write_string(std::string_view text, OutputBuffer& out);
void write_string(std::string_view text, std::string& out);

// Pretty: a line feed and depth * width spaces; compact: nothing.
void newline_indent(std::size_t depth, bool pretty, std::size_t width, OutputBuffer& out);
void newline_indent(std::size_t depth, bool pretty, std::size_t width, std::string& out);

// The ECMAScript Number-to-String form: "null" for NaN and infinities, "0" for either zero.
std::string format_number(double x);

// Reads a number text as a 64-bit float: optional sign, digits, optional fraction and
// exponent, or the words for infinity and not-a-number in any letter case. Out-of-range
// magnitudes read as infinity or zero. None when the text does not read.
std::optional<double> read_number(std::string_view text) noexcept;

// How the converters write a number value: `format_number` of its text when that reads as a
// finite double, "0" otherwise.
std::string number_text(std::string_view source);

} // namespace qn_convert::json
