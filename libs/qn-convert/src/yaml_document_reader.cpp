#include "qn_convert/yaml_document_reader.hpp"

#include "qn_convert/text.hpp"
#include "qn_convert/yaml_core_schema.hpp"
#include "yaml_guards.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <libfyaml.h>
#include <unordered_map>

namespace qn_convert::yaml::reader {

using qn_json::JsonArray;
using qn_json::JsonKind;
using qn_json::JsonObject;

namespace {

constexpr std::string_view TAG_PREFIX = "tag:yaml.org,2002:";

// The text of a token; valid until its event is freed.
std::string_view text_of(fy_token* token) {
  if (token == nullptr) {
    return {};
  }
  std::size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  return text ? std::string_view(text, length) : std::string_view();
}

using Position = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// The pretty JSON text of a value as the alias bound counts it, at the narrowest indentation
// (one space a level): its characters without indentation (at least the compact text, and a
// line break and a comma for each element or member), the lines it has below its first, and
// their indentation relative to the value's own level. At level d it writes at least
// bytes + indent + lines × d, so a copy nested deeper counts more.
struct TextSize {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t indent = 0;

  std::uint64_t at_level(std::uint64_t level) const { return bytes + indent + lines * level; }
  // One more element or member of a collection: its own line one level in, its line break
  // and comma, its key's text.
  void add_item(const TextSize& item, std::uint64_t key_bytes) {
    bytes += key_bytes + item.bytes + 2;
    lines += 1 + item.lines;
    indent += 1 + item.indent + item.lines;
  }
};

struct Frame {
  bool mapping = false;
  // Column of the collection's first character: a block collection's indentation.
  std::int64_t column = -1;
  JsonArray items;
  JsonObject members;
  bool has_key = false;
  qn_json::JsonText key;
  std::string anchor; // empty: none
  // The JSON text the collection makes so far: its brackets and its items so far.
  TextSize size{2, 0, 0};
  std::uint64_t key_bytes = 0; // of the key waiting for its value
  std::uint64_t child_depth = 0;
};

// A key adds its quoted text, the colon and the space after it.
std::uint64_t key_json_bytes(std::string_view key) {
  return key.size() + 4;
}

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
  TextSize text; // what a copy adds to the JSON text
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

// The reader's own description on one line.
std::string one_line(std::string_view text) {
  std::string out(text::trim(text));
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return out;
}

} // namespace

std::uint64_t scalar_json_bytes(const JsonValue& scalar) {
  switch (scalar.kind()) {
  case JsonKind::Null:
    return 4;
  case JsonKind::Bool:
    return scalar.as_bool() ? 4 : 5;
  case JsonKind::Number:
    return scalar.number_text().size();
  case JsonKind::String:
    return scalar.as_string().size() + 2;
  default:
    return 0;
  }
}

struct DocumentReader::State {
  // The text the parser reads: the input, or the input with line breaks in long flow lines.
  std::string_view input;
  std::optional<detail::FlowLineBreaks> breaks;
  fy_diag* diag = nullptr;
  fy_parser* parser = nullptr;
  // What the parser's diagnostics wrote (never shown; a fallback description).
  std::string diag_output;
  bool done = false;
  std::optional<ReaderError> error;
  std::vector<Frame> stack;
  std::unordered_map<std::string, Anchor> anchors;
  // Values replaced by a repeated key: kept alive, as anchors may point into them.
  std::vector<JsonValue> replaced;
  std::optional<JsonValue> root;
  // What alias expansion has added to the JSON text of the stream, and its bound.
  std::uint64_t alias_bytes = 0;
  std::uint64_t alias_byte_limit = YAML_MAX_ALIAS_BYTES;
  ElementSink sink;
  bool streaming = false; // root sequence elements go to the sink
  CancelCheck cancel;
  std::uint64_t events = 0;
  // Where the event being composed starts (some events carry no position of their own).
  Position at;
  // For reading a scalar's text piece by piece.
  fy_token_iter* iter = nullptr;
  std::string pieces;

  std::expected<void, ReaderError> add(JsonValue value, std::string_view raw_key,
                                       const TextSize& size, std::uint64_t depth);
  // Counts what an alias expands to against the bound.
  std::expected<void, ReaderError> count_expansion(std::string_view name, std::uint64_t bytes);
  std::expected<void, ReaderError> on_scalar(const fy_event& ev);
  // The scalar's text; with `check`, the parser's build of it is checked against its pieces.
  std::expected<std::string_view, ReaderError> scalar_text(fy_token* token, bool check);
  std::expected<void, ReaderError> on_alias(const fy_event& ev);
  std::expected<void, ReaderError> on_start(fy_token* anchor, bool mapping);
  std::expected<void, ReaderError> on_end();
  // A position in the text the parser reads, as a position in the input.
  Position original(Position p) const {
    if (p && breaks) {
      p = breaks->original(p->first, p->second);
    }
    return p;
  }
  ReaderError error_here(std::string description) const {
    return ReaderError{std::move(description), original(at)};
  }
  ReaderError parser_error();
};

ReaderError DocumentReader::State::parser_error() {
  void* iter = nullptr;
  while (fy_diag_error* e = fy_diag_errors_iterate(diag, &iter)) {
    if (e->type < FYET_ERROR) {
      continue; // a warning, such as an unknown directive
    }
    ReaderError result{one_line(e->msg ? e->msg : ""), std::nullopt};
    // Diagnostics count lines and columns from 1.
    if (e->line > 0 && e->column > 0) {
      result.position = original(std::make_pair(static_cast<std::uint64_t>(e->line - 1),
                                                static_cast<std::uint64_t>(e->column - 1)));
    }
    if (!result.description.empty()) {
      return result;
    }
  }
  // A few failures are only written out, not collected.
  std::string written = one_line(diag_output.substr(0, diag_output.find('\n')));
  return ReaderError{written.empty() ? std::string("the YAML reader failed") : std::move(written),
                     std::nullopt};
}

std::expected<void, ReaderError> DocumentReader::State::add(JsonValue value,
                                                            std::string_view raw_key,
                                                            const TextSize& size,
                                                            std::uint64_t depth) {
  if (stack.empty()) {
    root = std::move(value);
    return {};
  }
  Frame& top = stack.back();
  if (!top.mapping && stack.size() == 1 && streaming) {
    if (anchors.empty()) {
      sink(std::move(value), depth);
    } else {
      streaming = false; // from the first anchor on, the document is kept whole
      top.items.push_back(std::move(value));
    }
  } else if (!top.mapping) {
    top.items.push_back(std::move(value));
  } else if (!top.has_key) {
    if (value.is_array() || value.is_object()) {
      return std::unexpected(error_here("a mapping key must be a scalar"));
    }
    top.key = qn_json::JsonText(raw_key);
    top.has_key = true;
    top.key_bytes = key_json_bytes(raw_key);
    // A key is no value of the document: it adds no depth, and its text counts with its value.
    return {};
  } else {
    JsonValue* existing = anchors.empty() ? nullptr : top.members.find(top.key.view());
    if (existing) {
      replaced.push_back(std::move(*existing));
      *existing = std::move(value);
    } else {
      top.members.insert(std::move(top.key), std::move(value));
    }
    top.has_key = false;
  }
  top.size.add_item(size, top.mapping ? top.key_bytes : 0);
  top.child_depth = std::max(top.child_depth, depth);
  return {};
}

std::expected<std::string_view, ReaderError> DocumentReader::State::scalar_text(fy_token* token,
                                                                                bool check) {
  std::size_t length = 0;
  const char* text = fy_token_get_text(token, &length);
  if (text == nullptr) {
    return std::unexpected(error_here("the YAML reader could not read a scalar"));
  }
  if (text >= input.data() && length <= input.size() &&
      text <= input.data() + (input.size() - length)) {
    return std::string_view(text, length); // the input's own text, as it stands
  }
  if (!check) {
    return std::string_view(text, length);
  }
  // Built from pieces: the parser's builder stops short without a word when its length count
  // falls behind the pieces (seen with block scalars), so they are read once more and compared.
  if (iter == nullptr) {
    iter = fy_token_iter_create(nullptr);
  }
  if (iter == nullptr) {
    return std::unexpected(error_here("the YAML reader could not read a scalar"));
  }
  pieces.clear();
  fy_token_iter_start(token, iter);
  int err = 0;
  for (const fy_iter_chunk* chunk = nullptr;
       (chunk = fy_token_iter_chunk_next(iter, chunk, &err)) != nullptr &&
       pieces.size() <= length;) {
    pieces.append(chunk->str, chunk->len);
  }
  fy_token_iter_finish(iter);
  if (err != 0 || pieces != std::string_view(text, length)) {
    return std::unexpected(error_here("the YAML reader cannot read this scalar reliably"));
  }
  return std::string_view(text, length);
}

std::expected<void, ReaderError> DocumentReader::State::on_scalar(const fy_event& ev) {
  const auto& s = ev.scalar;
  const fy_scalar_style style = fy_token_scalar_style(s.value);
  const fy_mark* begin = fy_token_start_mark(s.value);
  const fy_mark* end = fy_token_end_mark(s.value);
  const std::string_view source =
      begin && end && begin->input_pos <= end->input_pos && end->input_pos <= input.size()
          ? input.substr(begin->input_pos, end->input_pos - begin->input_pos)
          : std::string_view();
  if ((style == FYSS_LITERAL || style == FYSS_FOLDED) && source.data() != nullptr) {
    if (const char* problem = detail::misread_block(input, begin->input_pos, end->input_pos,
                                                    stack.empty() ? -1 : stack.back().column)) {
      return std::unexpected(error_here(problem));
    }
  }
  std::string own_text;
  std::string_view text;
  if (style == FYSS_SINGLE_QUOTED && source.find("''") != std::string_view::npos) {
    own_text = detail::single_quoted_value(source);
    text = own_text;
  } else {
    auto read = scalar_text(s.value, style == FYSS_LITERAL || style == FYSS_FOLDED ||
                                         style == FYSS_SINGLE_QUOTED);
    if (!read) {
      return std::unexpected(std::move(read.error()));
    }
    text = *read;
  }
  const std::string_view tag = text_of(s.tag);
  const std::string_view core = tag.starts_with(TAG_PREFIX) ? tag.substr(TAG_PREFIX.size()) : "";
  JsonValue value;
  if (tag == "!" || core == "str") {
    value = JsonValue::string(text);
  } else if (core == "null" || core == "bool" || core == "int" || core == "float") {
    value = resolve_plain(text);
  } else if (style == FYSS_PLAIN) {
    value = resolve_plain(text);
  } else {
    value = JsonValue::string(text);
  }
  if (s.anchor) {
    Anchor& a = anchors[std::string(text_of(s.anchor))];
    a = Anchor{};
    a.open = false;
    a.scalar = value;
    a.scalar_text = std::string(text);
    a.text = TextSize{scalar_json_bytes(value), 0, 0};
  }
  const TextSize size{scalar_json_bytes(value), 0, 0};
  return add(std::move(value), text, size, 0);
}

std::expected<void, ReaderError> DocumentReader::State::on_alias(const fy_event& ev) {
  const std::string name(text_of(ev.alias.anchor));
  const auto it = anchors.find(name);
  if (it == anchors.end()) {
    return std::unexpected(error_here("found undefined alias *" + name));
  }
  const Anchor& a = it->second;
  if (a.open) {
    return std::unexpected(error_here("alias *" + name + " refers to a node that is not finished"));
  }
  if (!stack.empty() && stack.back().mapping && !stack.back().has_key) {
    if (a.is_collection()) {
      return std::unexpected(error_here("a mapping key must be a scalar"));
    }
    // A key copied from an alias is written out like any other text.
    if (auto counted = count_expansion(name, key_json_bytes(a.scalar_text)); !counted) {
      return counted;
    }
    return add(a.scalar, a.scalar_text, {}, 0);
  }
  if (stack.size() + a.depth > YAML_MAX_DEPTH) {
    return std::unexpected(
        error_here("expanding alias *" + name + " nests deeper than 128 levels"));
  }
  // Counted before the copy is made: a copy past the bound is never built.
  // The copy lands one level below the innermost open collection.
  if (auto counted = count_expansion(name, a.text.at_level(stack.size())); !counted) {
    return counted;
  }
  JsonValue value = a.copy();
  return add(std::move(value), a.scalar_text, a.text, a.depth);
}

std::expected<void, ReaderError> DocumentReader::State::count_expansion(std::string_view name,
                                                                        std::uint64_t bytes) {
  // Each expansion's size is bounded by what was counted before it, so the sum cannot wrap.
  alias_bytes += bytes;
  if (alias_bytes > alias_byte_limit) {
    return std::unexpected(error_here("expanding alias *" + std::string(name) +
                                      " writes more than " + std::to_string(alias_byte_limit) +
                                      " bytes of JSON"));
  }
  return {};
}

std::expected<void, ReaderError> DocumentReader::State::on_start(fy_token* anchor, bool mapping) {
  if (!stack.empty() && stack.back().mapping && !stack.back().has_key) {
    return std::unexpected(error_here("a mapping key must be a scalar"));
  }
  if (stack.size() >= YAML_MAX_DEPTH) {
    return std::unexpected(error_here("nesting deeper than 128 levels"));
  }
  Frame& f = stack.emplace_back();
  f.mapping = mapping;
  f.column = at ? static_cast<std::int64_t>(at->second) : -1;
  if (anchor) {
    f.anchor = std::string(text_of(anchor));
    Anchor& a = anchors[f.anchor];
    a = Anchor{};
    a.open = true;
  }
  return {};
}

std::expected<void, ReaderError> DocumentReader::State::on_end() {
  Frame f = std::move(stack.back());
  stack.pop_back();
  JsonValue value =
      f.mapping ? JsonValue::object(std::move(f.members)) : JsonValue::array(std::move(f.items));
  const std::uint64_t depth = f.child_depth + 1;
  if (f.size.lines > 0) {
    f.size.lines += 1; // with items, the closing bracket has a line of its own, at this level
  }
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
    a.text = f.size;
    a.depth = depth;
  }
  return add(std::move(value), {}, f.size, depth);
}

namespace {

// Diagnostics go nowhere: the reader's errors are collected and returned.
void keep_diagnostic(fy_diag*, void* user, const char* text, std::size_t length) {
  auto& out = *static_cast<std::string*>(user);
  if (out.size() < 4096) {
    out.append(text, std::min<std::size_t>(length, 4096));
  }
}

} // namespace

DocumentReader::DocumentReader(std::string_view input, std::uint64_t alias_byte_limit)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.input = input;
  st.alias_byte_limit = alias_byte_limit;
  st.stack.reserve(YAML_MAX_DEPTH);
  if (auto bad = detail::check_characters(input)) {
    st.error = std::move(*bad);
    return;
  }
  auto breaks = detail::FlowLineBreaks::of(input);
  if (!breaks) {
    st.error = std::move(breaks.error());
    return;
  }
  st.breaks = std::move(*breaks);
  if (st.breaks) {
    st.input = st.breaks->text();
  }
  fy_diag_cfg diag_cfg;
  fy_diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = keep_diagnostic;
  diag_cfg.user = &st.diag_output;
  diag_cfg.level = FYET_ERROR;
  diag_cfg.colorize = false;
  diag_cfg.show_source = false;
  diag_cfg.show_position = false;
  diag_cfg.show_type = false;
  diag_cfg.show_module = false;
  st.diag = fy_diag_create(&diag_cfg);
  if (st.diag) {
    fy_diag_set_collect_errors(st.diag, true);
    fy_parse_cfg cfg{};
    // Documents without a %YAML directive are YAML 1.2; duplicate keys are the composer's
    // business (the last value wins).
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                                FYPCF_JSON_NONE | FYPCF_ALLOW_DUPLICATE_KEYS);
    cfg.diag = st.diag;
    st.parser = fy_parser_create(&cfg);
  }
  if (!st.parser || fy_parser_set_string(st.parser, st.input.data(), st.input.size()) != 0) {
    st.error = ReaderError{"the YAML reader could not start", std::nullopt};
  }
}

DocumentReader::~DocumentReader() {
  if (state_->iter) {
    fy_token_iter_destroy(state_->iter);
  }
  if (state_->parser) {
    fy_parser_destroy(state_->parser);
  }
  if (state_->diag) {
    fy_diag_destroy(state_->diag);
  }
}

std::expected<std::optional<JsonValue>, ReaderError> DocumentReader::next() {
  State& st = *state_;
  if (st.error) {
    return std::unexpected(*st.error);
  }
  while (!st.done) {
    if (st.cancel.requested_at_step(++st.events)) {
      st.error = ReaderError{"reading was cancelled", std::nullopt};
      return std::unexpected(*st.error);
    }
    fy_event* ev = fy_parser_parse(st.parser);
    if (ev == nullptr) {
      // The stream ends with its own event; no event before it is a failure.
      st.error = st.parser_error();
      return std::unexpected(*st.error);
    }
    if (const fy_mark* mark = fy_event_start_mark(ev)) {
      st.at = std::make_pair(static_cast<std::uint64_t>(std::max(mark->line, 0)),
                             static_cast<std::uint64_t>(std::max(mark->column, 0)));
    }
    std::expected<void, ReaderError> step;
    std::optional<JsonValue> finished;
    switch (ev->type) {
    case FYET_STREAM_END:
      st.done = true;
      break;
    case FYET_DOCUMENT_START:
      st.root.reset();
      st.streaming = static_cast<bool>(st.sink);
      break;
    case FYET_DOCUMENT_END:
      finished = st.root ? std::move(*st.root) : JsonValue::null();
      st.root.reset();
      st.anchors.clear();
      st.replaced.clear();
      break;
    case FYET_ALIAS:
      step = st.on_alias(*ev);
      break;
    case FYET_SCALAR:
      step = st.on_scalar(*ev);
      break;
    case FYET_SEQUENCE_START:
      step = st.on_start(ev->sequence_start.anchor, false);
      break;
    case FYET_MAPPING_START:
      step = st.on_start(ev->mapping_start.anchor, true);
      break;
    case FYET_SEQUENCE_END:
    case FYET_MAPPING_END:
      step = st.on_end();
      break;
    default:
      break;
    }
    fy_parser_event_free(st.parser, ev);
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

void DocumentReader::set_cancel(CancelCheck cancel) {
  state_->cancel = cancel;
}

void DocumentReader::stream_root_elements(ElementSink sink) {
  state_->sink = std::move(sink);
  state_->streaming = static_cast<bool>(state_->sink);
}

std::expected<qn_json::JsonArray, ReaderError> read_all(std::string_view input,
                                                        std::uint64_t alias_byte_limit) {
  DocumentReader reader(input, alias_byte_limit);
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

} // namespace qn_convert::yaml::reader
