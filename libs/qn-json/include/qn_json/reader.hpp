#pragma once
// The strict JSON reader: one value from the start of a UTF-8 text into a JsonValue, keeping
// member order and number texts. Iterative: any nesting depth is safe.

#include "qn_json/value.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qn_json {

struct ReadOptions {
  // Settings files refuse a repeated member name instead of taking its last value.
  bool reject_duplicate_keys = false;
  // Refuse nesting deeper than this ("recursion limit exceeded"); 0 means no limit. The
  // reader never recurses: the limit only bounds the memory that deep nesting takes.
  std::size_t max_depth = 0;
};

struct ReadError {
  // One of the reader's fixed reason texts, such as "expected value".
  std::string reason;
  // Line from 1, counting LF only.
  std::uint64_t line = 0;
  // Bytes of that line consumed up to `position`.
  std::uint64_t column = 0;
  // Byte index just past the offending byte, or the end of the text for reasons that begin
  // "EOF while parsing".
  std::size_t position = 0;

  // "{reason} at line {line} column {column}".
  std::string to_string() const;
};

struct ReadPrefix {
  JsonValue value;
  // Where reading stopped: just past the value.
  std::size_t end = 0;
  // Whether some object holds an array-index name (see array_index_of) after another name,
  // or index names not ascending: only then can the order that puts array-index names first,
  // ascending, differ from the order read.
  bool order_may_change = false;
  // The deepest nesting of arrays and objects met (0 for a scalar).
  std::size_t max_depth = 0;
};

// Reads one value from the start of the text; what follows it is left to the caller.
std::expected<ReadPrefix, ReadError> read_prefix(std::string_view text, ReadOptions options = {});

// Reads a whole document: after the value only space, TAB, LF and CR may follow.
std::expected<JsonValue, ReadError> read(std::string_view text, ReadOptions options = {});

// The value of a member name that is an array index as JavaScript orders properties: "0", or
// ASCII digits without a leading zero up to 4294967294. -1 for any other name.
std::int64_t array_index_of(std::string_view key) noexcept;

// Places an error at a byte index of the text (line and column as the reader counts them).
ReadError make_read_error(std::string_view text, std::string reason, std::size_t position);

} // namespace qn_json
