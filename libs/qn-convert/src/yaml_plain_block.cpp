#include "qn_convert/yaml_plain_block.hpp"

#include "qn_convert/yaml_core_schema.hpp"
#include "qn_convert/yaml_document_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace qn_convert::yaml::reader {

using qn_json::JsonArray;
using qn_json::JsonObject;
using qn_json::JsonText;

namespace {

// Well inside every limit of the full reader: its nesting bound and the parser's longest
// implicit key (a longer line is declined whole).
constexpr std::size_t MAX_DEPTH = 100;
constexpr std::size_t MAX_LINE_BYTES = 1000;

enum CharClass : std::uint8_t { OTHER = 0, NAME = 1, SCALAR = 2, FIRST = 4 };

// Anchor names: letters, digits, '_' and '-'. Scalars: those, '.', '+', '/' and inner spaces;
// they start with a letter, a digit, '_' or '/' (or '-', '+', '.' before one of those), so no
// indicator, quote, comment, tag or document marker is ever taken for text.
constexpr auto CLASSES = [] {
  std::array<std::uint8_t, 256> c{};
  for (int ch = 0; ch < 256; ++ch) {
    const bool alnum =
        (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (alnum || ch == '_') {
      c[static_cast<std::size_t>(ch)] = NAME | SCALAR | FIRST;
    }
  }
  c['-'] = NAME | SCALAR;
  c['/'] = SCALAR | FIRST;
  c['.'] = c['+'] = c[' '] = SCALAR;
  return c;
}();

bool has(char c, CharClass k) noexcept {
  return (CLASSES[static_cast<unsigned char>(c)] & k) != 0;
}

bool is_scalar(std::string_view s) noexcept {
  if (s.empty() || s.back() == ' ') {
    return false;
  }
  if (!has(s[0], FIRST)) {
    if (!(s[0] == '-' || s[0] == '+' || s[0] == '.') || s.size() < 2 || !has(s[1], FIRST)) {
      return false;
    }
  }
  return std::all_of(s.begin(), s.end(), [](char c) { return has(c, SCALAR); });
}

bool is_name(std::string_view s) noexcept {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return has(c, NAME); });
}

std::size_t skip_spaces(std::string_view line, std::size_t i) noexcept {
  while (i < line.size() && line[i] == ' ') {
    ++i;
  }
  return i;
}

struct Frame {
  bool mapping = false;
  std::size_t column = 0;
  JsonArray items;
  JsonObject members;
  // The key whose value is the block on the lines below.
  std::string pending_key;
  bool pending = false;
  std::uint64_t child_depth = 0;
};

struct Anchor {
  JsonValue value;
  std::uint64_t bytes = 0;
};

class Reader {
public:
  Reader(std::uint64_t alias_byte_limit, const PlainBlockSink& sink)
      : alias_byte_limit_(alias_byte_limit), sink_(sink) {}

  // False: declined.
  bool line(std::size_t column, std::string_view content);
  std::optional<JsonValue> finish();

private:
  bool open(bool mapping, std::size_t column);
  bool close_deeper_than(std::size_t column);
  bool close_top();
  bool add(JsonValue value, std::uint64_t depth);
  // A node written after "- " or ": ": a scalar, an anchored scalar or an alias.
  bool inline_value(std::string_view text);
  // "key: value" or "key:" at `column`; false when the text is no such entry.
  bool is_entry(std::string_view text, std::string_view& key, std::string_view& value,
                bool& nested) const;
  bool entry(std::size_t column, std::string_view text);

  std::uint64_t alias_byte_limit_;
  const PlainBlockSink& sink_;
  std::vector<Frame> stack_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::uint64_t alias_bytes_ = 0;
  std::optional<JsonValue> root_;
};

bool Reader::is_entry(std::string_view text, std::string_view& key, std::string_view& value,
                      bool& nested) const {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || !is_scalar(text.substr(0, colon))) {
    return false;
  }
  key = text.substr(0, colon);
  nested = colon + 1 == text.size();
  if (!nested && text[colon + 1] != ' ') {
    return false;
  }
  value = nested ? std::string_view() : text.substr(skip_spaces(text, colon + 1));
  return true;
}

bool Reader::open(bool mapping, std::size_t column) {
  if (stack_.size() >= MAX_DEPTH) {
    return false;
  }
  Frame& f = stack_.emplace_back();
  f.mapping = mapping;
  f.column = column;
  return true;
}

bool Reader::add(JsonValue value, std::uint64_t depth) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return true;
  }
  Frame& top = stack_.back();
  if (!top.mapping) {
    if (stack_.size() == 1 && sink_ && anchors_.empty()) {
      sink_(std::move(value), depth);
    } else {
      top.items.push_back(std::move(value));
    }
  } else {
    top.members.insert(std::string_view(top.pending_key), std::move(value));
    top.pending = false;
  }
  top.child_depth = std::max(top.child_depth, depth);
  return true;
}

bool Reader::close_top() {
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  if (f.pending) {
    return false; // "key:" with nothing below: left to the full reader
  }
  JsonValue value =
      f.mapping ? JsonValue::object(std::move(f.members)) : JsonValue::array(std::move(f.items));
  return add(std::move(value), f.child_depth + 1);
}

bool Reader::close_deeper_than(std::size_t column) {
  while (!stack_.empty() && stack_.back().column > column) {
    if (!close_top()) {
      return false;
    }
  }
  return true;
}

bool Reader::inline_value(std::string_view text) {
  if (text.starts_with('*')) {
    const auto it = anchors_.find(std::string(text.substr(1)));
    if (!is_name(text.substr(1)) || it == anchors_.end()) {
      return false;
    }
    // The full reader's bound on what aliases write; past it, its error is the answer.
    alias_bytes_ += it->second.bytes;
    if (alias_bytes_ > alias_byte_limit_) {
      return false;
    }
    return add(it->second.value, 0);
  }
  std::string_view anchor;
  if (text.starts_with('&')) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
      return false; // an anchored collection
    }
    anchor = text.substr(1, space - 1);
    text = text.substr(skip_spaces(text, space));
    if (!is_name(anchor)) {
      return false;
    }
  }
  if (!is_scalar(text)) {
    return false;
  }
  JsonValue value = resolve_plain(text);
  if (!anchor.empty()) {
    anchors_[std::string(anchor)] = Anchor{value, scalar_json_bytes(value)};
  }
  return add(std::move(value), 0);
}

bool Reader::entry(std::size_t column, std::string_view text) {
  std::string_view key;
  std::string_view value;
  bool nested = false;
  if (!is_entry(text, key, value, nested)) {
    return false;
  }
  Frame& top = stack_.back();
  if (!top.mapping || top.column != column) {
    return false;
  }
  top.pending_key.assign(key);
  top.pending = true;
  return nested || inline_value(value);
}

bool Reader::line(std::size_t column, std::string_view content) {
  if (!stack_.empty() && stack_.back().pending) {
    // The value of "key:" is the block that starts here, deeper than the key.
    if (column <= stack_.back().column) {
      return false;
    }
  } else if (!close_deeper_than(column)) {
    return false;
  }
  const bool item = content.starts_with("- ");
  if (stack_.empty() || stack_.back().pending) {
    if (root_ || !open(!item, column)) {
      return false; // a second root
    }
  }
  if (!item) {
    return entry(column, content);
  }
  if (stack_.back().mapping || stack_.back().column != column) {
    return false;
  }
  // The item: a node on this line, or a mapping whose first entry is on this line.
  const std::size_t start = skip_spaces(content, 2);
  const std::string_view rest = content.substr(start);
  std::string_view key;
  std::string_view value;
  bool nested = false;
  if (is_entry(rest, key, value, nested)) {
    return open(true, column + start) && entry(column + start, rest);
  }
  return inline_value(rest);
}

std::optional<JsonValue> Reader::finish() {
  if (!close_deeper_than(0) || stack_.size() != 1 || !close_top() || !root_) {
    return std::nullopt;
  }
  return std::move(root_);
}

} // namespace

std::optional<JsonValue> read_plain_block(std::string_view input, std::uint64_t alias_byte_limit,
                                          const CancelCheck& cancel, const PlainBlockSink& sink) {
  Reader reader(alias_byte_limit, sink);
  std::uint64_t lines = 0;
  for (std::size_t start = 0; start < input.size();) {
    const char* lf =
        static_cast<const char*>(std::memchr(input.data() + start, '\n', input.size() - start));
    const std::size_t end = lf ? static_cast<std::size_t>(lf - input.data()) : input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (cancel.requested_at_step(++lines)) {
      return std::nullopt;
    }
    const std::size_t column = skip_spaces(line, 0);
    // Blank lines, long lines, tabs, CRs and everything not ASCII are the full reader's.
    if (column == line.size() || line.size() > MAX_LINE_BYTES ||
        !reader.line(column, line.substr(column))) {
      return std::nullopt;
    }
  }
  return reader.finish();
}

} // namespace qn_convert::yaml::reader
