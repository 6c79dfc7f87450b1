// Full Unicode lower-casing of interface and search texts.

#include "qn_i18n/lowercase.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Lowercase, FollowsTheFullCaseMappings) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"ascii", "Format Converter YAML", "format converter yaml"},
      {"empty", "", ""},
      {"latin-1 and beyond", "ÀÉÎÕÜ Ÿ Ǆ", "àéîõü ÿ ǆ"},
      {"cyrillic and greek", "ПРИВЕТ ΑΒΓ", "привет αβγ"},
      {"full width", "ＡＢＣ", "ａｂｃ"},
      {"deseret, four bytes", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      // The one unconditional expansion: a dotted capital I becomes i and a combining dot.
      {"dotted capital I", "İstanbul", "i\xCC\x87stanbul"},
      {"Kelvin and Ohm signs", "\xE2\x84\xAA\xE2\x84\xA6", "k\xCF\x89"},
      {"CJK has no case", "格式转换 JSON 解析", "格式转换 json 解析"},
      {"already lower", "ß ǆ σ", "ß ǆ σ"},
      // A capital sigma ends a word only after a cased letter and before none.
      {"final sigma", "ΟΔΟΣ", "οδος"},
      {"sigma inside a word", "ΟΣΟ", "οσο"},
      {"lone sigma", "Σ", "σ"},
      {"sigma after a space", "Α Σ", "α σ"},
      {"final sigma before punctuation", "ΟΔΟΣ.", "οδος."},
      {"case-ignorable marks are skipped", "ΑΣ\xCC\x81 x", "ας\xCC\x81 x"},
      {"a mark then a letter is not final", "ΑΣ\xCC\x81Β", "ασ\xCC\x81β"},
      {"an apostrophe is skipped before", "A'Σ", "a'ς"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qn_i18n::lowercase(c.text), c.want);
  }
}

TEST(Lowercase, KeepsIllFormedBytesAsTheyAre) {
  const std::string text = std::string("A\xFF") + "B\xC3" + "\xE2\x82" + "Ä" + "\xED\xA0\x80";
  EXPECT_EQ(qn_i18n::lowercase(text),
            std::string("a\xFF") + "b\xC3" + "\xE2\x82" + "ä" + "\xED\xA0\x80");
}

TEST(Lowercase, ManyCombiningMarksAfterSigmasStayLinear) {
  // Each sigma looks ahead only over its own run of marks.
  std::string text;
  std::string want;
  for (int i = 0; i < 2000; ++i) {
    text += "AΣ";
    want += "aς";
    for (int k = 0; k < 50; ++k) {
      text += "\xCC\x81";
      want += "\xCC\x81";
    }
    text += ' ';
    want += ' ';
  }
  EXPECT_EQ(qn_i18n::lowercase(text), want);
}

} // namespace
