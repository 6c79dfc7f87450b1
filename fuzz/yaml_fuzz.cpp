// YAML in both directions through `convert`. The first byte picks the direction and the
// options. Whatever the reader accepts must give JSON the engine reads back; JSON written as
// YAML must read back as the same value (within the reader's nesting limit).
#include "qn_convert/convert.hpp"
#include "qn_convert/json.hpp"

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
  const std::uint8_t control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  qn_convert::ConvertOptions options;
  const double width = static_cast<double>((control >> 1) & 7) + 1;
  options.set("indent", width);

  if (control & 1) {
    auto result = qn_convert::convert("yaml-to-json", input, options);
    if (result) {
      check(qn_convert::json::parse_input(*result).has_value());
    }
    options.set("preserveComments", true);
    auto with_comments = qn_convert::convert("yaml-to-json", input, options);
    check(with_comments.has_value() == result.has_value());
    return 0;
  }
  auto yaml_text = qn_convert::convert("json-to-yaml", input, options);
  if (!yaml_text) {
    return 0;
  }
  auto value = qn_convert::json::parse_input(input);
  check(value.has_value());
  if (qn_convert::json::value_depth(*value) > 128) {
    return 0;
  }
  std::string expected;
  qn_convert::json::write_value(*value, 0, true, static_cast<std::size_t>(width), expected);
  auto back = qn_convert::convert("yaml-to-json", *yaml_text, options);
  check(back.has_value());
  check(*back == expected);
  return 0;
}
