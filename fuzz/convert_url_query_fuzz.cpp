// JSON to URL query through `convert`; the first byte picks the options. Encoded output keeps
// only the characters a query may hold.
#include "qn_convert/convert.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t control = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  qn_convert::ConvertOptions options;
  options.set("mode", std::string((control & 1) ? "form" : "query"));
  const bool encode = (control & 2) == 0;
  options.set("encode", encode);

  auto result = qn_convert::convert("url-query", input, options);
  if (result && encode) {
    for (char c : *result) {
      bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("!'()*-._~%&=+").find(c) != std::string_view::npos;
      if (!ok) {
        std::abort();
      }
    }
  }
  return 0;
}
