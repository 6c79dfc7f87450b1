/*
 * Converts between JSON and XML in both directions. json_to_xml checks the root and item names,
 * parses the JSON and streams it through ElementWriter. The writer turns objects into elements,
 * prefixed members into attributes and a `#text` member into text, and in wrapping mode turns each
 * array into a wrapper element whose children carry the item name. xml_to_json pulls events from
 * the parser's Reader and builds an XmlElement tree on a stack of open elements. element_value
 * then turns the single root into JSON, typing text and grouping repeated children into arrays,
 * and collapse_array_wrappers unwraps item-named wrappers, so an array written in wrapping mode
 * reads back as an array.
 */
#include "qn_convert/xml.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_convert/xml_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace qn_convert::xml {

using qn_json::JsonArray;
using qn_json::JsonKind;
using qn_json::JsonObject;

namespace {

bool is_ascii_letter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Appends the escaped text.
template <class Out> void escape_to(std::string_view s, Out& out) {
  // Copies each run of plain characters in one append and replaces each of the five characters
  // with its entity, e.g. `a<b` appends `a`, `&lt;`, then `b`. Because both quote kinds are
  // escaped, the result fits text and quoted attribute values alike.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::string_view entity;
    switch (s[i]) {
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '"':
      entity = "&quot;";
      break;
    case '\'':
      entity = "&apos;";
      break;
    default:
      continue;
    }
    out.append(s.substr(run, i - run));
    out.append(entity);
    run = i + 1;
  }
  out.append(s.substr(run));
}

// Lets escape_to write into a std::string, which needs nothing but `append`.
struct StringSink {
  std::string& s;
  void append(std::string_view t) { s.append(t); }
};

// The escaped scalar text of a value as the writer sees it: arrays are wrapped first when
// `wrap` is set (a raw array's elements are wrapped, the array itself not).
class ElementWriter {
public:
  // An empty `prefix` means no member is an attribute, `item` names a wrapper's children, and
  // `wrap` chooses wrapper elements for arrays. The buffer and both views are held by reference,
  // so they must outlive the writer.
  ElementWriter(OutputBuffer& out, std::string_view prefix, std::string_view item, bool wrap)
      : out_(out), prefix_(prefix), item_(item), wrap_(wrap) {}

  // Writes one value as an element named `name` with no newline before or after it; the caller has
  // already written the indentation of its first line.
  void element(std::string_view name, const JsonValue& v, std::size_t depth) {
    switch (v.kind()) {
    case JsonKind::Null:
      out_.push_back('<');
      out_.append(name);
      out_.append("/>");
      return;
    case JsonKind::Array:
      // In wrapping mode the array becomes one element whose children carry the item name, e.g.
      // `[1,2]` under `tags` gives `<tags>`, then `<item>1</item>` and `<item>2</item>` on
      // indented lines, then `</tags>`.
      if (wrap_) {
        object(name, nullptr, &v.as_array(), depth);
      } else {
        // Each element with the same name and depth, joined by LF.
        bool first = true;
        for (const auto& e : v.as_array()) {
          if (!first) {
            out_.push_back('\n');
          }
          first = false;
          element(name, e, depth);
        }
      }
      return;
    case JsonKind::Object:
      object(name, &v.as_object(), nullptr, depth);
      return;
    default:
      // Strings, numbers and booleans become `<name>text</name>` with the text escaped, so an
      // empty string gives `<name></name>`, unlike null's `<name/>`.
      out_.push_back('<');
      out_.append(name);
      out_.push_back('>');
      append_scalar(v, false);
      out_.append("</");
      out_.append(name);
      out_.push_back('>');
    }
  }

private:
  // A member as the writer sees it: `raw_array` marks an array whose elements are lines (the
  // item member of a wrapper, or any array when not wrapping).
  struct Member {
    std::string_view name;
    // Null for the wrapper's item member, whose elements come through the separate `items` pointer
    // instead.
    const JsonValue* value;
    bool raw_array;
  };

  // A wrapper (`items` set) yields exactly one member, named by the item name and flagged raw; an
  // object yields its members in order, raw only when not wrapping. `f` also receives `items`,
  // which is how callers tell the wrapper's member apart.
  template <class F> void each_member(const JsonObject* obj, const JsonArray* items, F&& f) {
    if (items != nullptr) {
      f(Member{item_, nullptr, true}, items);
      return;
    }
    for (const auto& m : *obj) {
      f(Member{m.key(), &m.value, !wrap_}, nullptr);
    }
  }

  // A member value's scalar text, escaped.
  void append_member_scalar(const Member& m, const JsonArray* items) {
    // The item member used as an attribute or as text: its elements are each wrapped and written
    // as one compact JSON array, escaped.
    if (items != nullptr) {
      // The wrapper's item member holds the array of wrapped elements.
      JsonArray wrapped;
      wrapped.reserve(items->size());
      for (const auto& e : *items) {
        wrapped.push_back(wrap_arrays(e, item_));
      }
      std::string json_text;
      json::write_value(JsonValue::array(std::move(wrapped)), 0, false, 0, json_text);
      escape_to(json_text, out_);
      return;
    }
    // A raw array is written as it stands. In wrapping mode any other array is wrapped first, so
    // the member `[1]` gives the escaped JSON of `{"item":[1]}`.
    if (m.raw_array || !m.value->is_array()) {
      append_scalar(*m.value, false);
    } else {
      append_scalar(*m.value, true);
    }
  }

  // Null writes nothing and containers become compact JSON text, escaped. In wrapping mode a
  // container is wrapped first, unless `wrap_first` is false and the value is itself an array.
  void append_scalar(const JsonValue& v, bool wrap_first) {
    switch (v.kind()) {
    case JsonKind::Null:
      return;
    case JsonKind::Bool:
      out_.append(v.as_bool() ? "true" : "false");
      return;
    case JsonKind::Number:
      out_.append(json::number_text(v.number_text()));
      return;
    case JsonKind::String:
      escape_to(v.as_string(), out_);
      return;
    default: {
      std::string json_text;
      if (wrap_ && (wrap_first || !v.is_array())) {
        json::write_value(wrap_arrays(v, item_), 0, false, 0, json_text);
      } else {
        json::write_value(v, 0, false, 0, json_text);
      }
      escape_to(json_text, out_);
    }
    }
  }

  // Decides whether the text needs a line of its own; the wrapper's item member never counts as
  // empty.
  bool scalar_is_empty(const Member& m, const JsonArray* items) {
    if (items != nullptr) {
      return false;
    }
    const JsonValue& v = *m.value;
    return v.is_null() || (v.is_string() && v.as_string().empty());
  }

  void indent(std::size_t depth) { out_.append_repeat(depth * 2, ' '); }

  // Exactly one of `obj` and `items` is non-null. The members are walked three times: first the
  // attributes for the start tag, then a scan for the text and for child members, then the
  // children themselves.
  void object(std::string_view name, const JsonObject* obj, const JsonArray* items,
              std::size_t depth) {
    out_.push_back('<');
    out_.append(name);
    // Attributes, in member order.
    if (!prefix_.empty()) {
      // Null attributes are left out and `true` is written as a bare name, e.g. `"@_checked":
      // true` gives ` checked`. `false` and every other value become `name="escaped text"`.
      each_member(obj, items, [&](const Member& m, const JsonArray* its) {
        if (!m.name.starts_with(prefix_)) {
          return;
        }
        if (its == nullptr && m.value->is_null()) {
          return;
        }
        out_.push_back(' ');
        out_.append(m.name.substr(prefix_.size()));
        if (its == nullptr && m.value->is_bool() && m.value->as_bool()) {
          return;
        }
        out_.append("=\"");
        append_member_scalar(m, its);
        out_.push_back('"');
      });
    }
    out_.push_back('>');
    // `text` points at a copy because the Member handed to the lambda is a temporary; with several
    // `#text` members the last one wins.
    const Member* text = nullptr;
    Member text_member{};
    bool has_children = false;
    each_member(obj, items, [&](const Member& m, const JsonArray*) {
      if (m.name == "#text") {
        text_member = m;
        text = &text_member;
      } else if (prefix_.empty() || !m.name.starts_with(prefix_)) {
        has_children = true;
      }
    });
    // Without children the text goes inline, e.g. `<a>x</a>`, and an object with neither text nor
    // children gives `<a></a>`.
    if (!has_children) {
      if (text != nullptr) {
        append_member_scalar(*text, nullptr);
      }
      close(name);
      return;
    }
    // With children, the text and each child take lines of their own, the children indented one
    // level deeper, and the end tag goes on a new line at this element's level.
    bool any_line = false;
    if (text != nullptr && !scalar_is_empty(*text, nullptr)) {
      // The escaped text of a number, boolean or container is never empty.
      out_.push_back('\n');
      append_member_scalar(*text, nullptr);
      any_line = true;
    }
    each_member(obj, items, [&](const Member& m, const JsonArray* its) {
      if (m.name == "#text" || (!prefix_.empty() && m.name.starts_with(prefix_))) {
        return;
      }
      // An array becomes several lines of elements named after the member when it is the wrapper's
      // items, or when not wrapping. Any other member is one element, and element() wraps it if
      // needed.
      const JsonArray* lines = its;
      if (lines == nullptr && m.raw_array && m.value->is_array()) {
        lines = &m.value->as_array();
      }
      if (lines == nullptr) {
        out_.push_back('\n');
        indent(depth + 1);
        element(m.name, *m.value, depth + 1);
        any_line = true;
        return;
      }
      // Null elements first, then the others, each group in array order.
      for (int pass = 0; pass < 2; ++pass) {
        for (const auto& e : *lines) {
          // Pass 0 keeps only nulls and pass 1 everything else, so the member `m` holding
          // `[1,null,2]` writes `<m/>`, `<m>1</m>`, `<m>2</m>`.
          if (e.is_null() != (pass == 0)) {
            continue;
          }
          out_.push_back('\n');
          indent(depth + 1);
          element(m.name, e, depth + 1);
          any_line = true;
        }
      }
    });
    // A child holding an empty array when not wrapping writes no line, so if every child is like
    // that the end tag follows `>` directly.
    if (any_line) {
      out_.push_back('\n');
      indent(depth);
    }
    close(name);
  }

  void close(std::string_view name) {
    out_.append("</");
    out_.append(name);
    out_.push_back('>');
  }

  OutputBuffer& out_;
  std::string_view prefix_;
  std::string_view item_;
  bool wrap_;
};

// ---- reading ------------------------------------------------------------------------------

bool is_hex(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// `true` and `false` become booleans. `0x` followed only by hex digits that fit 64 bits becomes a
// number by way of a double, so values above 2^53 can round, e.g. `0x1F` gives 31. A finite
// decimal literal becomes a formatted number, and anything else stays a string.
JsonValue typed_text(std::string_view t) {
  if (t == "true" || t == "false") {
    return JsonValue::boolean(t == "true");
  }
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    const std::string_view digits = t.substr(2);
    bool hex = true;
    for (char c : digits) {
      hex = hex && is_hex(c);
    }
    std::uint64_t v = 0;
    // A value above 2^64-1 fails from_chars, and a failed hex check falls through to the decimal
    // test.
    if (hex &&
        std::from_chars(digits.data(), digits.data() + digits.size(), v, 16).ec == std::errc()) {
      return JsonValue::number(json::format_number(static_cast<double>(v)));
    }
  }
  if (text::is_decimal_literal(t, true)) {
    const std::optional<double> d = json::read_number(t);
    if (d && std::isfinite(*d)) {
      return JsonValue::number(json::format_number(*d));
    }
  }
  return JsonValue::string(t);
}

// Replaces every object whose only member has the item name and holds an array with that array,
// then recurses into the result, so nested wrappers collapse too. With `item`,
// `{"item":[{"item":[1]}]}` becomes `[[1]]`; an object with more members stays an object.
void collapse_in_place(JsonValue& v, std::string_view item) {
  if (v.is_object()) {
    JsonObject& o = v.as_object();
    if (o.size() == 1 && o.at(0).key() == item && o.at(0).value.is_array()) {
      // Moved out first, because assigning to `v` destroys the object that holds it.
      JsonValue inner = std::move(o.at(0).value);
      v = std::move(inner);
    }
  }
  if (v.is_array()) {
    for (auto& e : v.as_array()) {
      collapse_in_place(e, item);
    }
  } else if (v.is_object()) {
    for (auto& m : v.as_object()) {
      collapse_in_place(m.value, item);
    }
  }
}

// Events read between two looks at the cancel flag.
constexpr std::uint64_t CANCEL_CHECK_EVENTS = 4096;

// Turns a byte offset into the input into the line and column that an XML error reports.
ConvertError error_at(std::string_view input, std::size_t position, std::string message) {
  const auto [line, column] = parser::line_column(input, position);
  return ConvertError::xml(line, column, std::move(message));
}

} // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  StringSink sink{out};
  escape_to(text, sink);
  return out;
}

// Only the five named entities are replaced. An `&` followed by anything else, such as a numeric
// reference, is kept as a literal `&` and the scan resumes right after it, so `&#38;` stays
// `&#38;` while `a&amp;b` becomes `a&b`.
std::string unescape(std::string_view text) {
  static constexpr std::pair<std::string_view, char> ENTITIES[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    char replacement = '&';
    for (const auto& [name, c] : ENTITIES) {
      if (text.substr(i).starts_with(name)) {
        replacement = c;
        i += name.size();
        break;
      }
    }
    out.push_back(replacement);
  }
  return out;
}

// Accepts a name that starts with an ASCII letter or `_` and continues with letters, digits, `-`,
// `.` or `_`. An empty name, a colon or any non-ASCII byte fails, and the error names the option
// `key`.
std::expected<void, ConvertError> check_name(std::string_view name, std::string_view key) {
  bool ok = !name.empty() && (is_ascii_letter(name[0]) || name[0] == '_');
  for (std::size_t i = 1; ok && i < name.size(); ++i) {
    const char c = name[i];
    ok = is_ascii_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
  }
  if (ok) {
    return {};
  }
  std::string message(key);
  message += " 不是合法的 XML 节点名：";
  message += name;
  return std::unexpected(ConvertError::invalid_option(key, std::move(message)));
}

// Rebuilds the value with each array, at any depth, replaced by an object that holds it under
// `item_name`, e.g. `[1,[2]]` gives `{"item":[1,{"item":[2]}]}`.
JsonValue wrap_arrays(const JsonValue& value, std::string_view item_name) {
  switch (value.kind()) {
  case JsonKind::Array: {
    JsonArray items;
    items.reserve(value.as_array().size());
    for (const auto& e : value.as_array()) {
      items.push_back(wrap_arrays(e, item_name));
    }
    JsonObject o;
    o.insert(item_name, JsonValue::array(std::move(items)));
    return JsonValue::object(std::move(o));
  }
  case JsonKind::Object: {
    JsonObject o;
    o.reserve(value.as_object().size());
    for (const auto& m : value.as_object()) {
      o.insert(m.key_text(), wrap_arrays(m.value, item_name));
    }
    return JsonValue::object(std::move(o));
  }
  default:
    return value;
  }
}

// Writes without wrapping and with an empty item name; `attribute_prefix` alone chooses which
// members become attributes.
std::string write_element(std::string_view name, const JsonValue& value, std::size_t depth,
                          std::string_view attribute_prefix) {
  OutputBuffer out;
  ElementWriter(out, attribute_prefix, {}, false).element(name, value, depth);
  return std::string(out.view());
}

// Unlike the writer's scalar text, this text is not escaped; containers give compact JSON.
std::string scalar_text(const JsonValue& value) {
  switch (value.kind()) {
  case JsonKind::Null:
    return {};
  case JsonKind::Bool:
    return value.as_bool() ? "true" : "false";
  case JsonKind::Number:
    return json::number_text(value.number_text());
  case JsonKind::String:
    return std::string(value.as_string());
  default: {
    std::string out;
    json::write_value(value, 0, false, 0, out);
    return out;
  }
  }
}

std::expected<std::string, ConvertError> json_to_xml(std::string_view input,
                                                     const ConvertOptions& options,
                                                     const CancelCheck& cancel) {
  // The root and item names are trimmed and fall back to their defaults when blank. The attribute
  // prefix is used untrimmed and may be empty, which writes no attributes.
  const std::string root_option = options.text("rootName", "root");
  std::string_view root = text::trim(root_option);
  if (root.empty()) {
    root = "root";
  }
  const std::string prefix = options.text("attributePrefix", "@_");
  const std::string item_option = options.text("arrayNodeName", "item");
  std::string_view item = text::trim(item_option);
  if (item.empty()) {
    item = "item";
  }
  // The names are checked before the input is parsed, so an invalid option is reported even for
  // JSON that does not parse.
  if (auto ok = check_name(root, "rootName"); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = check_name(item, "arrayNodeName"); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  auto value = json::parse_input(input);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  out.reserve(input.size() * 3); // untouched capacity costs nothing
  // Arrays are wrapped as they are written, so the value is never copied.
  ElementWriter(out, prefix, item, true).element(root, *value, 0);
  // The document ends with a newline after the root's end tag.
  out.push_back('\n');
  return std::move(out).finish();
}

// An element without children or attributes gives its typed text, or `""` when it has no text.
// Otherwise it gives an object holding the child groups, then `#text`, then the attributes, whose
// keys are the prefixed names and whose values are untyped strings.
JsonValue element_value(const XmlElement& element, std::string_view prefix, std::string_view item) {
  JsonValue typed;
  if (!element.text.empty()) {
    typed = typed_text(element.text);
  }
  // E.g. `<a>5</a>` gives 5 and `<a/>` gives `""`.
  if (element.children.empty() && element.attributes.empty()) {
    return element.text.empty() ? JsonValue::string("") : std::move(typed);
  }
  JsonObject o;
  if (!element.children.empty()) {
    // Groups by name in the order of first appearance: a look along the names for few
    // groups, a hash index once there are many.
    const std::size_t n = element.children.size();
    std::vector<std::string_view> names;
    std::vector<std::uint32_t> group_of(n);
    std::vector<std::uint32_t> counts;
    std::unordered_map<std::string_view, std::uint32_t> index;
    constexpr std::size_t LINEAR = 16;
    for (std::size_t c = 0; c < n; ++c) {
      const std::string_view name = element.children[c].name;
      // `g` starts at `names.size()`, which stands for a new group when the lookup finds nothing.
      std::size_t g = names.size();
      // Up to LINEAR+1 names the lookup is a linear search. The (LINEAR+1)th name moves every name
      // into `index`, and later new names are added as they appear, so the hash lookup always sees
      // every group.
      if (names.size() <= LINEAR) {
        g = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
      } else if (auto it = index.find(name); it != index.end()) {
        g = it->second;
      }
      if (g == names.size()) {
        names.push_back(name);
        counts.push_back(0);
        if (names.size() == LINEAR + 1) {
          for (std::size_t k = 0; k < names.size(); ++k) {
            index.emplace(names[k], static_cast<std::uint32_t>(k));
          }
        } else if (names.size() > LINEAR + 1) {
          index.emplace(name, static_cast<std::uint32_t>(g));
        }
      }
      group_of[c] = static_cast<std::uint32_t>(g);
      ++counts[g];
    }
    // A group of one child (not named by the item name) holds its value, the others arrays.
    std::vector<JsonValue> values(names.size());
    for (std::size_t g = 0; g < names.size(); ++g) {
      // A group becomes an array when it has several children or carries the item name, so
      // `<list><item>1</item></list>` gives `{"item":[1]}`, which collapse later turns into `[1]`.
      if (counts[g] > 1 || names[g] == item) {
        JsonArray items;
        items.reserve(counts[g]);
        values[g] = JsonValue::array(std::move(items));
      }
    }
    // The second pass fills each group in document order.
    for (std::size_t c = 0; c < n; ++c) {
      JsonValue& slot = values[group_of[c]];
      if (slot.is_array()) {
        slot.as_array().push_back(element_value(element.children[c], prefix, item));
      } else {
        slot = element_value(element.children[c], prefix, item);
      }
    }
    // The extra slot is for `#text`.
    o.reserve(names.size() + element.attributes.size() + 1);
    for (std::size_t g = 0; g < names.size(); ++g) {
      o.insert(names[g], std::move(values[g]));
    }
  }
  if (!element.text.empty()) {
    o.insert("#text", std::move(typed));
  }
  // `key` is reused for each attribute, so its buffer only grows to the longest prefixed name.
  std::string key;
  for (const auto& [name, value] : element.attributes) {
    key.assign(prefix);
    key += name;
    o.insert(std::string_view(key), JsonValue::string(value));
  }
  return JsonValue::object(std::move(o));
}

JsonValue collapse_array_wrappers(JsonValue value, std::string_view item_name) {
  collapse_in_place(value, item_name);
  return value;
}

std::expected<std::string, ConvertError> xml_to_json(std::string_view input,
                                                     const ConvertOptions& options,
                                                     const CancelCheck& cancel) {
  // Blank input fails before any option is read.
  if (text::is_blank(input)) {
    return std::unexpected(ConvertError::empty_input(DataFormat::Xml));
  }
  // The root name only counts when stored as text: otherwise the root is always removed.
  std::string root_option;
  if (const OptionValue* stored = options.find("rootName")) {
    if (const auto* s = std::get_if<std::string>(stored)) {
      root_option = *s;
    }
  }
  const std::string_view root_name = text::trim(root_option);
  const std::string prefix = options.text("attributePrefix", "@_");
  const std::string item_option = options.text("arrayNodeName", "item");
  std::string_view item = text::trim(item_option);
  if (item.empty()) {
    item = "item";
  }
  // A blank root name skips the check, since it means the root is dropped.
  if (!root_name.empty()) {
    if (auto ok = check_name(root_name, "rootName"); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  if (auto ok = check_name(item, "arrayNodeName"); !ok) {
    return std::unexpected(std::move(ok.error()));
  }

  // `open` is the stack of elements still being read. A finished element goes to its parent's
  // children, or to `top` when nothing is open, and `roots_started` counts elements begun while
  // nothing was open.
  parser::Reader reader(input);
  std::vector<XmlElement> open;
  std::vector<XmlElement> top;
  std::size_t roots_started = 0;
  const auto finish = [&](XmlElement element) {
    if (open.empty()) {
      top.push_back(std::move(element));
    } else {
      open.back().children.push_back(std::move(element));
    }
  };
  // `events` starts at 1, so the first look at the cancel flag comes after 4095 events.
  for (std::uint64_t events = 1;; ++events) {
    if (events % CANCEL_CHECK_EVENTS == 0 && cancel.requested()) {
      return std::unexpected(ConvertError::cancelled());
    }
    auto event = reader.next();
    if (!event) {
      // After a failure the reader stands at the error, so the line and column point there.
      return std::unexpected(error_at(input, reader.position(), event.error().description));
    }
    bool done = false;
    switch (event->kind) {
    case parser::EventKind::Start:
    case parser::EventKind::Empty: {
      auto tag = parser::read_attributes(*event, input, reader.position());
      if (!tag) {
        return std::unexpected(std::move(tag.error()));
      }
      // Opening an element while CONVERT_MAX_DEPTH elements are already open fails; attribute
      // errors in that tag are reported first.
      if (open.size() >= CONVERT_MAX_DEPTH) {
        return std::unexpected(ConvertError::too_deep(open.size() + 1, CONVERT_MAX_DEPTH));
      }
      if (open.empty()) {
        ++roots_started;
      }
      XmlElement element{std::move(tag->name), std::move(tag->attributes), {}, {}};
      if (event->kind == parser::EventKind::Start) {
        open.push_back(std::move(element));
      } else {
        finish(std::move(element));
      }
      break;
    }
    case parser::EventKind::End:
      if (!open.empty()) {
        XmlElement element = std::move(open.back());
        open.pop_back();
        finish(std::move(element));
      }
      break;
    case parser::EventKind::Text:
      // Text outside every element is dropped. Each piece is trimmed after unescaping and then
      // appended, so pieces around child elements join, e.g. `<a> x <b/> y </a>` gives the text
      // `xy`.
      if (!open.empty()) {
        const std::string_view raw = event->text;
        if (raw.find('&') == std::string_view::npos) {
          open.back().text += text::trim(raw);
        } else {
          const std::string unescaped = unescape(raw);
          open.back().text += text::trim(unescaped);
        }
      }
      break;
    case parser::EventKind::CData:
      // CDATA is appended as it stands, neither trimmed nor unescaped.
      if (!open.empty()) {
        open.back().text += event->text;
      }
      break;
    case parser::EventKind::Eof:
      done = true;
      break;
    // Comments, processing instructions, declarations and document types are skipped.
    default:
      break;
    }
    if (done) {
      break;
    }
  }
  // The reader gives Eof even with elements still open, so a root never closed never reaches `top`
  // and also ends here.
  if (top.empty()) {
    return std::unexpected(ConvertError::xml(1, 1, "XML 文档缺少根元素"));
  }
  // An element started after the root closed is a second root, closed or not.
  if (top.size() > 1 || roots_started > 1) {
    return std::unexpected(ConvertError::xml(1, 1, "XML 文档只能有一个根元素"));
  }
  open.clear();
  const XmlElement& root = top.front();
  JsonValue value = element_value(root, prefix, item);
  // When the option is blank or matches the root element's name, the root is dropped. Any other
  // name keeps the root under the root element's own name, not under the option's.
  if (root_name.empty() || root_name == root.name) {
    // The root element is removed.
  } else {
    JsonObject o;
    o.insert(std::string_view(root.name), std::move(value));
    value = JsonValue::object(std::move(o));
  }
  // Collapsing runs last, after the root has been kept or dropped.
  value = collapse_array_wrappers(std::move(value), item);
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  out.reserve(input.size() * 2); // untouched capacity costs nothing
  json::write_value(value, 0, true, 2, out);
  return std::move(out).finish();
}

} // namespace qn_convert::xml
