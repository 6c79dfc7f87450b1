// Line breaking of mixed Chinese and Latin text: break positions for a table of sentences and
// the rules over every help paragraph of the three catalogs at several widths.
#include "app/app.hpp"
#include "area_text.hpp"
#include "runtime/harness.hpp"
#include "shell/layout.hpp"
#include "ui/text_wrap.hpp"
#include "user_env.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <qn_i18n/catalog.hpp>
#include <qn_json/unicode.hpp>
#include <qn_platform/clipboard.hpp>
#include <qn_platform/config.hpp>
#include <string>
#include <vector>

namespace {

using qn_app::ui::is_cjk_character;
using qn_app::ui::is_closing_punctuation;
using qn_app::ui::is_opening_punctuation;
using qn_app::ui::LineSpan;
using qn_app::ui::wrap_text;

// CJK characters two units wide, everything else one.
float units(char32_t c) {
  return is_cjk_character(c) ? 2.0f : 1.0f;
}

std::vector<std::string> wrapped(std::string_view text, float width) {
  std::vector<std::string> out;
  for (const LineSpan& line : wrap_text(text, width, units)) {
    out.emplace_back(text.substr(line.begin, line.end - line.begin));
  }
  return out;
}

struct Case {
  std::string_view text;
  float width;
  std::vector<std::string> lines;
};

TEST(WrapText, BreakPositionsOfMixedSentences) {
  const Case cases[] = {
      // Between any two ideographs.
      {"中文文本换行测试", 6, {"中文文", "本换行", "测试"}},
      // Latin text stays whole and breaks from CJK text on either side.
      {"使用JSON格式化工具", 8, {"使用JSON", "格式化工", "具"}},
      {"格式化JSON文本", 6, {"格式化", "JSON文", "本"}},
      // Closing punctuation never starts a line: the character before it comes along.
      {"你好，世界。再见", 4, {"你", "好，", "世", "界。", "再见"}},
      {"打开 settings.json。", 16, {"打开", "settings.json。"}},
      {"检查（第 3 行）", 6, {"检查", "（第 3", "行）"}},
      // Opening punctuation never ends a line.
      {"请看「说明」文档", 6, {"请看", "「说", "明」文", "档"}},
      {"见“示例”", 4, {"见", "“示", "例”"}},
      // Latin sentences break at spaces only; the spaces belong to neither line.
      {"Format the JSON document", 10, {"Format the", "JSON", "document"}},
      {"Hello, world! (test)", 7, {"Hello,", "world!", "(test)"}},
      // A word longer than the line is the only thing cut where the line is full.
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      // Line feeds end lines; an empty text is one empty line.
      {"第一行\n第二行", 100, {"第一行", "第二行"}},
      {"a\n\nb", 100, {"a", "", "b"}},
      {"", 10, {""}},
      // Room enough: one line.
      {"JSON 格式化，Format。", 100, {"JSON 格式化，Format。"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrapped(c.text, c.width), c.lines) << c.text << " at " << c.width;
  }
}

TEST(WrapText, ANarrowLineStillTakesOneCharacterAndBadBytesPass) {
  EXPECT_EQ(wrapped("中文", 0), (std::vector<std::string>{"中", "文"}));
  const std::string bad = "ab\xff\xfe"
                          "cd";
  const auto lines = wrap_text(bad, 3, units);
  std::string joined;
  for (const LineSpan& l : lines) {
    joined += bad.substr(l.begin, l.end - l.begin);
  }
  EXPECT_EQ(joined, bad);
}

char32_t last_char(std::string_view text) {
  std::size_t i = text.size();
  while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) {
    --i;
  }
  --i;
  return qn_json::decode_utf8(text, i);
}

char32_t first_char(std::string_view text) {
  std::size_t i = 0;
  return qn_json::decode_utf8(text, i);
}

bool ascii_word_char(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Every help paragraph of every language, at widths from a narrow window to a wide one: each
// line fits, no line starts with closing or ends with opening punctuation, no Latin word is
// split, and nothing but spaces is lost between lines.
TEST(WrapText, TheAboutHelpOfEveryLanguageKeepsTheRules) {
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  const char* tools[] = {"parse",   "minify", "editor",   "json5",
                         "convert", "diff",   "jsonpath", "utilities"};
  int paragraphs = 0;
  for (qn_i18n::Locale locale :
       {qn_i18n::Locale::ZhCn, qn_i18n::Locale::ZhTw, qn_i18n::Locale::EnUs}) {
    catalog.locale = locale;
    for (const char* tool : tools) {
      for (const std::string& text :
           catalog.tr_list(std::string("content.") + tool + ".paragraphs")) {
        ++paragraphs;
        for (float width : {24.0f, 37.0f, 60.0f}) {
          const auto lines = wrap_text(text, width, units);
          ASSERT_FALSE(lines.empty());
          EXPECT_EQ(lines.front().begin, 0u);
          for (std::size_t k = 0; k < lines.size(); ++k) {
            const LineSpan& l = lines[k];
            const std::string_view line = std::string_view(text).substr(l.begin, l.end - l.begin);
            const std::string where =
                text + " @" + std::to_string(width) + " line " + std::string(line);
            float w = 0;
            for (std::size_t i = 0; i < line.size();) {
              w += units(qn_json::decode_utf8(line, i));
            }
            EXPECT_LE(w, width) << where;
            if (line.empty()) {
              continue;
            }
            if (k > 0) {
              EXPECT_FALSE(is_closing_punctuation(first_char(line))) << where;
            }
            if (k + 1 < lines.size()) {
              EXPECT_FALSE(is_opening_punctuation(last_char(line))) << where;
              const std::string_view gap =
                  std::string_view(text).substr(l.end, lines[k + 1].begin - l.end);
              EXPECT_EQ(gap.find_first_not_of(' '), std::string_view::npos) << where;
              const std::string_view next = std::string_view(text).substr(
                  lines[k + 1].begin, lines[k + 1].end - lines[k + 1].begin);
              if (gap.empty() && !next.empty()) {
                EXPECT_FALSE(ascii_word_char(last_char(line)) && ascii_word_char(first_char(next)))
                    << where;
              }
            }
          }
          EXPECT_EQ(lines.back().end, text.size());
        }
      }
    }
  }
  EXPECT_GT(paragraphs, 24);
}

// The application drawn with the program's fonts, so that Chinese text reads back.
class AboutHelpWrapping : public ::testing::Test {
protected:
  AboutHelpWrapping() {
    qn_platform::config::Settings settings;
    settings.history.enabled = false;
    app = qn_app::App::build(qn_i18n::Catalog::load(), settings, {}, clipboard, h.now(), 1);
  }
  void run(const std::function<void(qn_app::App&, qn_app::gui::Gui&)>& action) {
    h.frame([&](qn_app::gui::Gui& g) { action(*app, g); });
  }
  void frame() {
    h.frame([&](qn_app::gui::Gui& g) { app->ui(g); });
  }

  UserEnv env{std::string("C")};
  qn_app::harness::Harness h{qn_app::harness::Harness::Options{{1280.0f, 800.0f}, true}};
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<qn_app::App> app;
};

// The About window as drawn, in both Chinese languages and at the narrowest and widest zoom:
// every help line starts with no closing punctuation and ends with no opening one.
TEST_F(AboutHelpWrapping, DrawnLinesKeepThePunctuationRules) {
  for (qn_i18n::Locale locale : {qn_i18n::Locale::ZhCn, qn_i18n::Locale::ZhTw}) {
    for (float scale : {0.85f, 1.3f}) {
      run([&](qn_app::App& a, qn_app::gui::Gui& g) {
        a.set_locale(locale, g);
        a.set_font_scale(scale, g);
      });
      app->about_open = true;
      for (int i = 0; i < 4; ++i) {
        frame();
      }
      const std::string shown = window_text(h, qn_app::shell::ABOUT_WINDOW_ID);
      ASSERT_FALSE(shown.empty());
      std::vector<std::string> lines;
      std::size_t start = 0;
      for (std::size_t end; (end = shown.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(shown.substr(start, end - start));
      }
      lines.push_back(shown.substr(start));
      EXPECT_GT(lines.size(), 10u);
      for (const std::string& line : lines) {
        if (line.empty()) {
          continue;
        }
        EXPECT_FALSE(is_closing_punctuation(first_char(line))) << line;
        EXPECT_FALSE(is_opening_punctuation(last_char(line))) << line;
      }
    }
  }
}

} // namespace
