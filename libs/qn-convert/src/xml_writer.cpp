/*
 * Writes a JSON value as indented XML. json_to_xml parses the input and drives an ElementWriter in
 * wrapping mode, where each array becomes an element holding one child per entry, named by the
 * item name. write_element uses the same writer without wrapping, so array entries become repeated
 * siblings. Members whose names start with the attribute prefix become attributes, "#text" becomes
 * text, and the rest become child elements indented two spaces per level.
 */
#include "qn_convert/xml_writer.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_convert/xml_text.hpp"

namespace qn_convert::xml {

using qn_json::JsonArray;
using qn_json::JsonKind;
using qn_json::JsonObject;

namespace {

// The escaped scalar text of a value as the writer sees it: arrays are wrapped first when
// `wrap` is set (a raw array's elements are wrapped, the array itself not).
class ElementWriter {
public:
  ElementWriter(OutputBuffer& out, std::string_view prefix, std::string_view item, bool wrap)
      : out_(out), prefix_(prefix), item_(item), wrap_(wrap) {}

  // Null gives a self-closing tag, and objects and wrapped arrays go to object. Other scalars are
  // written inline between the open and close tags.
  void element(std::string_view name, const JsonValue& v, std::size_t depth) {
    switch (v.kind()) {
    case JsonKind::Null:
      out_.push_back('<');
      out_.append(name);
      out_.append("/>");
      return;
    case JsonKind::Array:
      // In wrapping mode, [1,null] named a becomes <a> holding <item/> and then <item>1</item>,
      // with nulls first.
      if (wrap_) {
        object(name, nullptr, &v.as_array(), depth);
      } else {
        // Each element with the same name and depth, joined by LF.
        bool first = true;
        for (const auto& e : v.as_array()) {
          if (!first) {
            // Only the first entry follows the caller's indentation, because element writes no
            // indent of its own.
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
    // Null for the synthetic item member of a wrapper, whose entries are passed separately.
    const JsonValue* value;
    bool raw_array;
  };

  // For a wrapper (items set), presents one member named by the item name, with the entries as the
  // second argument. Otherwise presents each object member in order with a null second argument,
  // marking it raw when not wrapping.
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
    if (items != nullptr) {
      // The wrapper's item member holds the array of wrapped elements.
      JsonArray wrapped;
      wrapped.reserve(items->size());
      for (const auto& e : *items) {
        wrapped.push_back(wrap_arrays(e, item_));
      }
      std::string json_text;
      // Written as compact JSON and then escaped. This is reached only when the item name itself
      // starts with the attribute prefix, in the attribute pass.
      json::write_value(JsonValue::array(std::move(wrapped)), 0, false, 0, json_text);
      escape_to(json_text, out_);
      return;
    }
    if (m.raw_array || !m.value->is_array()) {
      append_scalar(*m.value, false);
    } else {
      append_scalar(*m.value, true);
    }
  }

  // Null writes nothing, and numbers use their stored text. Objects and arrays become compact JSON
  // that is then escaped. In wrapping mode they are first wrapped with wrap_arrays, unless the
  // value is an array and wrap_first is false.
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

  // Wrapper members are never empty; a null or "" value is, and this decides whether text gets its
  // own line.
  bool scalar_is_empty(const Member& m, const JsonArray* items) {
    if (items != nullptr) {
      return false;
    }
    const JsonValue& v = *m.value;
    return v.is_null() || (v.is_string() && v.as_string().empty());
  }

  void indent(std::size_t depth) { out_.append_repeat(depth * 2, ' '); }

  // With no child members, the text goes inline before the close tag. Otherwise the text sits on
  // its own unindented line, each child on a line at depth+1, and the close tag on a new line at
  // depth.
  void object(std::string_view name, const JsonObject* obj, const JsonArray* items,
              std::size_t depth) {
    out_.push_back('<');
    out_.append(name);
    // Attributes, in member order.
    if (!prefix_.empty()) {
      each_member(obj, items, [&](const Member& m, const JsonArray* its) {
        if (!m.name.starts_with(prefix_)) {
          return;
        }
        // Null attributes are left out. True becomes a bare name, so {"@_on":true} gives <x on>,
        // while false is written as on="false".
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
    const Member* text = nullptr;
    Member text_member{};
    bool has_children = false;
    each_member(obj, items, [&](const Member& m, const JsonArray*) {
      if (m.name == "#text") {
        // m refers to a temporary Member, so it is copied before a pointer is kept. With several
        // "#text" members, the last one wins.
        text_member = m;
        text = &text_member;
      } else if (prefix_.empty() || !m.name.starts_with(prefix_)) {
        has_children = true;
      }
    });
    if (!has_children) {
      if (text != nullptr) {
        append_member_scalar(*text, nullptr);
      }
      close(name);
      return;
    }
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
      const JsonArray* lines = its;
      // A raw array member is spread into sibling lines. In wrapping mode an array instead goes
      // through element, which wraps it.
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
    // An empty raw array as the only child writes no line, so the close tag stays on the same
    // line, as in <x></x>.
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
  // prefix_ and item_ are views, so the strings behind them must outlive the writer.
  std::string_view prefix_;
  std::string_view item_;
  bool wrap_;
};

} // namespace

// Turns every array at any depth into an object whose single member, named by the item name, holds
// the wrapped entries, so [1,[2]] becomes {"item":[1,{"item":[2]}]}. Objects are rebuilt with
// wrapped values, and scalars are returned as copies.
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

std::string write_element(std::string_view name, const JsonValue& value, std::size_t depth,
                          std::string_view attribute_prefix) {
  OutputBuffer out;
  // The empty item name is never read, because the writer reads item_ only when wrapping.
  ElementWriter(out, attribute_prefix, {}, false).element(name, value, depth);
  return std::string(out.view());
}

// Unlike append_scalar, the text is not escaped and containers are never wrapped.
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

std::expected<std::string, ConvertError>
json_to_xml(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel) {
  // Unlike the reader, a blank rootName falls back to "root", so the output always has a named
  // root element.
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
  if (auto ok = check_name(root, "rootName"); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = check_name(item, "arrayNodeName"); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // Options are checked before parsing, so an invalid name is reported even when the JSON is
  // broken.
  auto value = json::parse_input(input);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  out.reserve(input.size() * 3); // untouched capacity costs nothing
  // Arrays are wrapped as they are written, so the value is never copied.
  ElementWriter(out, prefix, item, true).element(root, *value, 0);
  out.push_back('\n');
  return std::move(out).finish();
}

} // namespace qn_convert::xml
