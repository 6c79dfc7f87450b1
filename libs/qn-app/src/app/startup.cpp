#include "qn_app/app.hpp"
#include "app/startup.hpp"

#include "runtime/log.hpp"
#include "runtime/runner.hpp"
#include "theme/fonts.hpp"
#include "qn_json/heap.hpp"
#include "qn_platform/folders.hpp"

#include <cstdio>
#include <stb_image.h>
#include <string>

extern "C" {
extern const unsigned char qn_embedded_window_icon[];
extern const unsigned char qn_embedded_window_icon_end[];
}

namespace qn_app {
namespace {

// Stands in for the application object until it exists: installs the fonts and draws an
// empty window.
class StartupApplication final : public runner::Application {
public:
  explicit StartupApplication(gui::Gui& gui) { theme::fonts::install(gui.fonts()); }
  void update(gui::Gui&) override {}
};

} // namespace

std::optional<runner::WindowIcon> decode_window_icon(std::span<const unsigned char> png) {
  const int size = static_cast<int>(png.size());
  int width = 0, height = 0, channels = 0;
  if (png.empty() || stbi_info_from_memory(png.data(), size, &width, &height, &channels) == 0) {
    log::event(spdlog::level::warn, "qn_app", "窗口图标读取失败",
               {{"error", stbi_failure_reason() ? stbi_failure_reason() : "unknown"}});
    return std::nullopt;
  }
  const int bit_depth = stbi_is_16_bit_from_memory(png.data(), size) ? 16 : 8;
  if ((channels != 3 && channels != 4) || bit_depth != 8) {
    log::event(spdlog::level::warn, "qn_app", "窗口图标像素格式不受支持，跳过设置",
               {{"color_type", channels == 1   ? "Grayscale"
                               : channels == 2 ? "GrayscaleAlpha"
                               : channels == 3 ? "Rgb"
                                               : "Rgba"},
                {"bit_depth", std::to_string(bit_depth)}});
    return std::nullopt;
  }
  // RGB pixels are widened with alpha 255.
  unsigned char* pixels = stbi_load_from_memory(png.data(), size, &width, &height, &channels, 4);
  if (pixels == nullptr) {
    log::event(spdlog::level::warn, "qn_app", "窗口图标解码失败",
               {{"error", stbi_failure_reason() ? stbi_failure_reason() : "unknown"}});
    return std::nullopt;
  }
  runner::WindowIcon icon{
      width, height, std::vector<unsigned char>(pixels, pixels + std::size_t(width) * height * 4)};
  stbi_image_free(pixels);
  return icon;
}

std::span<const unsigned char> embedded_window_icon() {
  return {qn_embedded_window_icon,
          static_cast<std::size_t>(qn_embedded_window_icon_end - qn_embedded_window_icon)};
}

int run(int /*argc*/, char** /*argv*/) {
  qn_json::keep_freed_heap_for_reuse();
  runner::WindowOptions options;
  options.title = std::string(qn_platform::kProductName);
  options.icon = decode_window_icon(embedded_window_icon());
  auto result = runner::run_native(qn_platform::kProductName, options, [](gui::Gui& gui) {
    return std::make_unique<StartupApplication>(gui);
  });
  if (!result) {
    const std::string line = "Error: " + runner::debug_text(result.error()) + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  return 0;
}

} // namespace qn_app
