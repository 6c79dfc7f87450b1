// The settings and window-state readers on arbitrary bytes: they must never crash, and what
// they accept must survive a write and a second read unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qn_platform/config.hpp"

namespace {

bool finite_floats(const qn_platform::config::WindowState& w) {
  return std::isfinite(w.width) && std::isfinite(w.height) && (!w.x || std::isfinite(*w.x)) &&
         (!w.y || std::isfinite(*w.y));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qn_platform::config;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto settings = parse_settings(text)) {
    // A float that overflows to infinity is written as null, which no longer reads back.
    if (std::isfinite(settings->font_scale)) {
      auto again = parse_settings(settings_to_json(*settings));
      if (!again || *again != *settings) {
        std::abort();
      }
    }
  }
  if (auto window = parse_window_state(text)) {
    if (finite_floats(*window)) {
      auto again = parse_window_state(window_state_to_json(*window));
      if (!again || *again != *window) {
        std::abort();
      }
    }
  }
  return 0;
}
