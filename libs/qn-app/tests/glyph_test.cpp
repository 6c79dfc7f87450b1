// The program's fonts in the atlas: Chinese and English text, the 43 icons and the marks of the
// views are drawn with their own glyphs at every zoom step, and characters of the user's text
// that the atlas lacks are added before the next frame.
#include "qn_json/unicode.hpp"
#include "runtime/harness.hpp"
#include "theme/theme.hpp"
#include "ui/icons.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <imgui.h>

namespace {

using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::theme::TextStyle;
namespace theme = qn_app::theme;
namespace ui = qn_app::ui;

std::string all_icons() {
  std::string out;
  for (auto glyph : ui::ICON_GLYPHS) {
    out += glyph;
  }
  return out;
}

// Text of the program (log texts of the font module are among the program's own texts).
const std::string kChinese = "已加载系统等宽字体";
const std::string kEnglish = "Quillnest JSON {}[]";
const std::string kMarks = "▸▾…•·—→";

class Glyphs : public ::testing::Test {
protected:
  static void SetUpTestSuite() { harness_ = new Harness(Harness::Options{{1600, 900}, true}); }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  static Harness* harness_;
};
Harness* Glyphs::harness_ = nullptr;

// Draws each line in each text style, one line per window row.
void draw_lines(const std::vector<std::string>& lines, Harness& h) {
  h.frame([&](Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1600, 900));
    ImGui::Begin("glyphs", nullptr, ImGuiWindowFlags_NoDecoration);
    for (const auto& base : theme::TEXT_STYLE_BASE_SIZES) {
      ImGui::PushFont(g.fonts().font(base.style));
      for (const auto& line : lines) {
        ImGui::TextUnformatted(line.c_str());
      }
      ImGui::PopFont();
    }
    ImGui::End();
  });
}

TEST_F(Glyphs, EveryStyleDrawsChineseEnglishIconsAndMarksAtEveryZoomStep) {
  Harness& h = *harness_;
  const std::vector<std::string> lines = {kChinese, kEnglish, all_icons(), kMarks};
  std::string expected;
  for (std::size_t style = 0; style < theme::TEXT_STYLE_COUNT; ++style) {
    for (const auto& line : lines) {
      expected += (expected.empty() ? "" : "\n") + line;
    }
  }
  for (float scale : theme::FONT_SCALE_STEPS) {
    h.fonts().set_scale(scale);
    draw_lines(lines, h);
    for (const auto& base : theme::TEXT_STYLE_BASE_SIZES) {
      // Rasterised at the zoomed size, so text stays sharp.
      EXPECT_FLOAT_EQ(h.fonts().font(base.style)->FontSize,
                      theme::text_style_size(base.style, scale));
      for (const auto& line : lines) {
        std::size_t i = 0;
        while (i < line.size()) {
          const char32_t c = qn_json::decode_utf8(line, i);
          EXPECT_TRUE(h.fonts().has_glyph(base.style, c))
              << "U+" << std::hex << static_cast<unsigned>(c) << " scale " << scale;
        }
      }
    }
    // Read back from the draw data: a fallback glyph would come back as another character.
    EXPECT_EQ(h.drawn_text(), expected) << "scale " << scale;
  }
}

TEST_F(Glyphs, BaseSetHoldsTheProgramTextsIconsAndMarks) {
  Harness& h = *harness_;
  for (char32_t c : ui::ICON_CODE_POINTS) {
    EXPECT_TRUE(h.fonts().is_covered(c));
  }
  for (const std::string& text : {kChinese, kMarks}) {
    std::size_t i = 0;
    while (i < text.size()) {
      EXPECT_TRUE(h.fonts().is_covered(qn_json::decode_utf8(text, i)));
    }
  }
}

TEST_F(Glyphs, UserTextMissingFromTheAtlasIsAddedBeforeTheNextFrame) {
  Harness& h = *harness_;
  h.fonts().set_scale(1.0f);
  // Rare characters that no program text uses.
  const std::string rare = "饕餮鼹鼷";
  std::size_t i = 0;
  bool all_missing = true;
  while (i < rare.size()) {
    all_missing = all_missing && !h.fonts().is_covered(qn_json::decode_utf8(rare, i));
  }
  ASSERT_TRUE(all_missing);
  draw_lines({rare}, h);
  EXPECT_NE(h.drawn_text().substr(0, rare.size()), rare); // fallback glyphs this frame

  h.fonts().cover_text(rare);
  EXPECT_TRUE(h.fonts().needs_rebuild());
  draw_lines({rare}, h);
  EXPECT_EQ(h.drawn_text().substr(0, rare.size()), rare);
  EXPECT_FALSE(h.fonts().needs_rebuild());
  // Covering them again changes nothing.
  h.fonts().cover_text(rare);
  EXPECT_FALSE(h.fonts().needs_rebuild());
}

TEST_F(Glyphs, TypedCharactersReachTheAtlasBeforeTheyAreShown) {
  Harness& h = *harness_;
  const std::string rare = "魑魅";
  h.type_text(rare);
  EXPECT_TRUE(h.fonts().needs_rebuild());
  std::string field;
  h.run_until_idle([&](Gui&) {});
  draw_lines({rare}, h);
  EXPECT_EQ(h.drawn_text().substr(0, rare.size()), rare);
}

} // namespace

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Glyphs, EveryCharacterOfTheCatalogsHasItsOwnGlyphFromTheStart) {
  Harness& h = *harness_;
  h.fonts().set_scale(1.0f);
  draw_lines({"x"}, h);
  const std::filesystem::path locales =
      std::filesystem::path(QN_SOURCE_DIR) / "libs/qn-i18n/locales";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(locales)) {
    if (entry.path().extension() != ".json") {
      continue;
    }
    ++files;
    const std::string text = read_file(entry.path());
    std::size_t i = 0;
    while (i < text.size()) {
      const char32_t c = qn_json::decode_utf8(text, i);
      if (c < 0x20) {
        continue;
      }
      EXPECT_TRUE(h.fonts().is_covered(c)) << entry.path().filename();
      for (const auto& base : theme::TEXT_STYLE_BASE_SIZES) {
        EXPECT_TRUE(h.fonts().has_glyph(base.style, c))
            << entry.path().filename() << " U+" << std::hex << static_cast<unsigned>(c);
      }
    }
  }
  EXPECT_EQ(files, 3);
}

} // namespace

namespace {

using qn_app::theme::fonts::Punctuation;

// The advance of a character in the Body style, in ideograph widths.
float body_advance_em(Harness& h, char32_t c) {
  const ImFont* font = h.fonts().font(TextStyle::Body);
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
  const ImFontGlyph* ideograph = font->FindGlyphNoFallback(static_cast<ImWchar>(U'中'));
  return glyph != nullptr && ideograph != nullptr ? glyph->AdvanceX / ideograph->AdvanceX : -1.0f;
}

// How far the dots of "…" sit above those of ".", in ideograph widths.
float ellipsis_raise(Harness& h) {
  const ImFont* font = h.fonts().font(TextStyle::Body);
  const ImFontGlyph* ellipsis = font->FindGlyphNoFallback(static_cast<ImWchar>(U'…'));
  const ImFontGlyph* stop = font->FindGlyphNoFallback(static_cast<ImWchar>(U'.'));
  const ImFontGlyph* ideograph = font->FindGlyphNoFallback(static_cast<ImWchar>(U'中'));
  return (stop->Y1 - ellipsis->Y1) / ideograph->AdvanceX;
}

// A CJK font sets "…" and “ ” a full em wide (centred dots, full-width quotes); the Latin fonts
// set them narrow. A Latin interface takes them from the Latin fonts, a Chinese one from the
// CJK font, while Chinese punctuation stays with the CJK font in both.
TEST_F(Glyphs, LatinPunctuationComesFromTheLatinFontOnlyInALatinInterface) {
  Harness& h = *harness_;
  h.fonts().set_scale(1.0f);
  const std::u32string latin = U"…“”‘’";
  const std::u32string chinese = U"，。；：！？（）「」、";

  h.fonts().set_punctuation(Punctuation::Latin);
  draw_lines({"x"}, h);
  for (char32_t c : latin) {
    const float em = body_advance_em(h, c);
    EXPECT_GT(em, 0.0f) << "U+" << std::hex << static_cast<unsigned>(c);
    if (c != U'…') {
      EXPECT_LT(em, 0.6f) << "U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  // "…" is as wide in both; a Latin font sets its dots on the baseline like a full stop.
  EXPECT_LT(std::fabs(ellipsis_raise(h)), 0.1f);
  for (char32_t c : chinese) {
    EXPECT_GT(body_advance_em(h, c), 0.9f) << "U+" << std::hex << static_cast<unsigned>(c);
  }

  h.fonts().set_punctuation(Punctuation::Chinese);
  EXPECT_TRUE(h.fonts().needs_rebuild());
  draw_lines({"x"}, h);
  for (char32_t c : latin) {
    if (c != U'…') {
      EXPECT_GT(body_advance_em(h, c), 0.9f) << "U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_GT(ellipsis_raise(h), 0.2f); // centred dots
  for (char32_t c : chinese) {
    EXPECT_GT(body_advance_em(h, c), 0.9f) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

} // namespace

namespace {

namespace fonts = qn_app::theme::fonts;

// Two regional indicators (the flag of Aruba, as in ISO country lists): no loaded font has them.
const std::string kFlag = "\U0001F1E6\U0001F1FC";
const std::string kTwoReplacementMarks = "\uFFFD\uFFFD";

// The fallback glyph of every style is U+FFFD, in a Chinese and a Latin interface and at the
// smallest and largest zoom: a character no font can draw never reads as a "?" of the data.
TEST_F(Glyphs, CharactersNoFontHasShowAsTheReplacementMarkInEveryStyle) {
  Harness& h = *harness_;
  for (Punctuation punctuation : {Punctuation::Chinese, Punctuation::Latin}) {
    for (float scale : {theme::FONT_SCALE_STEPS.front(), theme::FONT_SCALE_STEPS.back()}) {
      h.fonts().set_punctuation(punctuation);
      h.fonts().set_scale(scale);
      h.fonts().cover_text(kFlag);
      draw_lines({"x"}, h);
      draw_lines({"\"flag\": \"" + kFlag + "\""}, h);
      const std::string line = "\"flag\": \"" + kTwoReplacementMarks + "\"";
      std::string expected;
      for (std::size_t style = 0; style < theme::TEXT_STYLE_COUNT; ++style) {
        expected += (expected.empty() ? "" : "\n") + line;
      }
      EXPECT_EQ(h.drawn_text(), expected) << "scale " << scale;
      for (const auto& base : theme::TEXT_STYLE_BASE_SIZES) {
        const ImFont* font = h.fonts().font(base.style);
        EXPECT_EQ(font->FallbackChar, static_cast<ImWchar>(0xFFFD));
        EXPECT_FALSE(h.fonts().has_glyph(base.style, 0x1F1E6));
      }
    }
  }
  h.fonts().set_punctuation(Punctuation::Chinese);
  h.fonts().set_scale(1.0f);
}

// The coverage of the atlas texel at a fraction of a glyph's rectangle (0,0 its top left).
unsigned texel_at(const ImFontAtlas& atlas, const ImFontGlyph& glyph, float fx, float fy) {
  const float u = glyph.U0 + (glyph.U1 - glyph.U0) * fx;
  const float v = glyph.V0 + (glyph.V1 - glyph.V0) * fy;
  const int x = std::min(static_cast<int>(u * static_cast<float>(atlas.TexWidth)),
                         static_cast<int>(glyph.U1 * static_cast<float>(atlas.TexWidth)) - 1);
  const int y = std::min(static_cast<int>(v * static_cast<float>(atlas.TexHeight)),
                         static_cast<int>(glyph.V1 * static_cast<float>(atlas.TexHeight)) - 1);
  return atlas.TexPixelsAlpha8[y * atlas.TexWidth + x];
}

// Fonts without U+FFFD (here only the framework's built-in bitmap font) get a box for it,
// drawn at every size of the atlas and on a HiDPI screen.
TEST(GlyphFallback, FontsWithoutTheReplacementCharacterDrawABox) {
  Harness h;
  fonts::FontDefinitions only_builtin = fonts::FontDefinitions::framework_defaults();
  only_builtin.font_data.erase(std::string(fonts::FRAMEWORK_SYMBOLS));
  for (auto& [family, keys] : only_builtin.families) {
    keys = {std::string(fonts::FRAMEWORK_DEFAULT)};
  }
  h.fonts().set_definitions(only_builtin);
  h.fonts().cover_text(kFlag);
  for (auto [scale, density] : {std::pair{1.0f, 1.0f}, {1.3f, 1.0f}, {1.0f, 2.0f}}) {
    h.fonts().set_scale(scale);
    h.set_content_scale(density);
    draw_lines({"a" + kFlag + "b"}, h);
    for (const auto& base : theme::TEXT_STYLE_BASE_SIZES) {
      ASSERT_TRUE(h.fonts().has_glyph(base.style, 0xFFFD));
      const ImFont* font = h.fonts().font(base.style);
      ASSERT_EQ(font->FallbackChar, static_cast<ImWchar>(0xFFFD));
      const ImFontGlyph* box = font->FindGlyphNoFallback(0xFFFD);
      const ImFontAtlas& atlas = *h.fonts().imgui_atlas();
      EXPECT_GT(box->AdvanceX, box->X1 - box->X0);
      EXPECT_GT(box->Y1 - box->Y0, font->FontSize * 0.5f);
      // An outline: its corners and edges inked, its middle empty.
      for (auto [fx, fy] : {std::pair{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 1.0f}}) {
        EXPECT_EQ(texel_at(atlas, *box, fx, fy), 255u) << fx << "," << fy;
      }
      EXPECT_EQ(texel_at(atlas, *box, 0.5f, 0.5f), 0u);
    }
    EXPECT_NE(h.drawn_text().find("a" + kTwoReplacementMarks + "b"), std::string::npos)
        << h.drawn_text();
  }
}

} // namespace
