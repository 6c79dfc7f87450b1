// HiDPI screens and the bounded font atlas: drawing in points from a finer atlas, and an atlas
// that stays within the texture bound by dropping oversampling and then new characters.

#include "log_capture.hpp"
#include "runtime/harness.hpp"
#include "theme/atlas_measure.hpp"
#include "theme/fonts.hpp"
#include "theme/theme.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <qn_json/unicode.hpp>
#include <string>
#include <vector>

namespace {

using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::theme::ThemeChoice;
namespace theme = qn_app::theme;

// The height in texture pixels of a glyph's image.
float texture_height_of(const ImFontAtlas& atlas, const ImFontGlyph& g) {
  return (g.V1 - g.V0) * static_cast<float>(atlas.TexHeight);
}

TEST(HiDpi, ContentScaleTwoDrawsInPointsFromATwiceAsFineAtlas) {
  Harness h(Harness::Options{.window_size = {1200.0f, 800.0f}, .content_scale = 2.0f});
  h.frame([&](Gui& g) { theme::apply(g, ThemeChoice::Dark, 1.15f); });
  const auto text = [](Gui&) {
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("Hamburgefonstiv");
    ImGui::End();
  };
  h.frame(text);
  h.frame(text); // a new window shows from its second frame
  const ImGuiIO& io = h.context()->IO;
  EXPECT_EQ(io.DisplaySize.x, 600.0f);
  EXPECT_EQ(io.DisplaySize.y, 400.0f);
  EXPECT_EQ(io.DisplayFramebufferScale.x, 2.0f);
  EXPECT_EQ(h.fonts().pixels_per_point(), 2.0f);
  EXPECT_EQ(h.fonts().oversample(), 1); // glyph positions fall on whole pixels already
  ImFont* body = h.fonts().font(theme::TextStyle::Body);
  // Sizes stay in points...
  EXPECT_FLOAT_EQ(body->FontSize, 14.0f * 1.15f);
  // ...while the glyph images hold twice the pixels.
  const ImFontGlyph* glyph = body->FindGlyphNoFallback('H');
  ASSERT_NE(glyph, nullptr);
  EXPECT_NEAR(texture_height_of(*h.fonts().imgui_atlas(), *glyph), 2.0f * (glyph->Y1 - glyph->Y0),
              0.01f);
  EXPECT_EQ(h.drawn_text(), "Hamburgefonstiv");

  // Moved to an ordinary screen: the atlas is rasterised anew at one pixel per point.
  h.set_content_scale(1.0f);
  h.frame([](Gui&) {});
  EXPECT_EQ(h.fonts().pixels_per_point(), 1.0f);
  EXPECT_EQ(h.context()->IO.DisplaySize.x, 1200.0f);
  body = h.fonts().font(theme::TextStyle::Body);
  glyph = body->FindGlyphNoFallback('H');
  EXPECT_NEAR(texture_height_of(*h.fonts().imgui_atlas(), *glyph), glyph->Y1 - glyph->Y0, 0.01f);

  // Nonsense scales count as 1.
  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), 100.0f}) {
    h.set_content_scale(bad);
    EXPECT_EQ(h.fonts().content_scale(), 1.0f);
  }
}

std::string cjk_text(char32_t first, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const auto cp = static_cast<std::uint32_t>(first + i);
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(FontAtlasBound, ACrowdedAtlasStaysWithinTheBoundAndNewCharactersFallBack) {
  LogCapture log;
  Harness h(Harness::Options{.program_fonts = true, .max_texture_size = 1024});
  h.frame([](Gui&) {});
  auto& fonts = h.fonts();
  EXPECT_LE(fonts.texture_width(), 1024);
  EXPECT_LE(fonts.texture_height(), 1024);
  // A character of the program's own texts, in the atlas from the start.
  const char32_t own = U'格';
  ASSERT_TRUE(fonts.has_glyph(theme::TextStyle::Body, own));

  // Twenty thousand distinct CJK characters pasted at once; `fresh` is one of them that the
  // program's own texts do not use.
  char32_t fresh = 0x4E00;
  while (fonts.is_covered(fresh)) {
    ++fresh;
  }
  fonts.cover_text(cjk_text(0x4E00, 20000));
  EXPECT_TRUE(fonts.needs_rebuild());
  std::string fresh_text;
  qn_json::append_utf8(fresh_text, fresh);
  const auto text = [&](Gui&) {
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted(fresh_text.c_str());
    ImGui::End();
  };
  h.frame(text);
  h.frame(text); // a new window shows from its second frame
  EXPECT_LE(fonts.texture_width(), 1024);
  EXPECT_LE(fonts.texture_height(), 1024);
  EXPECT_TRUE(fonts.has_glyph(theme::TextStyle::Body, own));
  EXPECT_FALSE(fonts.has_glyph(theme::TextStyle::Body, fresh));
  EXPECT_FALSE(fonts.is_covered(fresh));
  // Drawn with the fallback glyph.
  const ImFont* body = fonts.font(theme::TextStyle::Body);
  std::string fallback;
  qn_json::append_utf8(fallback, static_cast<char32_t>(body->FallbackChar));
  EXPECT_EQ(h.drawn_text(), fallback);
  // Asking again does not rebuild, and the warning came once.
  fonts.cover_text(cjk_text(0x4E00, 20000));
  EXPECT_FALSE(fonts.needs_rebuild());
  fonts.cover_text(cjk_text(0x9000, 3000));
  h.frame([](Gui&) {});
  EXPECT_LE(fonts.texture_height(), 1024);
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.starts_with(
                                "warning qn_app::theme::fonts: 字体图集已达纹理尺寸上限");
                          }),
            1);
}

TEST(FontAtlasBound, LargestZoomOnAHiDpiScreenWithASmallBoundStillFits) {
  Harness h(
      Harness::Options{.program_fonts = true, .content_scale = 2.0f, .max_texture_size = 1024});
  h.frame([&](Gui& g) { theme::apply(g, ThemeChoice::Light, 1.3f); });
  h.frame([](Gui&) {});
  auto& fonts = h.fonts();
  EXPECT_LE(fonts.texture_width(), 1024);
  EXPECT_LE(fonts.texture_height(), 1024);
  // Coarser, but the sizes are still those of the text styles, with the program's glyphs.
  EXPECT_FLOAT_EQ(fonts.font(theme::TextStyle::Heading)->FontSize, 31.2f);
  EXPECT_TRUE(fonts.has_glyph(theme::TextStyle::Heading, U'格'));
}

TEST(FontAtlasBound, OversamplingGoesBeforeAnyCharacter) {
  Harness h(Harness::Options{.program_fonts = true});
  h.frame([](Gui&) {});
  auto& fonts = h.fonts();
  EXPECT_EQ(fonts.oversample(), 2);
  EXPECT_EQ(fonts.pixels_per_point(), 1.0f);

  // A bound roomy enough for the program's characters without oversampling, too small with it.
  std::vector<std::uint32_t> runs;
  for (char32_t c : theme::fonts::base_code_points()) {
    if (!runs.empty() && runs.back() + 1 == c) {
      runs.back() = c;
    } else {
      runs.insert(runs.end(), {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c)});
    }
  }
  using theme::fonts::FontFamily;
  const theme::fonts::AtlasFont at_zoom_one[] = {{FontFamily::Proportional, 24.0f},
                                                 {FontFamily::Proportional, 14.0f},
                                                 {FontFamily::Proportional, 10.0f},
                                                 {FontFamily::Monospace, 14.0f}};
  const theme::fonts::AtlasMeasure measure(fonts.definitions());
  using theme::fonts::CUSTOM_RECTS_SURFACE;
  using theme::fonts::PACKING_EFFICIENCY;
  const auto plain =
      static_cast<double>(measure.surface(runs, at_zoom_one, 1) + CUSTOM_RECTS_SURFACE);
  const auto oversampled =
      static_cast<double>(measure.surface(runs, at_zoom_one, 2) + CUSTOM_RECTS_SURFACE);
  const int bound = static_cast<int>(std::ceil(std::sqrt(plain * 1.1 / PACKING_EFFICIENCY)));
  ASSERT_LT(static_cast<double>(bound) * bound * PACKING_EFFICIENCY, oversampled);

  // Our own cap stands above what the GPU takes.
  fonts.set_max_texture_size(16384);
  EXPECT_EQ(fonts.max_texture_size(), theme::fonts::MAX_ATLAS_SIDE);
  fonts.set_max_texture_size(bound);
  h.frame([](Gui&) {});
  EXPECT_EQ(fonts.oversample(), 1);
  EXPECT_EQ(fonts.pixels_per_point(), 1.0f);
  EXPECT_TRUE(fonts.has_glyph(theme::TextStyle::Body, U'格'));
  EXPECT_LE(fonts.texture_width(), bound);
  EXPECT_LE(fonts.texture_height(), bound);
}

} // namespace
