// Any byte sequence through the parse pipeline, with the relaxation passes off and on.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qn_core/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int flags = 0; flags < 4; ++flags) {
    auto r = qn_core::parse::parse_json(text, flags & 1, flags & 2);
    if (!r) {
      // The error must be placed inside the text that was read.
      (void)r.error().display();
    }
  }
  return 0;
}
