// Formatting and minifying agree: both accept or both refuse with the same error, and
// each one's output turns into the other's.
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
  // The first byte picks the options: its value mod 3 picks the indent and bit 2 turns on sorting;
  // 0x07 gives 7 % 3 = 1, four spaces, with sorting on. The rest is the JSON text.
  auto indent = styles[data[0] % 3];
  bool sort = (data[0] & 4) != 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto pretty = qn_core::format_json(text, sort, indent);
  auto compact = qn_core::minify_json(text, sort);
  if (pretty.has_value() != compact.has_value()) {
    std::abort();
  }
  if (!pretty) {
    // A refusal must be the same error from both calls and of the Parse kind.
    if (!(pretty.error() == compact.error()) ||
        pretty.error().kind() != qn_core::CoreErrorKind::Parse) {
      std::abort();
    }
    (void)pretty.error().display();
    return 0;
  }
  // Cross-check: minifying the pretty text must give the compact text, and formatting the compact
  // text with the same options must give the pretty text.
  auto minified = qn_core::minify_json(*pretty, sort);
  auto formatted = qn_core::format_json(*compact, sort, indent);
  if (!minified || *minified != *compact || !formatted || *formatted != *pretty) {
    std::abort();
  }
  return 0;
}
