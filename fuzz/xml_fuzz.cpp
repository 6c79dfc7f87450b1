// XML in both directions through `convert`, and the pull reader on its own. The first byte
// picks the direction and the options. Whatever the reader accepts must give JSON that the
// engine reads back; JSON whose names the writer can carry must give XML the reader accepts.
#include "qn_convert/convert.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/xml_parser.hpp"
#include "qn_convert/xml_text.hpp"
#include "qn_json/unicode.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace parser = qn_convert::xml::parser;

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

// Runs the reader to its end; returns whether it got there without an error.
bool read_through(std::string_view text, std::size_t* roots) {
  parser::Reader reader(text);
  std::size_t last = reader.position();
  for (;;) {
    auto event = reader.next();
    check(reader.position() <= text.size() && reader.position() >= last);
    last = reader.position();
    if (!event) {
      return false;
    }
    if (event->kind == parser::EventKind::Eof) {
      return reader.open_elements() == 0;
    }
    if (event->kind == parser::EventKind::Start || event->kind == parser::EventKind::Empty) {
      check(event->depth >= 1 && event->depth <= parser::MAX_OPEN_ELEMENTS + 1);
      if (event->depth == 1 && roots != nullptr) {
        ++*roots;
      }
      parser::AttributeReader attributes(event->text);
      for (int i = 0; i < 100000; ++i) {
        auto attribute = attributes.next();
        if (!attribute || !*attribute) {
          break;
        }
      }
    }
  }
}

// Whether every member name is something the writer turns into a well-formed name.
bool names_writable(const qn_json::JsonValue& root, std::string_view prefix) {
  std::vector<const qn_json::JsonValue*> stack{&root};
  while (!stack.empty()) {
    const qn_json::JsonValue* v = stack.back();
    stack.pop_back();
    if (v->is_array()) {
      for (const auto& e : v->as_array()) {
        stack.push_back(&e);
      }
    } else if (v->is_object()) {
      for (const auto& m : v->as_object()) {
        std::string_view name = m.key();
        if (!prefix.empty() && name.starts_with(prefix)) {
          name.remove_prefix(prefix.size());
        } else if (name == "#text") {
          stack.push_back(&m.value);
          continue;
        }
        if (!qn_convert::xml::check_name(name, "rootName")) {
          return false;
        }
        stack.push_back(&m.value);
      }
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const prefixes[] = {"@_", "", "-", "a"};
  static const char* const roots[] = {"root", "", "a", " x "};
  qn_convert::ConvertOptions options;
  const std::string prefix = prefixes[(control >> 1) & 3];
  options.set("attributePrefix", prefix);
  if ((control & 8) == 0) {
    options.set("rootName", std::string(roots[(control >> 4) & 3]));
  }
  if (control & 64) {
    options.set("arrayNodeName", std::string("li"));
  }

  if (control & 1) {
    read_through(input, nullptr);
    auto result = qn_convert::convert("xml-to-json", input, options);
    // Text that is not UTF-8 passes through as it is, and the JSON reader refuses it.
    if (result && qn_json::is_valid_utf8(input)) {
      check(qn_convert::json::parse_input(*result).has_value());
    }
    return 0;
  }
  auto result = qn_convert::convert("json-to-xml", input, options);
  if (!result) {
    return 0;
  }
  auto value = qn_convert::json::parse_input(input);
  check(value.has_value());
  if (names_writable(*value, prefix)) {
    std::size_t root_count = 0;
    check(read_through(*result, &root_count));
    check(root_count == 1);
    auto back = qn_convert::convert("xml-to-json", *result, options);
    check(back.has_value() || back.error().kind == qn_convert::ConvertErrorKind::TooDeep);
  }
  return 0;
}
