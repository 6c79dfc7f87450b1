/*
 * Estimates how much texture a set of fonts will need, without rasterising anything. The
 * constructor loads each family's fonts, in order, into stb_truetype sources; the framework's
 * built-in font stands in when a family has no usable font. `surface` sums the padded bitmap box
 * of every code point in the ranges for each requested font size, taking each code point from the
 * first source in the family that has a glyph for it.
 */
#include "theme/atlas_measure.hpp"

#include <algorithm>
#include <cmath>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace qn_app::theme::fonts {

struct AtlasMeasure::Source {
  bool framework_default = false; // the framework's built-in font: Basic Latin and Latin-1
  stbtt_fontinfo info{};
};

AtlasMeasure::AtlasMeasure(const FontDefinitions& definitions) {
  auto add_family = [&](FontFamily family, std::vector<std::size_t>& out) {
    auto it = definitions.families.find(family);
    if (it == definitions.families.end()) {
      return;
    }
    for (const std::string& key : it->second) {
      auto data = definitions.font_data.find(key);
      if (data == definitions.font_data.end()) {
        continue;
      }
      auto source = std::make_unique<Source>();
      if (data->second.framework_default) {
        source->framework_default = true;
      } else {
        const auto bytes = data->second.bytes.view();
        const auto* start = const_cast<unsigned char*>(bytes.data());
        const int offset = stbtt_GetFontOffsetForIndex(start, data->second.face_index);
        if (offset < 0 || !stbtt_InitFont(&source->info, start, offset)) {
          // A source is recorded only when its face loads, so the stored indices refer only to
          // usable fonts.
          continue; // the atlas skips such a font too
        }
      }
      out.push_back(sources_.size());
      sources_.push_back(std::move(source));
    }
    // Every family ends up with at least one source, the built-in one when nothing else loaded.
    if (out.empty()) {
      auto source = std::make_unique<Source>();
      source->framework_default = true;
      out.push_back(sources_.size());
      sources_.push_back(std::move(source));
    }
  };
  add_family(FontFamily::Proportional, proportional_);
  add_family(FontFamily::Monospace, monospace_);
}

AtlasMeasure::~AtlasMeasure() = default;

std::uint64_t AtlasMeasure::surface(std::span<const std::uint32_t> ranges,
                                    std::span<const AtlasFont> fonts, int oversample) const {
  std::uint64_t total = 0;
  for (const AtlasFont& font : fonts) {
    const auto& family = font.family == FontFamily::Monospace ? monospace_ : proportional_;
    // The ranges are read as inclusive pairs, and an odd last element is ignored.
    for (std::size_t r = 0; r + 1 < ranges.size(); r += 2) {
      for (std::uint32_t cp = ranges[r]; cp <= ranges[r + 1]; ++cp) {
        for (std::size_t index : family) {
          const Source& s = *sources_[index];
          int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
          if (s.framework_default) {
            // The built-in source covers only 0x20 to 0xFF; other code points go on to the next
            // source.
            if (cp < 0x20 || cp > 0xFF) {
              continue;
            }
            // A cell of the built-in font: half as wide as it is high.
            x1 = static_cast<int>(std::ceil(font.pixels * 0.5f * static_cast<float>(oversample)));
            y1 = static_cast<int>(std::ceil(font.pixels));
          } else {
            const int glyph = stbtt_FindGlyphIndex(&s.info, static_cast<int>(cp));
            // A glyph index of 0 means this font lacks the code point, so the next source is
            // tried.
            if (glyph == 0) {
              continue;
            }
            const float scale = stbtt_ScaleForPixelHeight(&s.info, font.pixels);
            stbtt_GetGlyphBitmapBoxSubpixel(&s.info, glyph, scale * static_cast<float>(oversample),
                                            scale, 0, 0, &x0, &y0, &x1, &y1);
          }
          const auto w = static_cast<std::uint64_t>(
              std::max(0, x1 - x0 + GLYPH_PADDING + oversample - 1));
          const auto h = static_cast<std::uint64_t>(std::max(0, y1 - y0 + GLYPH_PADDING));
          total += w * h;
          // Only the first source that has the code point is counted. A code point that no source
          // has adds nothing.
          break;
        }
      }
    }
  }
  return total;
}

} // namespace qn_app::theme::fonts
