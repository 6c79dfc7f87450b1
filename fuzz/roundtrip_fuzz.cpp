// Reading what the writers wrote gives an equal value, and the writers size their buffer
// exactly.
#include "qn_core/qn_core.hpp"
#include "qn_json/writer.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(const qn_json::JsonValue& value, std::string_view indent) {
  std::string out;
  if (!qn_json::write(value, out, qn_json::WriteOptions{indent})) {
    std::abort();
  }
  // Outputs of 30 bytes or fewer are exempt, since a std::string that short can have a capacity it
  // never asked for.
  if (out.size() > 30 && out.capacity() != out.size()) {
    std::abort();
  }
  // Read back with trailing commas and comments both off, so whatever the writer produced must be
  // strict JSON.
  auto back = qn_core::parse::parse_json(out, false, false);
  if (!back || !(*back == value)) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = qn_core::parse::parse_json(text, false, false);
  if (!value) {
    return 0;
  }
  check(*value, "");
  check(*value, "\t");
  // This pass writes a key-sorted copy with two-space indent and compares the result against that
  // copy, not the original.
  check(qn_core::sort_keys(*value), "  ");
  return 0;
}
