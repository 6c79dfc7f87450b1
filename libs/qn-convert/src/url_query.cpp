#include "qn_convert/url_query.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"

#include <limits>

namespace qn_convert {

namespace {

using qn_json::JsonKind;
using qn_json::JsonValue;

bool is_kept(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
  case '!':
  case '\'':
  case '(':
  case ')':
  case '*':
  case '-':
  case '.':
  case '_':
  case '~':
    return true;
  default:
    return false;
  }
}

// Appends the component as written. Form mode turns every "%20" of the encoded text into "+";
// only an encoded space can produce "%20", since "%" itself is always encoded.
template <class Out> void encode_to(std::string_view text, bool form, bool encode, Out& out) {
  if (!encode) {
    out.append(text);
    return;
  }
  static constexpr char UPPER_HEX_DIGITS[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (is_kept(c)) {
      continue;
    }
    out.append(text.substr(run, i - run));
    run = i + 1;
    if (c == ' ' && form) {
      out.push_back('+');
    } else {
      char esc[3] = {'%', UPPER_HEX_DIGITS[c >> 4], UPPER_HEX_DIGITS[c & 15]};
      out.append(std::string_view(esc, 3));
    }
  }
  out.append(text.substr(run));
}

void value_text_to(const JsonValue& value, OutputBuffer& out) {
  switch (value.kind()) {
  case JsonKind::Null:
    return;
  case JsonKind::Bool:
    out.append(value.as_bool() ? "true" : "false");
    return;
  case JsonKind::Number:
    out.append(json::number_text(value.number_text()));
    return;
  case JsonKind::String:
    out.append(value.as_string());
    return;
  case JsonKind::Array:
  case JsonKind::Object:
    json::write_value(value, 0, false, 0, out);
    return;
  }
}

// Calls `on_pair(key, value)` for every pair of the value in order, `key` holding the pair's
// key; `value` is null for an empty container. `key` comes back as it went in. A member name
// joins the key through `append_name(key, name)` once, when the walk enters the member, so a
// long name costs its length once and not once per pair below it. The recursion stops at
// QUERY_MAX_DEPTH, so the call depth is bounded whatever the input.
template <class OnPair, class AppendName>
void walk_query(std::string& key, const JsonValue& value, std::size_t depth, OnPair& on_pair,
                const AppendName& append_name) {
  const bool expand = depth < QUERY_MAX_DEPTH;
  if (expand && value.is_object()) {
    const qn_json::JsonObject& object = value.as_object();
    if (object.empty()) {
      if (!key.empty()) {
        on_pair(key, nullptr);
      }
      return;
    }
    const std::size_t base = key.size();
    for (const qn_json::JsonMember& member : object) {
      if (base > 0) {
        key.push_back('.');
      }
      append_name(key, member.key());
      walk_query(key, member.value, depth + 1, on_pair, append_name);
      key.resize(base);
    }
    return;
  }
  if (expand && value.is_array()) {
    const qn_json::JsonArray& array = value.as_array();
    if (array.empty()) {
      if (!key.empty()) {
        on_pair(key, nullptr);
      }
      return;
    }
    for (const JsonValue& element : array) {
      walk_query(key, element, depth + 1, on_pair, append_name);
    }
    return;
  }
  on_pair(key, &value);
}

} // namespace

void flatten_query(std::vector<QueryPair>& pairs, const std::string& prefix, const JsonValue& value,
                   std::size_t depth) {
  std::string key = prefix;
  auto on_pair = [&pairs](const std::string& k, const JsonValue* v) { pairs.emplace_back(k, v); };
  walk_query(key, value, depth, on_pair,
             [](std::string& k, std::string_view name) { k.append(name); });
}

std::string query_value_text(const JsonValue& value) {
  OutputBuffer out(std::numeric_limits<std::uint64_t>::max());
  value_text_to(value, out);
  return std::string(out.view());
}

std::string encode_query_component(std::string_view text, std::string_view mode, bool encode) {
  OutputBuffer out(std::numeric_limits<std::uint64_t>::max());
  encode_to(text, mode == "form", encode, out);
  return std::string(out.view());
}

std::expected<std::string, ConvertError> json_to_url_query(std::string_view input,
                                                           const ConvertOptions& options,
                                                           const CancelCheck& cancel) {
  std::string mode = options.choice("mode", {"query", "form"}, "query");
  bool encode = options.flag("encode", true);
  auto root = json::parse_input(input);
  if (!root) {
    return std::unexpected(std::move(root.error()));
  }
  if (!root->is_object()) {
    return std::unexpected(ConvertError::unsupported("JSON → Query 仅支持对象作为根节点"));
  }
  const bool form = mode == "form";
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  // Keys repeat on every pair, so the output usually outgrows the input; reserving address
  // space up front spares the copies of a growing buffer.
  out.reserve(2 * input.size());
  bool first = true;
  auto on_pair = [&](const std::string& key, const JsonValue* value) {
    if (!first) {
      out.push_back('&');
    }
    first = false;
    // Already encoded. Past the output limit this only counts, so a pair costs its value.
    out.append(key);
    out.push_back('=');
    if (value == nullptr) {
      return;
    }
    switch (value->kind()) {
    case JsonKind::String:
      encode_to(value->as_string(), form, encode, out);
      break;
    case JsonKind::Number:
      encode_to(json::number_text(value->number_text()), form, encode, out);
      break;
    default:
      encode_to(query_value_text(*value), form, encode, out);
      break;
    }
  };
  // The key is kept encoded: every name is encoded once, when the walk enters its member.
  std::string key;
  walk_query(key, *root, 0, on_pair,
             [&](std::string& k, std::string_view name) { encode_to(name, form, encode, k); });
  return std::move(out).finish();
}

} // namespace qn_convert
