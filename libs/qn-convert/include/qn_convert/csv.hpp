#pragma once
// The CSV converters (JSON to CSV and back, with the engine's own CSV reader) and the table
// converter (an array of objects to its column list and rows).

#include "qn_convert/convert.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qn_convert {

using CsvRecord = std::vector<std::string>;

// An array of objects (or one object) to CSV lines: a union of the member names as columns.
// Options: `delimiter` (one character, default ","), `header` (default true).
std::expected<std::string, ConvertError>
json_to_csv(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel = {});

// CSV to a pretty JSON array of objects; one leading UTF-8 byte-order mark is skipped.
// Options: `delimiter` (first character, empty means detect), `header` (default true),
// `typeInference` (default false).
std::expected<std::string, ConvertError>
csv_to_json(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel = {});

// An array of objects to {"columns": [...], "rows": [...]}, pretty.
std::expected<std::string, ConvertError> json_to_table(std::string_view input,
                                                       const CancelCheck& cancel = {});

// The field as written in a CSV line: quoted, with quotes doubled, when it holds the
// delimiter, a double quote, LF or CR; otherwise unchanged.
std::string csv_quote_field(std::string_view field, char32_t delimiter);

// Appends the record unless its cells joined together are blank.
void push_csv_record(std::vector<CsvRecord>& records, CsvRecord record);

// Unique column names from the cells of the first record: trimmed, "column{n}" when blank,
// "{name}_{k}" (k = 2, 3, ...) while taken.
std::vector<std::string> csv_column_names(const std::vector<std::string>& cells);

} // namespace qn_convert
