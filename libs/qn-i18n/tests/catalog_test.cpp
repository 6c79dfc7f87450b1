// Locale parsing, the dotted walk, value texts, placeholder filling, fallback with its log
// events and broken packs, on small hand-made packs.

#include "log_capture.hpp"
#include "qn_i18n/qn_i18n.hpp"
#include "qn_json/reader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qn_i18n::Catalog;
using qn_i18n::Locale;
using qn_i18n::TrArg;
using qn_i18n_test::LogCapture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace catalog = qn_i18n::catalog;

// Simplified Chinese pack. It is the only pack with "only.zh" and the "misc" section, so other
// locales must fall back to it for those keys. "misc" holds one value of each JSON kind for
// value_text. The member named "" holds another member named "", so lookups can be tried on empty
// segments. The number is written as 1.50 so the tests can check that its source spelling
// survives.
constexpr std::string_view ZH_CN = R"({
  "app": { "title": "Quillnest" },
  "titles": { "parse": "JSON 解析", "minify": "压缩转义" },
  "desktop": { "files": { "saved": "已保存到 {path}" } },
  "only": { "zh": "仅简体" },
  "content": { "parse": { "paragraphs": ["第一段", "第二段", "第三段"] } },
  "misc": {
    "number": 1.50,
    "flag": true,
    "nothing": null,
    "mixed": [1, "a\"b\n", { "k": [false], "e": {} }]
  },
  "": { "": "空键" }
})";

// Traditional pack: it has neither "only" nor "misc", so those keys reach the fallback path when
// zh-TW is current, and its own wording shows that tr reads the current pack first.
constexpr std::string_view ZH_TW = R"({
  "app": { "title": "Quillnest" },
  "titles": { "parse": "JSON 解析", "minify": "壓縮跳脫" },
  "desktop": { "files": { "saved": "已儲存至 {path}" } },
  "content": { "parse": { "paragraphs": ["第一段", "第二段", "第三段"] } }
})";

// English pack with the same key set as zh-TW; "desktop.files.saved" keeps the {path} placeholder
// so filling can be checked against a second language.
constexpr std::string_view EN_US = R"({
  "app": { "title": "Quillnest" },
  "titles": { "parse": "JSON Parse", "minify": "Compress & Escape" },
  "desktop": { "files": { "saved": "Saved to {path}" } },
  "content": { "parse": { "paragraphs": ["One", "Two", "Three"] } }
})";

// Members are built in declaration order, so the recording logger is registered before the Catalog
// constructor runs and would catch any parse error that constructor logs.
class CatalogTest : public ::testing::Test {
protected:
  LogCapture log;
  // Pack texts go in zh-CN, zh-TW, en-US order; BrokenPackTest relies on the same order for its
  // log events.
  Catalog catalog{ZH_CN, ZH_TW, EN_US};
};

// parse accepts system tags loosely, in any letter case and with "-" or "_". "zh-Hant-CN" must map
// to Traditional even though the region is mainland, "english" maps to English, "zh" alone means
// Simplified. Single letters, a leading space, an "x-" prefix and other languages give nullopt.
TEST(LocaleTest, ParseMapsSystemTags) {
  const struct {
    std::string_view tag;
    std::optional<Locale> expected;
  } cases[] = {
      {"zh-TW", Locale::ZhTw},
      {"ZH-TW", Locale::ZhTw},
      {"zh-Hant", Locale::ZhTw},
      {"zh-HK", Locale::ZhTw},
      {"zh-MO", Locale::ZhTw},
      {"zh-Hant-CN", Locale::ZhTw},
      {"zh_TW.UTF-8", Locale::ZhTw},
      {"zh", Locale::ZhCn},
      {"zh-CN", Locale::ZhCn},
      {"zh-SG", Locale::ZhCn},
      {"zh-Hans", Locale::ZhCn},
      {"ZH", Locale::ZhCn},
      {"en", Locale::EnUs},
      {"en-GB", Locale::EnUs},
      {"EN-us", Locale::EnUs},
      {"english", Locale::EnUs},
      {"e", std::nullopt},
      {"z", std::nullopt},
      {"", std::nullopt},
      {"fr-FR", std::nullopt},
      {"ja-JP", std::nullopt},
      {"C", std::nullopt},
      {"x-zh-TW", std::nullopt},
      {" zh", std::nullopt},
  };
  for (const auto& c : cases) {
    // Streaming the tag names the failing case, since all cases share one test.
    EXPECT_EQ(Locale::parse(c.tag), c.expected) << c.tag;
  }
}

// Unlike parse, from_tag only accepts the exact tags; it must round-trip every locale in LOCALES.
// Locales order as zh-CN < zh-TW < en-US, and a default-built Locale is zh-CN.
TEST(LocaleTest, TagsAreExactAndOrdered) {
  EXPECT_EQ(Locale(Locale::ZhCn).tag(), "zh-CN");
  EXPECT_EQ(Locale(Locale::ZhTw).tag(), "zh-TW");
  EXPECT_EQ(Locale(Locale::EnUs).tag(), "en-US");
  for (Locale locale : catalog::LOCALES) {
    EXPECT_EQ(Locale::from_tag(locale.tag()), locale);
  }
  // The settings' locale must be one of the tags byte for byte.
  for (std::string_view tag : {"en-us", "zh-cn", "zh-TW ", "zh", "en", ""}) {
    EXPECT_EQ(Locale::from_tag(tag), std::nullopt) << tag;
  }
  EXPECT_LT(Locale(Locale::ZhCn), Locale(Locale::ZhTw));
  EXPECT_LT(Locale(Locale::ZhTw), Locale(Locale::EnUs));
  EXPECT_EQ(Locale(), Locale(Locale::ZhCn));
}

// Keys split on every dot, so "" is one empty segment (the member named "") and "." is two. A
// segment on an array must be decimal: one optional "+" and leading zeros are allowed, so "002" is
// index 2. "-0", a lone sign, "++1", spaces, trailing letters and values past the array or past 64
// bits all fail. A walk below a string or null fails. Containers come back as compact JSON.
TEST_F(CatalogTest, DottedWalkThroughObjectsAndArrays) {
  const auto& tree = catalog.pack(Locale::ZhCn);
  const struct {
    std::string_view key;
    std::optional<std::string_view> text;
  } cases[] = {
      {"app.title", "Quillnest"},
      {"titles", R"({"parse":"JSON 解析","minify":"压缩转义"})"},
      {"app.title.more", std::nullopt},
      {"app.Title", std::nullopt},
      {"app..title", std::nullopt},
      {"app.", std::nullopt},
      {"", R"({"":"空键"})"},
      {".", "空键"},
      {"content.parse.paragraphs", R"(["第一段","第二段","第三段"])"},
      {"content.parse.paragraphs.0", "第一段"},
      {"content.parse.paragraphs.+0", "第一段"},
      {"content.parse.paragraphs.002", "第三段"},
      {"content.parse.paragraphs.+2", "第三段"},
      {"content.parse.paragraphs.3", std::nullopt},
      {"content.parse.paragraphs.-0", std::nullopt},
      {"content.parse.paragraphs.+", std::nullopt},
      {"content.parse.paragraphs.-", std::nullopt},
      {"content.parse.paragraphs.++1", std::nullopt},
      {"content.parse.paragraphs. 1", std::nullopt},
      {"content.parse.paragraphs.1a", std::nullopt},
      {"content.parse.paragraphs.", std::nullopt},
      {"content.parse.paragraphs.18446744073709551615", std::nullopt},
      {"content.parse.paragraphs.18446744073709551616", std::nullopt},
      {"content.parse.paragraphs.99999999999999999999999", std::nullopt},
      {"content.parse.paragraphs.0.x", std::nullopt},
      {"misc.number", "1.50"},
      {"misc.flag", "true"},
      {"misc.nothing", "null"},
      {"misc.nothing.x", std::nullopt},
      {"misc.mixed", R"([1,"a\"b\n",{"k":[false],"e":{}}])"},
      {"misc.mixed.1", "a\"b\n"},
      {"misc.mixed.2.k.0", "false"},
      {"misc.mixed.2.e", "{}"},
  };
  for (const auto& c : cases) {
    // lookup returns a pointer into the tree or nullptr, hence the ASSERT before it is
    // dereferenced.
    const auto* value = catalog::lookup(tree, c.key);
    if (c.text) {
      ASSERT_NE(value, nullptr) << c.key;
      EXPECT_EQ(catalog::value_text(*value), *c.text) << c.key;
    } else {
      EXPECT_EQ(value, nullptr) << c.key;
    }
  }
  // A null root resolves nothing, not even the empty key.
  EXPECT_EQ(catalog::lookup(qn_json::JsonValue::null(), "app.title"), nullptr);
  EXPECT_EQ(catalog::lookup(qn_json::JsonValue::null(), ""), nullptr);
}

TEST(ValueTextTest, CompactJsonEscapesControlCharacters) {
  auto tree = qn_json::read(R"({"a":["\u0001\t\r\b\f\\/ \u007f","中"],"b":-0.0e+1})");
  ASSERT_TRUE(tree);
  EXPECT_EQ(catalog::value_text(*tree), R"({"a":["\u0001\t\r\b\f\\/ )"
                                        "\x7f"
                                        R"(","中"],"b":-0.0e+1})");
}

// 200000 nested arrays must round-trip byte for byte. At this depth, a call per nesting level
// could use up the stack.
TEST(ValueTextTest, DeepArraysDoNotExhaustTheStack) {
  const std::size_t depth = 200000;
  std::string text(depth, '[');
  text.append(depth, ']');
  auto tree = qn_json::read(text);
  ASSERT_TRUE(tree);
  EXPECT_EQ(catalog::value_text(*tree), text);
}

// Each argument, in list order, replaces every "{name}" in the current text in one left-to-right
// pass. Text it inserts is not rescanned by the same argument, but later arguments see it. Trace
// "{a}}{" with a="}{a": the leading "{a}" becomes "}{a", giving "}{a}{"; the new "{a}" stays. Only
// exact "{name}" matches count, so "{{a}}" gives "{1}", and the name "" replaces "{}".
TEST(FillPlaceholdersTest, OnePassPerArgumentInOrder) {
  const struct {
    std::string_view text;
    std::vector<TrArg> args;
    std::string_view expected;
  } cases[] = {
      {"Saved to {path}", {{"path", "/tmp/a.json"}}, "Saved to /tmp/a.json"},
      {"Saved to {path}", {}, "Saved to {path}"},
      {"Saved to {path}", {{"message", "x"}}, "Saved to {path}"},
      {"{n} and {n}{n}", {{"n", "7"}}, "7 and 77"},
      // A value that brings in a later argument's placeholder gets it filled...
      {"{message}", {{"message", "{count} items"}, {"count", "3"}}, "3 items"},
      // ...but not an earlier one's, and never its own: one pass per argument.
      {"{message}", {{"count", "3"}, {"message", "{count} items"}}, "{count} items"},
      {"{x}", {{"x", "{x}{x}"}}, "{x}{x}"},
      {"{x}{x}", {{"x", "{x}"}, {"x", "y"}}, "yy"},
      {"{{a}}", {{"a", "1"}}, "{1}"},
      {"{a}}{", {{"a", "}{a"}}, "}{a}{"},
      {"empty {} name", {{"", "!"}}, "empty ! name"},
      {"{line}:{column}", {{"column", "5"}, {"line", "12"}}, "12:5"},
      {"第 {line} 行", {{"line", "一"}}, "第 一 行"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalog::fill_placeholders(std::string(c.text), c.args), c.expected) << c.text;
  }
}

// tr reads the public locale field, which starts at zh-CN. A value containing "{path}" stays as
// written because of the one-pass rule, and a missing argument leaves its placeholder. A key that
// names an object returns compact JSON. Keys found in the current pack log nothing.
TEST_F(CatalogTest, TrFillsTheCurrentLanguage) {
  EXPECT_EQ(catalog.locale, Locale::ZhCn);
  EXPECT_EQ(catalog.tr("desktop.files.saved", {{"path", "C:\\a.json"}}), "已保存到 C:\\a.json");
  catalog.locale = Locale::EnUs;
  EXPECT_EQ(catalog.tr("desktop.files.saved", {{"path", "/x/{path}"}}), "Saved to /x/{path}");
  EXPECT_EQ(catalog.tr("desktop.files.saved"), "Saved to {path}");
  catalog.locale = Locale::ZhTw;
  EXPECT_EQ(catalog.tr("titles.minify"), "壓縮跳脫");
  EXPECT_EQ(catalog.tr("titles"), R"({"parse":"JSON 解析","minify":"壓縮跳脫"})");
  EXPECT_TRUE(log.events().empty());
}

// Found only in zh-CN: tr returns the zh-CN text and logs a warning on every call, not just the
// first. The message carries the key and the current locale's tag.
TEST_F(CatalogTest, FallbackToSimplifiedChineseLogsEveryTime) {
  catalog.locale = Locale::EnUs;
  EXPECT_EQ(catalog.tr("only.zh"), "仅简体");
  EXPECT_EQ(catalog.tr("only.zh"), "仅简体");
  ASSERT_EQ(log.events().size(), 2u);
  for (const auto& event : log.events()) {
    EXPECT_EQ(event.level, spdlog::level::warn);
    EXPECT_THAT(event.message, HasSubstr("缺少语言键，已回退到简体中文"));
    EXPECT_THAT(event.message, HasSubstr("key=only.zh"));
    EXPECT_THAT(event.message, HasSubstr("locale=en-US"));
  }
}

// Found in neither pack: tr returns the key itself and logs exactly one warning, not one per pack
// tried. This covers walking past a leaf, a deeper segment under a zh-CN leaf, and an empty
// segment. The log is cleared per case so the count stays exact.
TEST_F(CatalogTest, MissingEverywhereShowsTheKeyWithOneWarning) {
  const struct {
    Locale locale;
    std::string_view key;
  } cases[] = {
      {Locale::ZhTw, "app.title.more"},
      {Locale::EnUs, "no.such.key"},
      {Locale::ZhCn, "only.zh.deeper"},
      {Locale::ZhCn, "app..title"},
  };
  for (const auto& c : cases) {
    log.clear();
    catalog.locale = c.locale;
    // The arguments are not applied to the key.
    EXPECT_EQ(catalog.tr(c.key, {{"path", "p"}}), c.key);
    ASSERT_EQ(log.events().size(), 1u) << c.key;
    const auto& event = log.events().front();
    EXPECT_EQ(event.level, spdlog::level::warn);
    EXPECT_THAT(event.message, HasSubstr("缺少语言键，已回退到键名"));
    EXPECT_THAT(event.message, HasSubstr("key=" + std::string(c.key)));
    EXPECT_THAT(event.message, HasSubstr("locale=" + std::string(c.locale.tag())));
  }
  // Even a key with a matching placeholder is returned untouched.
  EXPECT_EQ(catalog.tr("no.{path}", {{"path", "p"}}), "no.{path}");
}

// tr_list gives one string per array item, a one-item list for any other value, and falls back
// like tr. Every item goes through value_text, so strings come out unquoted and containers as
// compact JSON. The two fallback lookups below give the two warnings. A key found nowhere gives an
// empty list, not the key.
TEST_F(CatalogTest, TrListGivesParagraphs) {
  catalog.locale = Locale::EnUs;
  EXPECT_THAT(catalog.tr_list("content.parse.paragraphs"), ElementsAre("One", "Two", "Three"));
  EXPECT_THAT(catalog.tr_list("content.parse.paragraphs.1"), ElementsAre("Two"));
  EXPECT_THAT(catalog.tr_list("app.title"), ElementsAre("Quillnest"));
  EXPECT_TRUE(log.events().empty());

  // Falls back like tr, and every item goes through value_text.
  EXPECT_THAT(catalog.tr_list("misc.mixed"), ElementsAre("1", "a\"b\n", R"({"k":[false],"e":{}})"));
  EXPECT_THAT(catalog.tr_list("misc"),
              ElementsAre(R"({"number":1.50,"flag":true,"nothing":null,)"
                          R"("mixed":[1,"a\"b\n",{"k":[false],"e":{}}]})"));
  EXPECT_EQ(log.events().size(), 2u);

  log.clear();
  EXPECT_TRUE(catalog.tr_list("content.minify.paragraphs").empty());
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_THAT(log.events().front().message, HasSubstr("缺少语言键，已回退到键名"));
}

// zh-TW is cut short and en-US has text after its value. Both fail at construction with one error
// each, in pack order, and become null packs. zh-CN still parses, and en-US lookups fall back to
// it.
TEST(BrokenPackTest, UnparsablePackIsLoggedAndFallsBack) {
  LogCapture log;
  Catalog catalog(ZH_CN, R"({"app": )", R"({"app": {"title": "x"}} trailing)");
  ASSERT_EQ(log.events().size(), 2u);
  const std::string_view tags[] = {"zh-TW", "en-US"};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& event = log.events()[i];
    EXPECT_EQ(event.level, spdlog::level::err);
    EXPECT_THAT(event.message, HasSubstr("语言资源解析失败，已按空语言包处理"));
    EXPECT_THAT(event.message, HasSubstr("locale=" + std::string(tags[i])));
    EXPECT_THAT(event.message, HasSubstr("error="));
  }
  EXPECT_TRUE(catalog.pack(Locale::ZhTw).is_null());
  EXPECT_TRUE(catalog.pack(Locale::EnUs).is_null());
  EXPECT_TRUE(catalog.pack(Locale::ZhCn).is_object());

  log.clear();
  catalog.locale = Locale::EnUs;
  EXPECT_EQ(catalog.tr("titles.minify"), "压缩转义");
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_THAT(log.events().front().message, HasSubstr("已回退到简体中文"));
}

// An empty zh-CN text also fails to parse. With zh-CN still the current locale, a key found
// nowhere comes back as itself. Keys only zh-CN had now show as the key even when en-US is
// current.
TEST(BrokenPackTest, BrokenSimplifiedChineseShowsKeysWhereTheCurrentPackLacksThem) {
  LogCapture log;
  Catalog catalog("", ZH_TW, EN_US);
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_THAT(log.events().front().message, HasSubstr("locale=zh-CN"));
  EXPECT_EQ(catalog.locale, Locale::ZhCn);
  EXPECT_EQ(catalog.tr("app.title"), "app.title");
  catalog.locale = Locale::EnUs;
  EXPECT_EQ(catalog.tr("app.title"), "Quillnest");
  EXPECT_EQ(catalog.tr("only.zh"), "only.zh");
}

// No LogCapture here, so any logger under the target name is dropped first. After a fallback
// warning, a logger with that name must be registered and must share the default logger's sinks.
// It is dropped again so later tests start without it.
TEST(CatalogLoggerTest, MadeFromTheDefaultLoggerUnderTheTargetName) {
  const std::string name(catalog::LOG_TARGET);
  spdlog::drop(name);
  Catalog catalog(ZH_CN, ZH_TW, EN_US);
  catalog.locale = Locale::EnUs;
  EXPECT_EQ(catalog.tr("only.zh"), "仅简体");
  const auto logger = spdlog::get(name);
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->name(), name);
  EXPECT_EQ(logger->sinks(), spdlog::default_logger()->sinks());
  spdlog::drop(name);
}

} // namespace
