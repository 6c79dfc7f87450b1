// JSON5 conversion: never crashes; what it accepts is strict JSON that formats to itself;
// what it refuses is placed inside the text.
#include "qn_core/qn_core.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  static const qn_core::IndentStyle styles[] = {
      qn_core::IndentStyle::TwoSpaces, qn_core::IndentStyle::FourSpaces, qn_core::IndentStyle::Tab};
  auto indent = styles[data[0] % 3];
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto out = qn_core::json5_to_json(text, indent);
  if (!out) {
    const qn_core::ParseError* error = out.error().parse_error();
    if (out.error().kind() != qn_core::CoreErrorKind::Json5 || error == nullptr ||
        error->offset > text.size() || error->line == 0 || error->column == 0) {
      std::abort();
    }
    (void)out.error().display();
    return 0;
  }
  auto again = qn_core::format_json(*out, false, indent);
  if (!again || *again != *out) {
    std::abort();
  }
  return 0;
}
