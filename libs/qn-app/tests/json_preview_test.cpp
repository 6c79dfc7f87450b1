// Previews of JSON values: the start of the compact text, cut by characters, written without
// walking more of the value than the preview needs.

#include "ui/display_text.hpp"
#include "ui/json_preview.hpp"

#include "json_text.hpp"

#include <gtest/gtest.h>
#include <qn_json/reader.hpp>
#include <qn_json/unicode.hpp>
#include <qn_json/writer.hpp>
#include <string>

namespace {

using qn_app::ui::cut_chars;
using qn_app::ui::shown_text;
using qn_app::ui::json_preview;
using qn_json::JsonValue;

std::string compact(const JsonValue& v) {
  std::string out;
  EXPECT_TRUE(qn_json::write_compact(v, out));
  return out;
}

// The expected preview, made from the compact writer's whole text.
std::string expected_preview(const JsonValue& v, std::size_t max_chars) {
  const std::string full = compact(v);
  const auto part = cut_chars(full, max_chars);
  return std::string(part.head) + (part.cut ? "…" : "");
}

TEST(JsonPreview, MatchesTheCompactWriterCutByCharacters) {
  const char* const docs[] = {
      "null", "true", "false", "-0.50e+10", R"("a\"b\\c\n\t\u0001 é 数据 😀")", "[]", "{}",
      R"([1,[2,[3,[4,{"k":[]}]]],"x"])", R"({"a":1,"b":[true,null],"":{"\n":"v"}})",
      R"({"name":"数据格式化校验轉換历史记录工具文件編輯器测试配置数据格式化校验轉換",)"
      R"("list":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,)"
      R"(21,22,23,24,25,26,27,28,29,30]})",
      R"(["\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
      R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017)"
      R"(\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f"])",
  };
  for (const char* doc : docs) {
    const JsonValue v = json_of(doc);
    for (std::size_t max : {0u, 1u, 5u, 17u, 80u, 120u}) {
      EXPECT_EQ(json_preview(v, max), expected_preview(v, max)) << doc << " cut at " << max;
    }
  }
}

TEST(JsonPreview, KeepsExactlyTheLimitAndCutsOneMore) {
  struct Case {
    std::size_t chars;
    std::size_t limit;
    bool cut;
  };
  for (const Case c : {Case{120, 120, false}, Case{121, 120, true}, Case{80, 80, false},
                       Case{81, 80, true}, Case{100, 80, true}}) {
    // A string's text has its two quotes: chars - 2 letters inside.
    const std::string inner(c.chars - 2, 'x');
    const std::string shown = json_preview(JsonValue::string(inner), c.limit);
    if (c.cut) {
      EXPECT_EQ(shown, "\"" + std::string(c.limit - 1, 'x') + "…") << c.chars;
    } else {
      EXPECT_EQ(shown, "\"" + inner + "\"") << c.chars;
    }
  }
  // Characters, not bytes: 118 CJK characters (3 bytes each) and the quotes are 120
  // characters, shown whole; one more is cut after the 119th.
  std::string cjk;
  for (int i = 0; i < 118; ++i) {
    cjk += "数";
  }
  EXPECT_EQ(json_preview(JsonValue::string(cjk), 120), "\"" + cjk + "\"");
  EXPECT_EQ(json_preview(JsonValue::string(cjk + "数"), 120), "\"" + cjk + "数…");
}

TEST(JsonPreview, HugeValuesArePreviewedFromTheirStart) {
  // A string of 8 MiB with escapes inside, a number text of 4 MiB, an array of a million
  // elements: the preview is the start of the compact text.
  std::string big(8u << 20, 'a');
  big[3] = '\n';
  big[200] = '"';
  const JsonValue s = JsonValue::string(big);
  EXPECT_EQ(json_preview(s, 120), expected_preview(s, 120));
  const JsonValue n = JsonValue::number("1" + std::string(4u << 20, '0'));
  EXPECT_EQ(json_preview(n, 80), "1" + std::string(79, '0') + "…");
  qn_json::JsonArray items(1'000'000, JsonValue::string("item"));
  const JsonValue a = JsonValue::array(std::move(items));
  EXPECT_EQ(json_preview(a, 120), expected_preview(a, 120));
  // A key of megabytes is cut like a string.
  qn_json::JsonObject o;
  o.insert(std::string(3u << 20, 'k'), JsonValue::number("1"));
  const JsonValue obj = JsonValue::object(std::move(o));
  EXPECT_EQ(json_preview(obj, 120), "{\"" + std::string(118, 'k') + "…");
}

TEST(JsonPreview, DeepNestingNeedsNoRecursion) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  JsonValue v = JsonValue::array();
  for (int i = 0; i < 100'000; ++i) {
    qn_json::JsonArray a;
    a.push_back(std::move(v));
    v = JsonValue::array(std::move(a));
  }
  EXPECT_EQ(json_preview(v, 120), std::string(120, '[') + "…");
  EXPECT_EQ(json_preview(JsonValue::array(), 120), "[]");
}

TEST(DisplayCut, CutsByCharactersAtACharacterBoundary) {
  EXPECT_EQ(shown_text("", 3), "");
  EXPECT_EQ(shown_text("abc", 3), "abc");
  EXPECT_EQ(shown_text("abcd", 3), "abc…");
  EXPECT_EQ(shown_text("数据格式", 2), "数据…");
  EXPECT_EQ(shown_text("a😀b", 2), "a😀…");
  const auto part = cut_chars("数据", 5);
  EXPECT_FALSE(part.cut);
}

// Keys and paths from documents keep to one row: their control characters show as
// marks, a line break of any kind as one mark.
TEST(DisplayLine, ControlCharactersBecomeVisibleMarks) {
  const struct {
    std::string_view text;
    std::string_view shown;
  } cases[] = {
      {"plain", "plain"},
      {"a\nb", "a↵b"},
      {"a\r\nb", "a↵b"},
      {"a\rb\n\n", "a↵b↵↵"},
      {"col\tumn", "col⇥umn"},
      {std::string_view("x\0y\x01\x1f\x7f", 6), "x�y���"},
      {"名称\n第二行", "名称↵第二行"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qn_app::ui::shown_label(c.text), c.shown) << c.text;
  }
  // The cut counts the document's characters, before any mark.
  EXPECT_EQ(qn_app::ui::shown_label("a\nbcd", 3), "a↵b…");
}

TEST(DisplayCut, KeepsWholeTextsUnderTheLimit) {
  const auto part = cut_chars("数据", 5);
  EXPECT_FALSE(part.cut);
  EXPECT_EQ(part.head, "数据");
}

} // namespace
