#include "theme/font_atlas.hpp"

#include "qn_json/unicode.hpp"
#include "runtime/log.hpp"
#include "theme/atlas_measure.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <imgui.h>
#include <string>

namespace qn_app::theme::fonts {
namespace {

constexpr std::string_view TARGET = "qn_app::theme::fonts";
// Tries at rasterising coarser before only the framework's font is left.
constexpr int COARSER_TRIES = 6;
constexpr ImWchar REPLACEMENT_GLYPH = static_cast<ImWchar>(REPLACEMENT_CHARACTER);

// The texture width for a packed surface: the smallest power of two (at least 512) whose
// square holds it, at most the bound; 0 when even the bound's square cannot.
int texture_width_for(std::uint64_t surface, int bound) {
  const double needed = static_cast<double>(surface + CUSTOM_RECTS_SURFACE) / PACKING_EFFICIENCY;
  if (needed > static_cast<double>(bound) * static_cast<double>(bound)) {
    return 0;
  }
  int width = 512;
  while (width < bound && static_cast<double>(width) * width < needed) {
    width *= 2;
  }
  return std::min(width, bound);
}

// Brings a font rasterised at `pixels_per_point` pixels per point back to points.
void to_points(ImFont& font, float pixels_per_point) {
  const float k = 1.0f / pixels_per_point;
  font.FontSize *= k;
  font.Ascent *= k;
  font.Descent *= k;
  font.FallbackAdvanceX *= k;
  for (ImFontGlyph& g : font.Glyphs) {
    g.X0 *= k;
    g.Y0 *= k;
    g.X1 *= k;
    g.Y1 *= k;
    g.AdvanceX *= k;
  }
  for (float& advance : font.IndexAdvanceX) {
    advance *= k;
  }
}

// The box that stands for U+FFFD in a font that lacks it: an outline a little narrower than
// an ideograph, from the cap height to the baseline, in a rectangle of the atlas filled after
// the build. Returns the rectangle's index.
int add_replacement_box(ImFontAtlas& atlas, ImFont& font, float pixels) {
  const int width = std::max(4, static_cast<int>(std::lround(pixels * 0.5f)));
  const int height = std::max(5, static_cast<int>(std::lround(pixels * 0.7f)));
  const ImVec2 offset(std::round(pixels * 0.1f), std::round(pixels * 0.15f));
  return atlas.AddCustomRectFontGlyph(&font, REPLACEMENT_GLYPH, width, height,
                                      std::round(pixels * 0.7f), offset);
}

void draw_replacement_box(ImFontAtlas& atlas, int rect_index) {
  const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(rect_index);
  if (r == nullptr || !r->IsPacked() || atlas.TexPixelsAlpha8 == nullptr) {
    return;
  }
  const int stroke = std::max(1, r->Height / 12);
  for (int y = 0; y < r->Height; ++y) {
    for (int x = 0; x < r->Width; ++x) {
      const bool edge = x < stroke || y < stroke || x >= r->Width - stroke ||
                        y >= r->Height - stroke;
      atlas.TexPixelsAlpha8[(r->Y + y) * atlas.TexWidth + r->X + x] = edge ? 0xFF : 0x00;
    }
  }
}

} // namespace

FontAtlas::FontAtlas(ImFontAtlas* atlas)
    : atlas_(atlas), definitions_(FontDefinitions::framework_defaults()),
      covered_(base_code_point_set()) {}

void FontAtlas::set_definitions(FontDefinitions definitions) {
  definitions_ = std::move(definitions);
  dirty_ = true;
}

void FontAtlas::set_punctuation(Punctuation punctuation) {
  if (punctuation != punctuation_) {
    punctuation_ = punctuation;
    dirty_ = true;
  }
}

void FontAtlas::set_scale(float scale) {
  if (!(scale > 0.0f) || scale != scale || scale > 100.0f) {
    scale = 1.0f;
  }
  if (scale != scale_) {
    scale_ = scale;
    dirty_ = true;
    refused_.clear(); // they may fit at the new size
  }
}

void FontAtlas::set_content_scale(float scale) {
  if (!(scale >= 0.25f && scale <= 8.0f)) {
    scale = 1.0f;
  }
  if (scale != content_scale_) {
    content_scale_ = scale;
    dirty_ = true;
    refused_.clear();
  }
}

void FontAtlas::set_max_texture_size(int pixels) {
  pixels = std::clamp(pixels, 256, MAX_ATLAS_SIDE);
  if (pixels != max_texture_size_) {
    max_texture_size_ = pixels;
    dirty_ = true;
  }
}

bool FontAtlas::is_covered(char32_t code_point) const {
  return covered_.contains(code_point);
}

void FontAtlas::cover_code_point(char32_t code_point) {
  // Controls draw nothing; surrogates are no characters.
  if (code_point < 0x20 || code_point > MAX_CODE_POINT ||
      (code_point >= 0xD800 && code_point <= 0xDFFF) || is_covered(code_point) ||
      refused_.contains(code_point)) {
    return;
  }
  covered_.insert(code_point);
  dirty_ = true;
}

void FontAtlas::cover_text(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i; // ASCII is always covered
      continue;
    }
    // Invalid bytes decode to U+FFFD, which is also what the text widgets show for them.
    cover_code_point(qn_json::decode_utf8(utf8, i));
  }
}

int FontAtlas::texture_width() const {
  return atlas_->TexWidth;
}

int FontAtlas::texture_height() const {
  return atlas_->TexHeight;
}

bool FontAtlas::rebuild() {
  dirty_ = false;
  const AtlasMeasure measure(definitions_);
  // The merged fonts at a density: one per distinct family and size.
  auto fonts_at = [&](float pixels_per_point) {
    std::vector<AtlasFont> out;
    for (const auto& base : TEXT_STYLE_BASE_SIZES) {
      const FontFamily family =
          base.style == TextStyle::Monospace ? FontFamily::Monospace : FontFamily::Proportional;
      const float pixels = text_style_size(base.style, scale_) * pixels_per_point;
      if (std::none_of(out.begin(), out.end(), [&](const AtlasFont& f) {
            return f.family == family && f.pixels == pixels;
          })) {
        out.push_back({family, pixels});
      }
    }
    return out;
  };
  auto surface_of = [&](const CodePointSet& set, int oversample, float pixels_per_point) {
    return measure.surface(set.runs(), fonts_at(pixels_per_point), oversample);
  };
  auto try_build = [&](const CodePointSet& set, int oversample, float pixels_per_point) {
    const int width =
        texture_width_for(surface_of(set, oversample, pixels_per_point), max_texture_size_);
    // One that would not fit is not even started.
    return width != 0 && build(set, oversample, pixels_per_point, width);
  };

  const float density = content_scale_;
  // Horizontal oversampling places glyphs between pixels; from two pixels per point on, the
  // glyph positions fall on whole pixels anyway and it would only double the texture.
  static constexpr int OVERSAMPLING[] = {2, 1};
  const std::span<const int> oversampling = density >= 2.0f
                                                ? std::span<const int>(OVERSAMPLING).subspan(1)
                                                : std::span<const int>(OVERSAMPLING);
  for (int oversample : oversampling) {
    if (try_build(covered_, oversample, density)) {
      fitted_ = covered_;
      return true;
    }
  }

  // No room for everything: keep the characters of the last atlas that fitted (the program's
  // own at first) and leave the ones added since to the fallback glyph.
  const CodePointSet keep = fitted_ ? *fitted_ : base_code_point_set();
  if (keep != covered_) {
    refused_.insert_all(covered_.minus(keep));
    covered_ = keep;
    if (!warned_full_) {
      warned_full_ = true;
      log::event(spdlog::level::warn, TARGET, "字体图集已达纹理尺寸上限，新字符将显示为替代字形",
                 {{"limit", std::to_string(max_texture_size_)}});
    }
    for (int oversample : oversampling) {
      if (try_build(covered_, oversample, density)) {
        fitted_ = covered_;
        return true;
      }
    }
  }

  // Still too large (a small bound with a large zoom): rasterise coarser, text stays in place.
  float coarser = density;
  const double capacity =
      static_cast<double>(max_texture_size_) * max_texture_size_ * PACKING_EFFICIENCY;
  for (int i = 0; i < COARSER_TRIES; ++i) {
    const auto surface = static_cast<double>(surface_of(covered_, 1, coarser));
    const double shrink = surface > 0 ? std::sqrt(capacity / surface) * 0.9 : 0.5;
    coarser *= static_cast<float>(std::clamp(shrink, 0.3, 0.9));
    if (try_build(covered_, 1, coarser)) {
      fitted_ = covered_;
      return true;
    }
  }
  build_framework_font_only();
  return false;
}

bool FontAtlas::build(const CodePointSet& set, int oversample, float pixels_per_point,
                      int texture_width) {
  if (!build_fonts(set, oversample, pixels_per_point, texture_width, false)) {
    return false;
  }
  // Fonts without a replacement character would fall back to "?", which reads as data: they
  // get a box of their own, which takes a second pass (the box must be packed with the rest).
  if (lacks_replacement_glyph() &&
      !build_fonts(set, oversample, pixels_per_point, texture_width, true)) {
    return false;
  }
  if (pixels_per_point != 1.0f) {
    for (ImFont* font : atlas_->Fonts) {
      to_points(*font, pixels_per_point);
    }
  }
  oversample_ = oversample;
  pixels_per_point_ = pixels_per_point;
  return true;
}

bool FontAtlas::lacks_replacement_glyph() const {
  return std::any_of(style_fonts_.begin(), style_fonts_.end(), [](const ImFont* font) {
    return font != nullptr && font->FindGlyphNoFallback(REPLACEMENT_GLYPH) == nullptr;
  });
}

bool FontAtlas::build_fonts(const CodePointSet& set, int oversample, float pixels_per_point,
                            int texture_width, bool boxes) {
  // Glyph ranges: runs of covered code points, as ImWchar pairs ending in 0.
  ranges_ = set.runs();
  ranges_.push_back(0);
  without_latin_punctuation_ =
      punctuation_ == Punctuation::Latin ? set.minus(latin_punctuation_in(set)).runs() : ranges_;
  if (punctuation_ == Punctuation::Latin) {
    without_latin_punctuation_.push_back(0);
  }
  static_assert(sizeof(ImWchar) == sizeof(std::uint32_t), "Dear ImGui must use 32-bit characters");
  const auto* ranges = reinterpret_cast<const ImWchar*>(ranges_.data());
  const auto* without_latin_punctuation =
      reinterpret_cast<const ImWchar*>(without_latin_punctuation_.data());

  atlas_->Clear();
  style_fonts_.fill(nullptr);
  atlas_->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  atlas_->TexGlyphPadding = GLYPH_PADDING;
  struct Built {
    FontFamily family;
    float size;
    ImFont* font;
  };
  std::vector<Built> built;
  for (const auto& base : TEXT_STYLE_BASE_SIZES) {
    const FontFamily family =
        base.style == TextStyle::Monospace ? FontFamily::Monospace : FontFamily::Proportional;
    const float size = text_style_size(base.style, scale_);
    auto same = std::find_if(built.begin(), built.end(),
                             [&](const Built& b) { return b.family == family && b.size == size; });
    if (same != built.end()) {
      style_fonts_[static_cast<std::size_t>(base.style)] = same->font;
      continue;
    }
    const float pixels = size * pixels_per_point;
    ImFont* font = nullptr;
    auto add = [&](const FontData& data, const ImWchar* glyph_ranges) {
      ImFontConfig cfg;
      cfg.MergeMode = font != nullptr;
      cfg.SizePixels = pixels;
      cfg.GlyphRanges = glyph_ranges;
      cfg.OversampleH = oversample;
      cfg.OversampleV = 1;
      cfg.FontNo = data.face_index;
      cfg.FontDataOwnedByAtlas = false;
      ImFont* added = nullptr;
      if (data.framework_default) {
        added = atlas_->AddFontDefault(&cfg);
      } else {
        const auto bytes = data.bytes.view();
        if (!looks_like_font(bytes, data.face_index) || bytes.size() > INT32_MAX) {
          return;
        }
        added = atlas_->AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                             static_cast<int>(bytes.size()), pixels, &cfg,
                                             glyph_ranges);
      }
      if (font == nullptr) {
        font = added;
      }
    };
    if (auto it = definitions_.families.find(family); it != definitions_.families.end()) {
      for (const std::string& key : it->second) {
        if (auto data = definitions_.font_data.find(key); data != definitions_.font_data.end()) {
          // The Latin punctuation comes from the outline Latin fonts: neither from a CJK
          // font nor from the framework's built-in bitmap font.
          const bool gives_up = is_cjk_key(key) || data->second.framework_default;
          add(data->second, gives_up ? without_latin_punctuation : ranges);
        }
      }
    }
    if (font == nullptr) {
      add(FontData{{}, 0, true}, ranges);
    }
    built.push_back({family, size, font});
    style_fonts_[static_cast<std::size_t>(base.style)] = font;
  }
  std::vector<int> box_rects;
  if (boxes) {
    for (const Built& b : built) {
      box_rects.push_back(add_replacement_box(*atlas_, *b.font, b.size * pixels_per_point));
    }
  }
  atlas_->TexDesiredWidth = texture_width;
  if (!atlas_->Build() || atlas_->TexWidth > max_texture_size_ ||
      atlas_->TexHeight > max_texture_size_) {
    return false;
  }
  for (int rect : box_rects) {
    draw_replacement_box(*atlas_, rect);
  }
  return true;
}

void FontAtlas::build_framework_font_only() {
  atlas_->Clear();
  atlas_->TexDesiredWidth = 512;
  ImFont* font = atlas_->AddFontDefault();
  const int box = add_replacement_box(*atlas_, *font, atlas_->ConfigData.back().SizePixels);
  atlas_->Build();
  draw_replacement_box(*atlas_, box);
  style_fonts_.fill(font);
  oversample_ = 1;
  pixels_per_point_ = 1.0f;
}

bool FontAtlas::has_glyph(TextStyle style, char32_t code_point) const {
  const ImFont* f = font(style);
  return f != nullptr && code_point <= MAX_CODE_POINT &&
         f->FindGlyphNoFallback(static_cast<ImWchar>(code_point)) != nullptr;
}

} // namespace qn_app::theme::fonts
