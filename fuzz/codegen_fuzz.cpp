// The four code generators on arbitrary text. The first byte picks the options; the rest is
// the input. Besides not crashing: all generators read the input alike, so they fail alike;
// a sample that reads always gives TypeScript, Go and a schema, and the schema is JSON.

#include "qn_convert/convert.hpp"
#include "qn_convert/go.hpp"
#include "qn_convert/java.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/json_schema.hpp"
#include "qn_convert/typescript.hpp"
#include "qn_json/reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t bits = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const names[] = {"", "my root", "$ref", "_", "class", "123", "名字", "a-b"};
  std::string name = names[bits & 7];

  qn_convert::ConvertOptions options{
      {"rootName", name},
      {"className", name},
      {"packageName", std::string((bits & 8) ? "" : " org.sample ")},
      {"exportInterface", (bits & 16) != 0},
      {"optionalFields", (bits & 32) != 0},
      {"usePointer", (bits & 32) != 0},
      {"jsonTag", (bits & 64) != 0},
      {"useLombok", (bits & 64) != 0},
      {"requireAll", (bits & 128) != 0},
      {"draft", std::string((bits & 16) ? "2020-12" : "draft-07")},
  };

  auto ts = qn_convert::json_to_typescript(input, options);
  auto schema = qn_convert::json_to_json_schema(input, options);
  auto go = qn_convert::json_to_go(input, options);
  auto java = qn_convert::json_to_java(input, options);

  auto read = qn_convert::json::parse_input(input);
  if (!read) {
    for (const auto* result : {&ts, &schema, &go, &java}) {
      check(!result->has_value() && result->error() == read.error());
    }
    return 0;
  }
  auto too_large = [](const auto& r) {
    return !r && r.error().kind == qn_convert::ConvertErrorKind::OutputTooLarge;
  };
  check(ts.has_value() || too_large(ts));
  check(go.has_value() || too_large(go));
  check(schema.has_value() || too_large(schema));
  check(java.has_value() || too_large(java) ||
        java.error().kind == qn_convert::ConvertErrorKind::Unsupported);
  if (schema) {
    check(qn_json::read(*schema).has_value());
  }
  return 0;
}
