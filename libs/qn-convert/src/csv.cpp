#include "qn_convert/csv.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_json/unicode.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qn_convert {

namespace {

using qn_json::JsonKind;
using qn_json::JsonValue;

constexpr std::string_view DELIMITER_MESSAGE = "delimiter 必须是单个字符，例如 , 或 ;";

// Length of the first character of a text: a well-formed UTF-8 sequence, or one byte.
std::size_t first_char_length(std::string_view text) {
  std::size_t n = qn_json::valid_utf8_sequence(text, 0);
  return n == 0 ? 1 : n;
}

// The delimiter as the bytes that stand for it in the text.
struct Delimiter {
  std::string bytes;

  bool at(std::string_view text, std::size_t i) const {
    if (bytes.size() == 1) {
      return text[i] == bytes[0];
    }
    return text.compare(i, bytes.size(), bytes) == 0;
  }
};

bool needs_quotes(std::string_view field, const Delimiter& delimiter) {
  if (delimiter.bytes.size() == 1) {
    char d = delimiter.bytes[0];
    for (char c : field) {
      if (c == d || c == '"' || c == '\n' || c == '\r') {
        return true;
      }
    }
    return false;
  }
  return field.find_first_of("\"\n\r") != std::string_view::npos ||
         field.find(delimiter.bytes) != std::string_view::npos;
}

void quote_field_to(std::string_view field, const Delimiter& delimiter, OutputBuffer& out) {
  if (!needs_quotes(field, delimiter)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '"') {
      out.append(field.substr(run, i + 1 - run));
      out.push_back('"');
      run = i + 1;
    }
  }
  out.append(field.substr(run));
  out.push_back('"');
}

void repeat_delimiter(std::size_t count, const Delimiter& delimiter, OutputBuffer& out) {
  if (count == 0) {
    return;
  }
  if (!out.storing()) {
    out.count_only(static_cast<std::uint64_t>(count) * delimiter.bytes.size());
  } else if (delimiter.bytes.size() == 1) {
    out.append_repeat(count, delimiter.bytes[0]);
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      out.append(delimiter.bytes);
    }
  }
}

// The text of one cell of a JSON row.
void cell_to(const JsonValue& value, const Delimiter& delimiter, std::string& scratch,
             OutputBuffer& out) {
  switch (value.kind()) {
  case JsonKind::Null:
    return;
  case JsonKind::Bool:
    quote_field_to(value.as_bool() ? "true" : "false", delimiter, out);
    return;
  case JsonKind::Number:
    quote_field_to(json::number_text(value.number_text()), delimiter, out);
    return;
  case JsonKind::String:
    quote_field_to(value.as_string(), delimiter, out);
    return;
  case JsonKind::Array:
  case JsonKind::Object:
    scratch.clear();
    json::write_value(value, 0, false, 0, scratch);
    quote_field_to(scratch, delimiter, out);
    return;
  }
}

// Member names in the order first seen, with a hash index so that wide unions stay linear.
class ColumnUnion {
public:
  std::size_t add(std::string_view name) {
    auto [it, inserted] = index_.try_emplace(name, names_.size());
    if (inserted) {
      names_.push_back(name);
    }
    return it->second;
  }
  const std::vector<std::string_view>& names() const { return names_; }

private:
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<std::string_view> names_;
};

// ---- the CSV reader ----------------------------------------------------------------------

// Whether a cell matches the JSON number grammar exactly.
bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  if (i < n && s[i] == '-') {
    ++i;
  }
  if (!digit(i)) {
    return false;
  }
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) {
      ++i;
    }
  }
  if (i < n && s[i] == '.') {
    ++i;
    if (!digit(i)) {
      return false;
    }
    while (digit(i)) {
      ++i;
    }
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (!digit(i)) {
      return false;
    }
    while (digit(i)) {
      ++i;
    }
  }
  return i == n;
}

// Writes the data rows as a pretty JSON array of objects (width 2) while the reader hands them
// over, so that no row object is ever built.
class RowWriter {
public:
  RowWriter(const std::vector<std::string>& names, bool infer, std::size_t input_size,
            const CancelCheck& cancel)
      : infer_(infer), out_(CONVERT_MAX_OUTPUT_BYTES, cancel) {
    // Every cell gains its column name and indentation; reserving spares regrowth copies.
    out_.reserve(3 * input_size);
    prefixes_.reserve(names.size());
    for (std::size_t j = 0; j < names.size(); ++j) {
      std::string p = j == 0 ? "\n    " : ",\n    ";
      json::write_string(names[j], p);
      p += ": ";
      prefixes_.push_back(std::move(p));
    }
    // missing_tail_[j]: the length of the members j.. when every one of them is "".
    missing_tail_.assign(names.size() + 1, 0);
    for (std::size_t j = names.size(); j-- > 0;) {
      missing_tail_[j] = missing_tail_[j + 1] + prefixes_[j].size() + 2;
    }
  }

  // The fewest bytes a row can take: its braces and every member with a one-byte value.
  std::uint64_t min_row_bytes() const { return 8 + missing_tail_[0] - prefixes_.size(); }
  OutputBuffer& out() { return out_; }

  void write_row(const std::string& text, const std::vector<std::size_t>& ends) {
    out_.append(rows_ == 0 ? "[\n  {" : ",\n  {");
    ++rows_;
    const std::size_t columns = prefixes_.size();
    const std::size_t present = std::min(columns, ends.size());
    std::size_t begin = 0;
    for (std::size_t j = 0; j < present; ++j) {
      std::string_view cell(text.data() + begin, ends[j] - begin);
      begin = ends[j];
      out_.append(prefixes_[j]);
      write_cell(cell);
    }
    if (!out_.storing()) {
      out_.count_only(missing_tail_[present]);
    } else {
      for (std::size_t j = present; j < columns; ++j) {
        out_.append(prefixes_[j]);
        out_.append("\"\"");
      }
    }
    out_.append("\n  }");
  }

  std::expected<std::string, ConvertError> finish() && {
    out_.append(rows_ == 0 ? "[]" : "\n]");
    return std::move(out_).finish();
  }

private:
  void write_cell(std::string_view cell) {
    if (infer_ && !cell.empty()) {
      if (is_json_number(cell)) {
        std::optional<double> value = json::read_number(cell);
        if (value && std::isfinite(*value)) {
          out_.append(json::format_number(*value));
          return;
        }
      } else if (cell == "true" || cell == "false" || cell == "null") {
        out_.append(cell);
        return;
      }
    }
    json::write_string(cell, out_);
  }

  bool infer_;
  std::size_t rows_ = 0;
  std::vector<std::string> prefixes_;
  std::vector<std::uint64_t> missing_tail_;
  OutputBuffer out_;
};

bool record_is_blank(std::string_view joined_cells) {
  return text::is_blank(joined_cells);
}

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// The delimiter the reader uses: the option's first character, or the most frequent
// candidate of the first line.
Delimiter reader_delimiter(std::string_view option, std::string_view input) {
  if (!option.empty()) {
    return Delimiter{std::string(option.substr(0, first_char_length(option)))};
  }
  std::string_view line = input.substr(0, input.find('\n'));
  if (line.size() < input.size() && !line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  static constexpr std::array<char, 4> CANDIDATES = {',', '\t', '|', ';'};
  std::array<std::size_t, 4> counts{};
  for (char c : line) {
    for (std::size_t k = 0; k < CANDIDATES.size(); ++k) {
      if (c == CANDIDATES[k]) {
        ++counts[k];
      }
    }
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < CANDIDATES.size(); ++k) {
    if (counts[k] > counts[best]) {
      best = k;
    }
  }
  return Delimiter{std::string(1, CANDIDATES[best])};
}

// Runs the CSV state machine over the input and hands every kept record (its cells one after
// another in `text`, `ends` marking where each ends) to `on_record`, which returns whether to
// go on. Returns the reader's error, if any, and counts the kept records in `kept`.
template <class OnRecord>
std::optional<ConvertError> read_records(std::string_view input, const Delimiter& delimiter,
                                         std::uint64_t& kept, OnRecord&& on_record) {
  enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
  State state = State::FieldStart;
  std::string record;            // the record's cells, one after another
  std::vector<std::size_t> ends; // where each cell of the record ends
  bool cell_begun = false;
  bool go_on = true;
  kept = 0;

  auto end_cell = [&] {
    ends.push_back(record.size());
    cell_begun = false;
  };
  auto end_record = [&] {
    end_cell();
    if (!record_is_blank(record)) {
      ++kept;
      go_on = on_record(record, ends);
    }
    record.clear();
    ends.clear();
  };

  // Bytes that end an unquoted run: the delimiter's first byte and the line breaks.
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>(delimiter.bytes[0])] = true;
  stops['\n'] = true;
  stops['\r'] = true;

  const std::size_t n = input.size();
  std::size_t i = 0;
  while (i < n && go_on) {
    const char c = input[i];
    switch (state) {
    case State::FieldStart:
    case State::Unquoted:
      if (state == State::FieldStart && c == '"') {
        state = State::Quoted;
        cell_begun = true;
        ++i;
      } else if (delimiter.at(input, i)) {
        end_cell();
        state = State::FieldStart;
        i += delimiter.bytes.size();
      } else if (c == '\n' || c == '\r') {
        end_record();
        state = State::FieldStart;
        ++i;
        if (c == '\r' && i < n && input[i] == '\n') {
          ++i;
        }
      } else {
        // A run of ordinary characters in one go.
        std::size_t j = i + 1;
        while (j < n && !stops[static_cast<unsigned char>(input[j])]) {
          ++j;
        }
        record.append(input.substr(i, j - i));
        cell_begun = true;
        state = State::Unquoted;
        i = j;
      }
      break;
    case State::Quoted:
      if (c == '"') {
        if (i + 1 < n && input[i + 1] == '"') {
          record.push_back('"');
          i += 2;
        } else {
          state = State::AfterQuote;
          ++i;
        }
      } else {
        std::size_t j = input.find('"', i + 1);
        if (j == std::string_view::npos) {
          j = n;
        }
        record.append(input.substr(i, j - i));
        i = j;
      }
      break;
    case State::AfterQuote:
      if (delimiter.at(input, i)) {
        end_cell();
        state = State::FieldStart;
        i += delimiter.bytes.size();
      } else if (c == '\n' || c == '\r') {
        end_record();
        state = State::FieldStart;
        ++i;
        if (c == '\r' && i < n && input[i] == '\n') {
          ++i;
        }
      } else {
        return ConvertError::csv(kept + 1, "Trailing quote on quoted field is malformed");
      }
      break;
    }
  }
  if (!go_on) {
    return std::nullopt;
  }
  if (state == State::Quoted) {
    return ConvertError::csv(kept + 1, "Quoted field unterminated");
  }
  if (cell_begun || !ends.empty()) {
    end_record();
  }
  return std::nullopt;
}

} // namespace

std::string csv_quote_field(std::string_view field, char32_t delimiter) {
  std::string d;
  qn_json::append_utf8(d, delimiter);
  OutputBuffer out(std::numeric_limits<std::uint64_t>::max());
  quote_field_to(field, Delimiter{std::move(d)}, out);
  return std::string(out.view());
}

void push_csv_record(std::vector<CsvRecord>& records, CsvRecord record) {
  std::string joined;
  for (const std::string& cell : record) {
    joined += cell;
  }
  if (!record_is_blank(joined)) {
    records.push_back(std::move(record));
  }
}

std::vector<std::string> csv_column_names(const std::vector<std::string>& cells) {
  std::vector<std::string> names;
  names.reserve(cells.size());
  std::unordered_set<std::string> taken;
  // The next suffix worth trying per first choice: every smaller one is already taken.
  std::unordered_map<std::string, std::uint64_t> next_suffix;
  for (std::size_t n = 1; n <= cells.size(); ++n) {
    std::string first(text::trim(cells[n - 1]));
    if (first.empty()) {
      first = "column" + std::to_string(n);
    }
    std::string name = first;
    if (taken.contains(name)) {
      std::uint64_t& k = next_suffix.try_emplace(first, 2).first->second;
      do {
        name = first + "_" + std::to_string(k++);
      } while (taken.contains(name));
    }
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

std::expected<std::string, ConvertError>
json_to_csv(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel) {
  std::string delimiter_text = options.text("delimiter", ",");
  if (delimiter_text.empty() ||
      qn_json::valid_utf8_sequence(delimiter_text, 0) != delimiter_text.size()) {
    return std::unexpected(
        ConvertError::invalid_option("delimiter", std::string(DELIMITER_MESSAGE)));
  }
  const Delimiter delimiter{std::move(delimiter_text)};
  const bool header = options.flag("header", true);

  auto root = json::parse_input(input);
  if (!root) {
    return std::unexpected(std::move(root.error()));
  }
  std::span<const JsonValue> rows(&*root, 1);
  if (root->is_array()) {
    rows = root->as_array();
    if (rows.empty()) {
      return std::unexpected(ConvertError::unsupported("JSON 数组为空，无法转换为 CSV"));
    }
  }

  // Columns, and for every member of every row its column, in one pass.
  ColumnUnion columns;
  std::vector<std::uint32_t> member_columns;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].is_object()) {
      return std::unexpected(ConvertError::unsupported("第 " + std::to_string(r + 1) +
                                                       " 个数组元素不是对象，无法转换为 CSV 行"));
    }
    for (const qn_json::JsonMember& member : rows[r].as_object()) {
      member_columns.push_back(static_cast<std::uint32_t>(columns.add(member.key())));
    }
  }
  const std::size_t column_count = columns.names().size();
  if (column_count == 0) {
    return std::unexpected(ConvertError::unsupported("所有数组元素都是空对象，无法确定 CSV 列"));
  }

  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  // The delimiters alone may already pass the limit (sparse rows under a wide union of
  // columns): then only count, without first filling the buffer up to the limit.
  const std::uint64_t lines = rows.size() + (header ? 1 : 0);
  const std::uint64_t min_line_bytes = (column_count - 1) * delimiter.bytes.size() + 1;
  if (lines > (out.limit() + 1) / min_line_bytes) {
    out.stop_storing();
  } else {
    out.reserve(input.size());
  }
  bool first_line = true;
  if (header) {
    for (std::size_t j = 0; j < column_count; ++j) {
      if (j > 0) {
        out.append(delimiter.bytes);
      }
      quote_field_to(columns.names()[j], delimiter, out);
    }
    first_line = false;
  }

  std::string scratch;
  std::vector<std::pair<std::uint32_t, const JsonValue*>> cells;
  std::size_t next_member = 0;
  for (const JsonValue& row : rows) {
    if (!first_line) {
      out.push_back('\n');
    }
    first_line = false;
    // The row's members by column position; missing columns are runs of delimiters.
    cells.clear();
    for (const qn_json::JsonMember& member : row.as_object()) {
      cells.emplace_back(member_columns[next_member++], &member.value);
    }
    if (!std::is_sorted(cells.begin(), cells.end())) {
      std::sort(cells.begin(), cells.end());
    }
    std::size_t next_column = 0;
    for (const auto& [column, value] : cells) {
      // Empty cells next_column..column-1, each with its delimiter, and the one before this cell.
      repeat_delimiter(column - next_column + (next_column > 0 ? 1 : 0), delimiter, out);
      cell_to(*value, delimiter, scratch, out);
      next_column = column + 1;
    }
    repeat_delimiter(column_count - next_column - (next_column == 0 ? 1 : 0), delimiter, out);
  }
  return std::move(out).finish();
}

std::expected<std::string, ConvertError>
csv_to_json(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel) {
  // Spreadsheets save "CSV UTF-8" with a byte-order mark in front: it is no part of the first
  // column's name. Only one is taken off, as the XML reader does.
  if (input.starts_with(UTF8_BYTE_ORDER_MARK)) {
    input.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
  }
  if (text::is_blank(input)) {
    return std::unexpected(ConvertError::empty_input(DataFormat::Csv));
  }
  const Delimiter delimiter = reader_delimiter(options.text("delimiter", ","), input);
  const bool header = options.flag("header", true);
  const bool infer = options.flag("typeInference", false);

  // The first record names the columns. An error before it is the conversion's error, as it
  // comes first in the full reading too.
  std::vector<std::string> first;
  std::uint64_t kept = 0;
  auto failure = read_records(input, delimiter, kept,
                              [&](const std::string& text, const std::vector<std::size_t>& ends) {
                                std::size_t begin = 0;
                                for (std::size_t end : ends) {
                                  first.emplace_back(text.substr(begin, end - begin));
                                  begin = end;
                                }
                                return false;
                              });
  if (failure) {
    return std::unexpected(std::move(*failure));
  }
  if (kept == 0) {
    return std::unexpected(ConvertError::unsupported("CSV 内容为空，未解析到任何数据行"));
  }
  std::vector<std::string> names;
  if (header) {
    names = csv_column_names(first);
  } else {
    for (std::size_t i = 1; i <= first.size(); ++i) {
      names.push_back("column" + std::to_string(i));
    }
  }
  RowWriter writer(names, infer, input.size(), cancel);

  // Short rows under a wide header make every row as long as the header: when the rows could
  // pass the output limit, count them first, and when they do, only count the output.
  const std::uint64_t max_rows =
      1 + static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n') +
                                     std::count(input.begin(), input.end(), '\r'));
  const std::uint64_t limit = writer.out().limit();
  if (max_rows > limit / writer.min_row_bytes()) {
    auto counted =
        read_records(input, delimiter, kept,
                     [](const std::string&, const std::vector<std::size_t>&) { return true; });
    if (counted) {
      return std::unexpected(std::move(*counted));
    }
    const std::uint64_t data_rows = header ? kept - 1 : kept;
    if (data_rows > limit / writer.min_row_bytes()) {
      writer.out().stop_storing();
    }
  }

  bool skip = header;
  failure = read_records(input, delimiter, kept,
                         [&](const std::string& text, const std::vector<std::size_t>& ends) {
                           if (skip) {
                             skip = false;
                           } else {
                             writer.write_row(text, ends);
                           }
                           return true;
                         });
  if (failure) {
    return std::unexpected(std::move(*failure));
  }
  return std::move(writer).finish();
}

std::expected<std::string, ConvertError> json_to_table(std::string_view input,
                                                       const CancelCheck& cancel) {
  auto root = json::parse_input(input);
  if (!root) {
    return std::unexpected(std::move(root.error()));
  }
  if (!root->is_array()) {
    return std::unexpected(ConvertError::unsupported("JSON → 表格仅支持数组作为根节点"));
  }
  const qn_json::JsonArray& rows = root->as_array();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].is_object()) {
      return std::unexpected(ConvertError::unsupported("第 " + std::to_string(r + 1) +
                                                       " 个数组元素不是对象，无法转换为表格行"));
    }
  }
  ColumnUnion columns;
  for (const JsonValue& row : rows) {
    for (const qn_json::JsonMember& member : row.as_object()) {
      columns.add(member.key());
    }
  }
  qn_json::JsonArray names;
  names.reserve(columns.names().size());
  for (std::string_view name : columns.names()) {
    names.push_back(JsonValue::string(name));
  }
  qn_json::JsonObject table;
  table.insert("columns", JsonValue::array(std::move(names)));
  table.insert("rows", std::move(*root));
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  out.reserve(2 * input.size());
  json::write_value(JsonValue::object(std::move(table)), 0, true, 2, out);
  return std::move(out).finish();
}

} // namespace qn_convert
