/*
 * Converts an XML document into indented JSON text. xml_to_json pulls events from parser::Reader
 * and builds a tree of XmlElement on a stack of open elements. It then hands the single finished
 * root to element_value, which turns each element into a typed scalar or into an object of grouped
 * children, "#text" and prefixed attributes. collapse_array_wrappers then replaces each object
 * whose only member is an array named by the item name with that array, undoing the wrapping that
 * the JSON-to-XML writer adds.
 */
#include "qn_convert/xml_reader.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_convert/xml_parser.hpp"
#include "qn_convert/xml_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace qn_convert::xml {

using qn_json::JsonArray;
using qn_json::JsonObject;

namespace {

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

bool is_hex(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Exactly "true" or "false" becomes a boolean. "0x" followed only by hex digits is read as an
// unsigned 64-bit value and written through a double, so "0x1F" gives 31 and values above 2^53 may
// lose precision. Other text must pass the decimal check and read back finite, otherwise it stays
// a string.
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
    // from_chars also fails on more than 64 bits, and then the text falls through to the decimal
    // check, as a lone "0x" does.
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

// Replaces an object whose single member is keyed by the item name and holds an array with that
// array, then recurses into the result, so {"item":[1,{"item":[2]}]} becomes [1,[2]]. An item
// member holding a scalar or an object is kept.
void collapse_in_place(JsonValue& v, std::string_view item) {
  if (v.is_object()) {
    JsonObject& o = v.as_object();
    if (o.size() == 1 && o.at(0).key() == item && o.at(0).value.is_array()) {
      // The array is moved to a local first because assigning straight from o would destroy the
      // object that owns it.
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

// Maps a byte offset in the input to the line and column reported with the XML error.
ConvertError error_at(std::string_view input, std::size_t position, std::string message) {
  const auto [line, column] = parser::line_column(input, position);
  return ConvertError::xml(line, column, std::move(message));
}

} // namespace

// A leaf with neither children nor attributes becomes its typed text, or "" when there is no text.
// For example, <a id="7"><b>1</b><b>2</b><c>x</c>hi</a> gives
// {"b":[1,2],"c":"x","#text":"hi","@_id":"7"}. Attribute values stay strings.
JsonValue element_value(const XmlElement& element, std::string_view prefix, std::string_view item) {
  JsonValue typed;
  // Typed once so the leaf return and the "#text" member share the result.
  if (!element.text.empty()) {
    typed = typed_text(element.text);
  }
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
      std::size_t g = names.size();
      // While at most 16 names are known, a linear find is used; g ends equal to names.size() when
      // the name is new.
      if (names.size() <= LINEAR) {
        g = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
      } else if (auto it = index.find(name); it != index.end()) {
        g = it->second;
      }
      if (g == names.size()) {
        names.push_back(name);
        counts.push_back(0);
        // At the 17th distinct name the index is built from all names so far, and later new names
        // are added as they appear, so the index covers every group once lookups switch to it.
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
      // A child named by the item name gets an array even when it appears once, so
      // <x><item>1</item></x> gives {"item":[1]} and then collapses to [1].
      if (counts[g] > 1 || names[g] == item) {
        JsonArray items;
        items.reserve(counts[g]);
        values[g] = JsonValue::array(std::move(items));
      }
    }
    // Children are converted in document order, so each array keeps the order of its entries.
    for (std::size_t c = 0; c < n; ++c) {
      JsonValue& slot = values[group_of[c]];
      if (slot.is_array()) {
        slot.as_array().push_back(element_value(element.children[c], prefix, item));
      } else {
        slot = element_value(element.children[c], prefix, item);
      }
    }
    o.reserve(names.size() + element.attributes.size() + 1);
    for (std::size_t g = 0; g < names.size(); ++g) {
      o.insert(names[g], std::move(values[g]));
    }
  }
  if (!element.text.empty()) {
    o.insert("#text", std::move(typed));
  }
  // The reader refuses a repeated name, so attributes alone need no look-up; beside children
  // or text, a prefixed name may still meet one of theirs.
  const bool alone = o.empty();
  o.reserve(o.size() + element.attributes.size());
  std::string key;
  for (const auto& [name, value] : element.attributes) {
    // The key buffer is reused across attributes; with the default prefix, id becomes "@_id".
    key.assign(prefix);
    key += name;
    if (alone) {
      o.append_new(qn_json::JsonText(key), JsonValue::string(value));
    } else {
      o.insert(std::string_view(key), JsonValue::string(value));
    }
  }
  return JsonValue::object(std::move(o));
}

JsonValue collapse_array_wrappers(JsonValue value, std::string_view item_name) {
  collapse_in_place(value, item_name);
  return value;
}

// Fails on blank input, on an invalid option name, on parser or attribute errors (with line and
// column), on nesting deeper than CONVERT_MAX_DEPTH, on cancellation, and when there are zero
// roots or several.
std::expected<std::string, ConvertError>
xml_to_json(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel) {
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
  // A blank item name falls back to "item" instead of failing.
  if (item.empty()) {
    item = "item";
  }
  // An empty root name skips the check because it only means the root is dropped.
  if (!root_name.empty()) {
    if (auto ok = check_name(root_name, "rootName"); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }
  if (auto ok = check_name(item, "arrayNodeName"); !ok) {
    return std::unexpected(std::move(ok.error()));
  }

  parser::Reader reader(input);
  std::vector<XmlElement> open;
  std::vector<XmlElement> top;
  std::size_t roots_started = 0;
  // A closed element goes to the parent on top of the stack, or to top when nothing is open.
  const auto finish = [&](XmlElement element) {
    if (open.empty()) {
      top.push_back(std::move(element));
    } else {
      open.back().children.push_back(std::move(element));
    }
  };
  for (std::uint64_t events = 1;; ++events) {
    // Cancellation is polled with a running event count that starts at 1.
    if (cancel.requested_at_step(events)) {
      return std::unexpected(ConvertError::cancelled());
    }
    auto event = reader.next();
    if (!event) {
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
      // Checked before pushing, so open never holds more than CONVERT_MAX_DEPTH elements.
      if (open.size() >= CONVERT_MAX_DEPTH) {
        return std::unexpected(ConvertError::too_deep(open.size() + 1, CONVERT_MAX_DEPTH));
      }
      // Counted at start because top only receives closed elements.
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
      // An End with no open element is ignored here.
      if (!open.empty()) {
        XmlElement element = std::move(open.back());
        open.pop_back();
        finish(std::move(element));
      }
      break;
    case parser::EventKind::Text:
      // Text outside any element is dropped. Each piece is trimmed on its own and pieces are
      // joined with no separator, so "a <b/> c" inside one element gives "ac".
      if (!open.empty()) {
        const std::string_view raw = event->text;
        // Unescaping runs only when an '&' is present, and trimming comes after it.
        if (raw.find('&') == std::string_view::npos) {
          open.back().text += text::trim(raw);
        } else {
          const std::string unescaped = unescape(raw);
          open.back().text += text::trim(unescaped);
        }
      }
      break;
    case parser::EventKind::CData:
      if (!open.empty()) {
        // CDATA is appended as is, with no trimming or unescaping.
        open.back().text += event->text;
      }
      break;
    case parser::EventKind::Eof:
      done = true;
      break;
    default:
      break;
    }
    if (done) {
      break;
    }
  }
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
  // An empty rootName, or one equal to the root's tag, drops the root. Any other rootName keeps
  // the document's own tag as the single key, so rootName "x" with <doc> gives {"doc":…}.
  if (root_name.empty() || root_name == root.name) {
    // The root element is removed.
  } else {
    JsonObject o;
    o.insert(std::string_view(root.name), std::move(value));
    value = JsonValue::object(std::move(o));
  }
  value = collapse_array_wrappers(std::move(value), item);
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  out.reserve(input.size() * 2); // untouched capacity costs nothing
  json::write_value(value, 0, true, 2, out);
  return std::move(out).finish();
}

} // namespace qn_convert::xml
