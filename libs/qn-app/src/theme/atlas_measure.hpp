#pragma once
// How much texture a font atlas will need, measured before the framework rasterises anything:
// the same glyph boxes its packer gathers, so that a build that cannot fit the texture bound is
// never started.

#include "theme/font_definitions.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qn_app::theme::fonts {

// One merged font of the atlas: its family and its size in pixels.
struct AtlasFont {
  FontFamily family;
  float pixels;
};

class AtlasMeasure {
public:
  explicit AtlasMeasure(const FontDefinitions& definitions);
  ~AtlasMeasure();
  AtlasMeasure(const AtlasMeasure&) = delete;
  AtlasMeasure& operator=(const AtlasMeasure&) = delete;

  // The packed area in pixels (glyph boxes with the framework's padding) of the code points
  // of `ranges` (inclusive pairs) in each font, every code point taken from the first font of
  // the family that has it, as the framework does.
  std::uint64_t surface(std::span<const std::uint32_t> ranges, std::span<const AtlasFont> fonts,
                        int oversample) const;

private:
  struct Source;
  std::vector<std::unique_ptr<Source>> sources_;
  // The sources of each family in order (indices into sources_).
  std::vector<std::size_t> proportional_;
  std::vector<std::size_t> monospace_;
};

// The texture padding the framework leaves around every glyph.
inline constexpr int GLYPH_PADDING = 1;
// The framework's own rectangles (mouse cursors, line textures) beside the glyphs.
inline constexpr std::uint64_t CUSTOM_RECTS_SURFACE = 16384;
// How densely the framework's packer fills the texture, on the safe side (glyphs of a few
// sizes pack to well above 90 %).
inline constexpr double PACKING_EFFICIENCY = 0.85;

} // namespace qn_app::theme::fonts
