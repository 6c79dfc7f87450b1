// CSV in both directions through `convert`. The first byte picks the options; for UTF-8 input
// the CSV reader's output must always be JSON that the engine reads back.
#include "qn_convert/convert.hpp"
#include "qn_convert/json.hpp"
#include "qn_json/unicode.hpp"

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
  static const char* const delimiters[] = {",", ";", "\t", "", "；", "\"", "ab", "\n"};

  qn_convert::ConvertOptions options;
  options.set("delimiter", std::string(delimiters[control & 7]));
  options.set("header", (control & 8) != 0);
  options.set("typeInference", (control & 16) != 0);
  const bool reverse = (control & 32) != 0;

  auto result = qn_convert::convert(reverse ? "csv-to-json" : "json-to-csv", input, options);
  // The program's texts are UTF-8; invalid bytes pass through to the output unchanged.
  if (reverse && result && qn_json::is_valid_utf8(input)) {
    auto back = qn_convert::json::parse_input(*result);
    if (!back || !back->is_array()) {
      std::abort();
    }
  }
  if (!reverse && result && (control & 64) != 0) {
    // Whatever the writer produced, the reader takes without crashing.
    (void)qn_convert::convert("csv-to-json", *result, options);
  }
  return 0;
}
