#include "qn_convert/yaml_reader.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_convert/yaml.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <yaml.h>

namespace qn_convert::yaml::reader {

using qn_json::JsonArray;
using qn_json::JsonKind;
using qn_json::JsonObject;

// ---- core schema --------------------------------------------------------------------------

namespace {

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_of(std::string_view s, bool (*pred)(char) noexcept) {
  return !s.empty() && std::all_of(s.begin(), s.end(), pred);
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?
bool is_json_number(std::string_view s) noexcept {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    ++i;
  }
  if (i >= s.size() || !is_digit(s[i]) || (s[i] == '0' && i + 1 < s.size() && is_digit(s[i + 1]))) {
    return false;
  }
  while (i < s.size() && is_digit(s[i])) {
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || !is_digit(s[i])) {
      return false;
    }
    while (i < s.size() && is_digit(s[i])) {
      ++i;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      ++i;
    }
    if (i >= s.size() || !is_digit(s[i])) {
      return false;
    }
    while (i < s.size() && is_digit(s[i])) {
      ++i;
    }
  }
  return i == s.size();
}

JsonValue number_of(double d) {
  if (!std::isfinite(d)) {
    return JsonValue::null();
  }
  return JsonValue::number(json::format_number(d));
}

// Hexadecimal digits (no prefix) to the nearest double.
JsonValue hex_number(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  if (digits.size() <= 16) {
    std::uint64_t v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    return number_of(static_cast<double>(v));
  }
  double d = 0;
  const auto r =
      std::from_chars(digits.data(), digits.data() + digits.size(), d, std::chars_format::hex);
  if (r.ec == std::errc::result_out_of_range) {
    return JsonValue::null();
  }
  return number_of(d);
}

JsonValue octal_number(std::string_view digits) {
  // Regroup the bits into hexadecimal digits, so that long texts round like any other.
  std::string bits;
  bits.reserve(digits.size() * 3);
  for (char c : digits) {
    const int v = c - '0';
    bits += (v & 4) ? '1' : '0';
    bits += (v & 2) ? '1' : '0';
    bits += (v & 1) ? '1' : '0';
  }
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  hex.reserve(bits.size() / 4);
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    const int v = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                  (bits[i + 3] - '0');
    hex += "0123456789abcdef"[v];
  }
  return hex_number(hex);
}

} // namespace

JsonValue resolve_plain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
    return JsonValue::null();
  }
  if (s == "true" || s == "True" || s == "TRUE") {
    return JsonValue::boolean(true);
  }
  if (s == "false" || s == "False" || s == "FALSE") {
    return JsonValue::boolean(false);
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_of(s.substr(2), is_hex)) {
    return hex_number(s.substr(2));
  }
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' &&
      all_of(s.substr(2), [](char c) noexcept { return c >= '0' && c <= '7'; })) {
    return octal_number(s.substr(2));
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    return JsonValue::null();
  }
  const std::string_view rest = (s[0] == '-' || s[0] == '+') ? s.substr(1) : s;
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") {
    return JsonValue::null();
  }
  if (text::is_decimal_literal(rest, false)) {
    const std::optional<double> d = json::read_number(s);
    if (!d) {
      return JsonValue::string(s);
    }
    // A text that is already a JSON number is kept (writers format numbers anew).
    return is_json_number(s) && std::isfinite(*d) ? JsonValue::number(s) : number_of(*d);
  }
  return JsonValue::string(s);
}

// ---- composer -----------------------------------------------------------------------------

namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

std::string_view view_of(const yaml_char_t* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

struct Frame {
  bool mapping = false;
  JsonArray items;
  JsonObject members;
  bool has_key = false;
  std::string key;
  std::string anchor; // empty: none
  std::uint64_t nodes = 1;
  std::uint64_t child_depth = 0;
};

struct Anchor {
  bool open = true;
  // A scalar's value and its text as written (used when an alias stands for a key).
  JsonValue scalar;
  std::string scalar_text;
  // A finished collection, by its elements: a container's element block stays put while the
  // container moves, and finished collections do not grow.
  const JsonValue* array = nullptr;
  const qn_json::JsonMember* object = nullptr;
  std::size_t size = 0;
  bool empty_mapping = false;
  bool empty_sequence = false;
  std::uint64_t nodes = 0;
  std::uint64_t depth = 0;

  bool is_collection() const { return array || object || empty_mapping || empty_sequence; }
  JsonValue copy() const {
    if (array || empty_sequence) {
      JsonArray items;
      items.reserve(size);
      for (std::size_t i = 0; i < size; ++i) {
        items.push_back(array[i]);
      }
      return JsonValue::array(std::move(items));
    }
    if (object || empty_mapping) {
      JsonObject members;
      members.reserve(size);
      for (std::size_t i = 0; i < size; ++i) {
        members.insert(object[i].key(), object[i].value);
      }
      return JsonValue::object(std::move(members));
    }
    return scalar;
  }
};

ReaderError error_at(std::string description, const yaml_mark_t& mark) {
  return ReaderError{std::move(description),
                     std::make_pair(static_cast<std::uint64_t>(mark.line),
                                    static_cast<std::uint64_t>(mark.column))};
}

} // namespace

struct DocumentReader::State {
  yaml_parser_t parser{};
  bool done = false;
  std::optional<ReaderError> error;
  std::vector<Frame> stack;
  std::unordered_map<std::string, Anchor> anchors;
  // Values replaced by a repeated key: kept alive, as anchors may point into them.
  std::vector<JsonValue> replaced;
  std::optional<JsonValue> root;
  std::uint64_t alias_nodes = 0;

  std::expected<void, ReaderError> add(JsonValue value, std::string_view raw_key,
                                       std::uint64_t nodes, std::uint64_t depth,
                                       const yaml_mark_t& mark);
  std::expected<void, ReaderError> on_scalar(const yaml_event_t& ev);
  std::expected<void, ReaderError> on_alias(const yaml_event_t& ev);
  std::expected<void, ReaderError> on_start(const yaml_event_t& ev, bool mapping);
  std::expected<void, ReaderError> on_end(const yaml_event_t& ev);
  ReaderError parser_error() const;
};

ReaderError DocumentReader::State::parser_error() const {
  ReaderError e;
  e.description = parser.problem ? parser.problem : "the YAML reader failed";
  if (parser.error == YAML_SCANNER_ERROR || parser.error == YAML_PARSER_ERROR) {
    e.position = std::make_pair(static_cast<std::uint64_t>(parser.problem_mark.line),
                                static_cast<std::uint64_t>(parser.problem_mark.column));
  }
  return e;
}

std::expected<void, ReaderError>
DocumentReader::State::add(JsonValue value, std::string_view raw_key, std::uint64_t nodes,
                           std::uint64_t depth, const yaml_mark_t& mark) {
  if (stack.empty()) {
    root = std::move(value);
    return {};
  }
  Frame& top = stack.back();
  if (!top.mapping) {
    top.items.push_back(std::move(value));
  } else if (!top.has_key) {
    if (value.is_array() || value.is_object()) {
      return std::unexpected(error_at("a mapping key must be a scalar", mark));
    }
    top.key.assign(raw_key);
    top.has_key = true;
    // A key is no value of the document: it adds no node and no depth.
    return {};
  } else {
    if (JsonValue* existing = top.members.find(top.key)) {
      replaced.push_back(std::move(*existing));
      *existing = std::move(value);
    } else {
      top.members.insert(std::string_view(top.key), std::move(value));
    }
    top.has_key = false;
  }
  top.nodes += nodes;
  top.child_depth = std::max(top.child_depth, depth);
  return {};
}

std::expected<void, ReaderError> DocumentReader::State::on_scalar(const yaml_event_t& ev) {
  const auto& s = ev.data.scalar;
  const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
  const std::string_view tag = view_of(s.tag);
  const std::string_view core = tag.starts_with(kTagPrefix) ? tag.substr(kTagPrefix.size()) : "";
  JsonValue value;
  if (tag == "!" || core == "str") {
    value = JsonValue::string(text);
  } else if (core == "null" || core == "bool" || core == "int" || core == "float") {
    value = resolve_plain(text);
  } else if (s.style == YAML_PLAIN_SCALAR_STYLE) {
    value = resolve_plain(text);
  } else {
    value = JsonValue::string(text);
  }
  if (s.anchor) {
    Anchor& a = anchors[std::string(view_of(s.anchor))];
    a = Anchor{};
    a.open = false;
    a.scalar = value;
    a.scalar_text = std::string(text);
    a.nodes = 1;
  }
  return add(std::move(value), text, 1, 0, ev.start_mark);
}

std::expected<void, ReaderError> DocumentReader::State::on_alias(const yaml_event_t& ev) {
  const std::string name(view_of(ev.data.alias.anchor));
  const auto it = anchors.find(name);
  if (it == anchors.end()) {
    return std::unexpected(error_at("found undefined alias *" + name, ev.start_mark));
  }
  const Anchor& a = it->second;
  if (a.open) {
    return std::unexpected(
        error_at("alias *" + name + " refers to a node that is not finished", ev.start_mark));
  }
  if (!stack.empty() && stack.back().mapping && !stack.back().has_key) {
    if (a.is_collection()) {
      return std::unexpected(error_at("a mapping key must be a scalar", ev.start_mark));
    }
    return add(a.scalar, a.scalar_text, 0, 0, ev.start_mark);
  }
  if (stack.size() + a.depth > YAML_MAX_DEPTH) {
    return std::unexpected(
        error_at("expanding alias *" + name + " nests deeper than 128 levels", ev.start_mark));
  }
  alias_nodes += a.nodes;
  if (alias_nodes > YAML_MAX_ALIAS_NODES) {
    return std::unexpected(
        error_at("expanding aliases gives more than 1000000 nodes", ev.start_mark));
  }
  JsonValue value = a.copy();
  return add(std::move(value), a.scalar_text, a.nodes, a.depth, ev.start_mark);
}

std::expected<void, ReaderError> DocumentReader::State::on_start(const yaml_event_t& ev,
                                                                 bool mapping) {
  if (!stack.empty() && stack.back().mapping && !stack.back().has_key) {
    return std::unexpected(error_at("a mapping key must be a scalar", ev.start_mark));
  }
  if (stack.size() >= YAML_MAX_DEPTH) {
    return std::unexpected(error_at("nesting deeper than 128 levels", ev.start_mark));
  }
  const yaml_char_t* anchor =
      mapping ? ev.data.mapping_start.anchor : ev.data.sequence_start.anchor;
  Frame& f = stack.emplace_back();
  f.mapping = mapping;
  if (anchor) {
    f.anchor = std::string(view_of(anchor));
    Anchor& a = anchors[f.anchor];
    a = Anchor{};
    a.open = true;
  }
  return {};
}

std::expected<void, ReaderError> DocumentReader::State::on_end(const yaml_event_t& ev) {
  Frame f = std::move(stack.back());
  stack.pop_back();
  JsonValue value =
      f.mapping ? JsonValue::object(std::move(f.members)) : JsonValue::array(std::move(f.items));
  const std::uint64_t depth = f.child_depth + 1;
  if (!f.anchor.empty()) {
    Anchor& a = anchors[f.anchor];
    a = Anchor{};
    a.open = false;
    // An empty collection has no block: point at the value instead, marked by size 0.
    if (f.mapping) {
      a.object = value.as_object().empty() ? nullptr : value.as_object().begin();
      a.size = value.as_object().size();
    } else {
      a.array = value.as_array().empty() ? nullptr : value.as_array().begin();
      a.size = value.as_array().size();
    }
    a.empty_mapping = f.mapping && a.size == 0;
    a.empty_sequence = !f.mapping && a.size == 0;
    a.nodes = f.nodes;
    a.depth = depth;
  }
  return add(std::move(value), {}, f.nodes, depth, ev.start_mark);
}

DocumentReader::DocumentReader(std::string_view input) : state_(std::make_unique<State>()) {
  yaml_parser_initialize(&state_->parser);
  yaml_parser_set_input_string(&state_->parser,
                               reinterpret_cast<const unsigned char*>(input.data()), input.size());
  state_->stack.reserve(YAML_MAX_DEPTH);
}

DocumentReader::~DocumentReader() {
  yaml_parser_delete(&state_->parser);
}

std::expected<std::optional<JsonValue>, ReaderError> DocumentReader::next() {
  State& st = *state_;
  if (st.error) {
    return std::unexpected(*st.error);
  }
  while (!st.done) {
    yaml_event_t ev;
    if (!yaml_parser_parse(&st.parser, &ev)) {
      st.error = st.parser_error();
      return std::unexpected(*st.error);
    }
    std::expected<void, ReaderError> step;
    std::optional<JsonValue> finished;
    switch (ev.type) {
    case YAML_STREAM_END_EVENT:
      st.done = true;
      break;
    case YAML_DOCUMENT_START_EVENT:
      st.root.reset();
      break;
    case YAML_DOCUMENT_END_EVENT:
      finished = st.root ? std::move(*st.root) : JsonValue::null();
      st.root.reset();
      st.anchors.clear();
      st.replaced.clear();
      break;
    case YAML_ALIAS_EVENT:
      step = st.on_alias(ev);
      break;
    case YAML_SCALAR_EVENT:
      step = st.on_scalar(ev);
      break;
    case YAML_SEQUENCE_START_EVENT:
      step = st.on_start(ev, false);
      break;
    case YAML_MAPPING_START_EVENT:
      step = st.on_start(ev, true);
      break;
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
      step = st.on_end(ev);
      break;
    default:
      break;
    }
    yaml_event_delete(&ev);
    if (!step) {
      st.error = std::move(step.error());
      return std::unexpected(*st.error);
    }
    if (finished) {
      return finished;
    }
  }
  return std::optional<JsonValue>{};
}

std::expected<qn_json::JsonArray, ReaderError> read_all(std::string_view input) {
  DocumentReader reader(input);
  qn_json::JsonArray documents;
  for (;;) {
    auto doc = reader.next();
    if (!doc) {
      return std::unexpected(std::move(doc.error()));
    }
    if (!*doc) {
      return documents;
    }
    documents.push_back(std::move(**doc));
  }
}

// ---- the line scan ------------------------------------------------------------------------

namespace {

bool is_ascii_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// "|" or ">" followed by at most three indicator characters: digits, or "+" / "-" among the
// last two characters of the text.
bool opens_block(std::string_view code) {
  while (!code.empty() && is_ascii_space(code.back())) {
    code.remove_suffix(1);
  }
  const std::size_t n = code.size();
  for (std::size_t k = 0; k <= 3 && k < n; ++k) {
    const char c = code[n - 1 - k];
    if (c == '|' || c == '>') {
      for (std::size_t j = n - k; j < n; ++j) {
        const bool last_two = j + 2 >= n;
        if (!is_digit(code[j]) && !(last_two && (code[j] == '+' || code[j] == '-'))) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

} // namespace

LineScan scan_lines(std::string_view input) {
  LineScan scan;
  bool in_block = false;
  std::size_t block_indent = 0;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? input.size() : end + 1;
    if (end == std::string_view::npos) {
      end = input.size();
    }
    std::string_view line = input.substr(start, end - start);
    if (end < input.size() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    start = next;

    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') {
      ++indent;
    }
    if (in_block && (text::is_blank(line) || indent > block_indent)) {
      continue;
    }
    // Comment search with the quote states of this line.
    std::size_t hash = std::string_view::npos;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quote == '"') {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          quote = 0;
        }
      } else if (quote == '\'') {
        if (c == '\'') {
          quote = 0;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        hash = i;
        break;
      }
    }
    const std::string_view code = hash == std::string_view::npos ? line : line.substr(0, hash);
    if (hash != std::string_view::npos) {
      const std::string_view comment = text::trim(line.substr(hash + 1));
      if (!comment.empty()) {
        scan.comments.push_back("// " + std::string(comment));
      }
    }
    in_block = opens_block(code);
    if (in_block) {
      block_indent = indent;
    }
    const std::string_view trimmed = text::trim(code);
    if (!trimmed.empty() && trimmed != "---" && trimmed != "...") {
      scan.content = true;
    }
  }
  return scan;
}

// ---- the converter ------------------------------------------------------------------------

std::expected<std::string, ConvertError> yaml_to_json(std::string_view input,
                                                      const ConvertOptions& options) {
  if (text::is_blank(input)) {
    return std::unexpected(ConvertError::empty_input(DataFormat::Yaml));
  }
  const std::size_t width = indent_width(options);
  const bool keep_comments = options.flag("preserveComments", false);
  LineScan scan = scan_lines(input);
  if (!scan.content) {
    return std::unexpected(ConvertError::no_document(DataFormat::Yaml));
  }
  auto documents = read_all(input);
  if (!documents) {
    const auto& e = documents.error();
    const auto [line, column] = e.position
                                    ? std::make_pair(e.position->first + 1, e.position->second + 1)
                                    : std::make_pair<std::uint64_t, std::uint64_t>(0, 0);
    return std::unexpected(ConvertError::yaml(line, column, e.description));
  }
  if (documents->empty()) {
    return std::unexpected(ConvertError::no_document(DataFormat::Yaml));
  }
  JsonValue value = documents->size() == 1 ? std::move(documents->front())
                                           : JsonValue::array(std::move(*documents));
  const std::uint64_t depth = json::value_depth(value);
  if (depth > CONVERT_MAX_DEPTH) {
    return std::unexpected(ConvertError::too_deep(depth, CONVERT_MAX_DEPTH));
  }
  OutputBuffer out;
  out.reserve(input.size() * 2); // untouched capacity costs nothing
  if (keep_comments && !scan.comments.empty()) {
    for (const auto& line : scan.comments) {
      out.append(line);
      out.push_back('\n');
    }
  }
  json::write_value(value, 0, true, width, out);
  return std::move(out).finish();
}

} // namespace qn_convert::yaml::reader
