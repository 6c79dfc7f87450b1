#pragma once
// Dear ImGui's font atlas built from the font definitions: one merged font per text style
// size and family, within the GPU's texture bound.

#include "theme/font_definitions.hpp"
#include "theme/glyph_coverage.hpp"
#include "theme/theme.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace qn_app::theme::fonts {

enum class Punctuation : std::uint8_t { Chinese = 0, Latin = 1 };

// The largest atlas side of our own, whatever the GPU takes: a 16384-pixel square would hold
// 1 GiB of RGBA pixels, 8192 at most a quarter of that.
inline constexpr int MAX_ATLAS_SIDE = 8192;
// The largest texture side assumed when the GPU has not said.
inline constexpr int DEFAULT_MAX_TEXTURE_SIZE = MAX_ATLAS_SIDE;

// Dear ImGui's font atlas fed from FontDefinitions: one merged font per distinct text style
// size and family, rebuilt between frames when the zoom or the screen's scale changes or when
// user text brings a character that the atlas does not hold yet.
//
// Sizes stay in points: on a screen with a content scale the glyphs are rasterised that much
// finer and their metrics brought back to points, so the framework draws them at 1 ÷ scale.
// The texture never exceeds the GPU's bound: a rebuild that would not fit first drops
// oversampling, then leaves the characters added since the last atlas that fitted to the
// fallback glyph (with a warning, once per run), and as a last resort rasterises coarser.
// The fallback glyph is U+FFFD, drawn as a box in fonts that lack it, never "?".
class FontAtlas {
public:
  explicit FontAtlas(ImFontAtlas* atlas);

  void set_definitions(FontDefinitions definitions);
  const FontDefinitions& definitions() const { return definitions_; }

  // Whose punctuation the interface uses: in a Latin interface the CJK fonts (and the
  // framework's built-in bitmap font) give up the Latin punctuation to the outline Latin fonts
  // after them (DejaVu Sans, the monospace font); the font order otherwise stays.
  void set_punctuation(Punctuation punctuation);
  Punctuation punctuation() const { return punctuation_; }

  // The zoom; the atlas is rasterised at the scaled sizes so that text stays sharp.
  void set_scale(float scale);
  float scale() const { return scale_; }

  // Pixels per point of the screen the window is on (1 on ordinary screens, 2 on most HiDPI
  // ones); values outside 0.25..8 count as 1.
  void set_content_scale(float scale);
  float content_scale() const { return content_scale_; }

  // The largest texture side the GPU takes (GL_MAX_TEXTURE_SIZE); kept within 256 and
  // MAX_ATLAS_SIDE.
  void set_max_texture_size(int pixels);
  int max_texture_size() const { return max_texture_size_; }

  // Makes sure every character of `utf8` is in the atlas from the next frame on. Cheap for
  // characters already requested; invalid UTF-8 is skipped.
  void cover_text(std::string_view utf8);
  void cover_code_point(char32_t code_point);
  bool is_covered(char32_t code_point) const;

  bool needs_rebuild() const { return dirty_; }
  // Rebuilds the framework's atlas (CPU side) within the texture bound; false when it could
  // only be built with the framework's own font (or not at all).
  bool rebuild();

  // The font of a text style; null before the first rebuild.
  ImFont* font(TextStyle style) const { return style_fonts_[static_cast<std::size_t>(style)]; }
  // Whether the style's font has a glyph of its own for the code point (no fallback).
  bool has_glyph(TextStyle style, char32_t code_point) const;

  // What the last rebuild made: texture size in pixels, oversampling, and pixels per point.
  int texture_width() const;
  int texture_height() const;
  int oversample() const { return oversample_; }
  float pixels_per_point() const { return pixels_per_point_; }

  ImFontAtlas* imgui_atlas() const { return atlas_; }

private:
  bool build(const CodePointSet& set, int oversample, float pixels_per_point, int texture_width);
  // One pass of build: the fonts, with a box for U+FFFD in each when `boxes` is set.
  bool build_fonts(const CodePointSet& set, int oversample, float pixels_per_point,
                   int texture_width, bool boxes);
  // Whether a style's font has no glyph of its own for U+FFFD.
  bool lacks_replacement_glyph() const;
  void build_framework_font_only();

  ImFontAtlas* atlas_;
  FontDefinitions definitions_;
  float scale_ = 1.0f;
  float content_scale_ = 1.0f;
  int max_texture_size_ = DEFAULT_MAX_TEXTURE_SIZE;
  CodePointSet covered_;
  // The characters of the last atlas that fitted; none before the first.
  std::optional<CodePointSet> fitted_;
  // Characters left to the fallback glyph because the atlas had no room for them; they are
  // tried again after the zoom or the screen's scale changes.
  CodePointSet refused_;
  bool warned_full_ = false;
  Punctuation punctuation_ = Punctuation::Chinese;
  // The glyph ranges handed to the framework (ImWchar): all fonts, and the fonts that give up
  // the Latin punctuation in a Latin interface.
  std::vector<std::uint32_t> ranges_;
  std::vector<std::uint32_t> without_latin_punctuation_;
  std::array<ImFont*, TEXT_STYLE_COUNT> style_fonts_{};
  int oversample_ = 2;
  float pixels_per_point_ = 1.0f;
  bool dirty_ = true;
};

} // namespace qn_app::theme::fonts
