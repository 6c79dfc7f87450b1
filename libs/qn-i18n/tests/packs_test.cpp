// The embedded language packs: their file form, identical key trees and placeholders in all
// three languages, every key the program looks up, and the texts fixed word for word.

#include "log_capture.hpp"
#include "qn_i18n/qn_i18n.hpp"
#include "qn_json/reader.hpp"
#include "qn_json/unicode.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using qn_i18n::Catalog;
using qn_i18n::Locale;
using qn_i18n_test::LogCapture;
using qn_json::JsonKind;
using qn_json::JsonValue;
namespace catalog = qn_i18n::catalog;
namespace fs = std::filesystem;

// The locale files are read from the source tree under the root given by QN_SOURCE_DIR,
// independently of the copies embedded in the program.
const fs::path kLocalesDir = fs::path(QN_SOURCE_DIR) / "libs" / "qn-i18n" / "locales";

// Binary mode keeps the CR bytes for the line-end check. A file that cannot be opened gives an
// empty string, which the callers treat as a failure.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reuses value_text's string escaping: the text is wrapped in a one-element array and the brackets
// are cut off. For example, a"b becomes ["a\"b"], which gives "a\"b" with its quotes.
std::string json_string(std::string_view text) {
  auto quoted = catalog::value_text(JsonValue::array({JsonValue::string(text)}));
  return quoted.substr(1, quoted.size() - 2);
}

// The two-space pretty form the packs are kept in (LF line ends).
void pretty(std::string& out, const JsonValue& value, std::size_t depth) {
  const std::string inner((depth + 1) * 2, ' ');
  // Non-empty containers put each member or item on its own line, indented two spaces per depth,
  // with the closing bracket back at the parent's indent. Empty containers fall through to
  // value_text as "{}" or "[]".
  if (value.is_object() && !value.as_object().empty()) {
    out += "{\n";
    bool first = true;
    for (const auto& member : value.as_object()) {
      // No comma comes before the first entry; every later entry closes the previous line with
      // ",\n".
      out += first ? "" : ",\n";
      first = false;
      out += inner + json_string(member.key()) + ": ";
      pretty(out, member.value, depth + 1);
    }
    out += "\n" + std::string(depth * 2, ' ') + "}";
  } else if (value.is_array() && !value.as_array().empty()) {
    out += "[\n";
    bool first = true;
    for (const auto& item : value.as_array()) {
      out += first ? "" : ",\n";
      first = false;
      out += inner;
      pretty(out, item, depth + 1);
    }
    out += "\n" + std::string(depth * 2, ' ') + "]";
  } else if (value.is_string()) {
    out += json_string(value.as_string());
  } else {
    // Numbers, booleans and null use value_text, so a number is written with its source spelling.
    out += catalog::value_text(value);
  }
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The names of the "{name}" placeholders of a text (names are ASCII letters).
std::set<std::string> placeholders(std::string_view text) {
  // Only names made of ASCII letters count, so "{}", "{a1}" and an unclosed "{" are ignored. The
  // search resumes one byte past each '{', so in "{{a}}" the second brace still gives "a".
  std::set<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    std::size_t end = open + 1;
    while (end < text.size() && is_ascii_letter(text[end])) {
      ++end;
    }
    if (end > open + 1 && end < text.size() && text[end] == '}') {
      names.insert(std::string(text.substr(open + 1, end - open - 1)));
    }
  }
  return names;
}

// The texts of the double-quoted literals of a source that look like dotted keys: a lower-case
// first letter, then letters and digits in segments joined by single dots.
std::vector<std::string> dotted_literals(std::string_view source) {
  // Every '"' is tried as an opening quote, closing ones included. A candidate counts only if a
  // run of letters, digits and dots is followed directly by another quote.
  std::vector<std::string> keys;
  for (std::size_t quote = source.find('"'); quote != std::string_view::npos;
       quote = source.find('"', quote + 1)) {
    std::size_t end = quote + 1;
    while (end < source.size() &&
           (is_ascii_letter(source[end]) || is_ascii_digit(source[end]) || source[end] == '.')) {
      ++end;
    }
    if (end == source.size() || source[end] != '"') {
      continue;
    }
    const auto text = source.substr(quote + 1, end - quote - 1);
    // The kept text starts with a lower-case letter, has at least one dot, no trailing dot and no
    // empty segment. "app.title" passes; "App.x", "v1", "a." and "a..b" do not.
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z' &&
        text.find('.') != std::string_view::npos && text.back() != '.' &&
        text.find("..") == std::string_view::npos) {
      keys.emplace_back(text);
    }
  }
  return keys;
}

// Strings give their own names and arrays merge their items' names. Any other value gives an empty
// set; only leaves are passed here.
std::set<std::string> placeholders(const JsonValue& value) {
  if (value.is_string()) {
    return placeholders(value.as_string());
  }
  std::set<std::string> names;
  if (value.is_array()) {
    for (const auto& item : value.as_array()) {
      names.merge(placeholders(item));
    }
  }
  return names;
}

// LogCapture comes first so that anything load() logs is recorded; load() builds the catalog from
// the embedded packs.
class PacksTest : public ::testing::Test {
protected:
  LogCapture log;
  Catalog catalog = Catalog::load();
};

// The embedded packs must follow LOCALES order and match the files byte for byte. A mismatch means
// the build embedded an older pack. Loading must parse all three packs, start in zh-CN and log
// nothing.
TEST_F(PacksTest, EmbeddedPacksAreTheLocaleFiles) {
  const auto packs = catalog::embedded_packs();
  ASSERT_EQ(packs.size(), 3u);
  for (std::size_t i = 0; i < packs.size(); ++i) {
    const Locale locale = catalog::LOCALES[i];
    EXPECT_EQ(packs[i].locale, locale);
    const auto file = read_file(kLocalesDir / (std::string(locale.tag()) + ".json"));
    ASSERT_FALSE(file.empty()) << locale.tag();
    EXPECT_EQ(packs[i].text, file) << locale.tag() << ": rebuild to embed the changed pack";
    EXPECT_TRUE(catalog.pack(locale).is_object()) << locale.tag();
  }
  EXPECT_EQ(catalog.locale, Locale::ZhCn);
  EXPECT_TRUE(log.events().empty());
}

TEST_F(PacksTest, FilesArePrettyWithTwoSpacesAndCrLf) {
  for (Locale locale : catalog::LOCALES) {
    SCOPED_TRACE(std::string(locale.tag()));
    const auto text = read_file(kLocalesDir / (std::string(locale.tag()) + ".json"));
    // The files must be valid UTF-8 with no byte-order mark, and must end with "}\r\n".
    EXPECT_TRUE(qn_json::is_valid_utf8(text));
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
    ASSERT_TRUE(text.ends_with("}\r\n"));
    std::string lf;
    // Each CR must be followed by LF and each LF preceded by CR. The CRs are dropped so that the
    // rest can be compared with the LF-only pretty form.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        continue;
      }
      ASSERT_FALSE(text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) << "bare LF at " << i;
      lf.push_back(text[i]);
    }
    std::string expected;
    // Rebuilding from the parsed pack fixes the indentation, member order, spacing and escaping
    // all at once, plus one final newline.
    pretty(expected, catalog.pack(locale), 0);
    expected += "\n";
    EXPECT_EQ(lf, expected);
  }
}

// The three packs are walked in step with an explicit stack. Each Node holds a dotted path and
// parallel pointers into zh-CN, zh-TW and en-US. Objects must be non-empty and have the same size
// and the same key at each index, so member order counts. Leaves must be non-empty strings, or
// non-empty arrays of non-empty strings of equal length. Their placeholder sets must match
// zh-CN's.
TEST_F(PacksTest, SameTreeOrderAndPlaceholdersInAllLanguages) {
  struct Node {
    std::string path;
    const JsonValue* values[3];
  };
  std::vector<Node> work;
  work.push_back(
      {"",
       {&catalog.pack(Locale::ZhCn), &catalog.pack(Locale::ZhTw), &catalog.pack(Locale::EnUs)}});
  std::size_t leaves = 0;
  while (!work.empty()) {
    // The node is moved out before pop_back destroys the stack entry. Children are pushed onward,
    // so the walk goes depth first.
    const Node node = std::move(work.back());
    work.pop_back();
    SCOPED_TRACE(node.path);
    const JsonValue& zh = *node.values[0];
    for (const JsonValue* other : node.values) {
      ASSERT_EQ(other->kind(), zh.kind());
    }
    if (zh.is_object()) {
      ASSERT_FALSE(zh.as_object().empty());
      for (std::size_t i = 0; i < zh.as_object().size(); ++i) {
        const auto key = zh.as_object().at(i).key();
        Node child{node.path.empty() ? std::string(key) : node.path + "." + std::string(key), {}};
        for (int l = 0; l < 3; ++l) {
          // Size and key are checked at each index for every language before the child pointer is
          // taken, so at() is never given an index past a shorter object.
          ASSERT_EQ(node.values[l]->as_object().size(), zh.as_object().size());
          ASSERT_EQ(node.values[l]->as_object().at(i).key(), key) << "member " << i;
          child.values[l] = &node.values[l]->as_object().at(i).value;
        }
        work.push_back(std::move(child));
      }
      continue;
    }
    // Every leaf is a non-empty text or a list of them (the help paragraphs).
    ++leaves;
    if (zh.is_array()) {
      ASSERT_FALSE(zh.as_array().empty());
      for (const JsonValue* other : node.values) {
        ASSERT_EQ(other->as_array().size(), zh.as_array().size());
        for (const auto& item : other->as_array()) {
          ASSERT_TRUE(item.is_string());
          EXPECT_FALSE(item.as_string().empty());
        }
      }
    } else {
      ASSERT_TRUE(zh.is_string());
      for (const JsonValue* other : node.values) {
        EXPECT_FALSE(other->as_string().empty());
      }
    }
    EXPECT_EQ(placeholders(*node.values[1]), placeholders(zh));
    EXPECT_EQ(placeholders(*node.values[2]), placeholders(zh));
  }
  // At least one leaf must be reached, so the walk does not pass on empty trees.
  EXPECT_GT(leaves, 0u);
}

// Each entry in LOOKED_UP_KEYS pairs a key with its placeholder names; empty names are skipped.
// Every key may be listed only once. It must resolve in every locale to a string, or to anything
// when it ends in ".paragraphs". Its placeholder set must match the listed names exactly.
TEST_F(PacksTest, EveryLookedUpKeyResolvesWithItsPlaceholdersInAllLanguages) {
  std::set<std::string_view> seen;
  for (const auto& use : qn_i18n::keys::LOOKED_UP_KEYS) {
    SCOPED_TRACE(std::string(use.key));
    EXPECT_TRUE(seen.insert(use.key).second) << "listed twice";
    std::set<std::string> expected;
    for (auto name : use.placeholders) {
      if (!name.empty()) {
        expected.insert(std::string(name));
      }
    }
    for (Locale locale : catalog::LOCALES) {
      SCOPED_TRACE(std::string(locale.tag()));
      catalog.locale = locale;
      const JsonValue* value = catalog.resolve(use.key);
      ASSERT_NE(value, nullptr);
      ASSERT_TRUE(value->is_string() || use.key.ends_with(".paragraphs"));
      EXPECT_EQ(placeholders(*value), expected);
    }
  }
  // Not one lookup fell back.
  EXPECT_TRUE(log.events().empty());
}

// In every locale, each tool's help section has a non-empty heading and three paragraphs, four for
// "convert". A ".paragraphs.0" key gives the same text as the first item of tr_list.
TEST_F(PacksTest, HelpParagraphsAndHeadings) {
  for (std::string_view tool :
       {"parse", "minify", "editor", "json5", "convert", "diff", "jsonpath", "utilities"}) {
    for (Locale locale : catalog::LOCALES) {
      SCOPED_TRACE(std::string(tool) + " " + std::string(locale.tag()));
      catalog.locale = locale;
      const auto paragraphs = catalog.tr_list("content." + std::string(tool) + ".paragraphs");
      EXPECT_EQ(paragraphs.size(), tool == "convert" ? 4u : 3u);
      EXPECT_FALSE(catalog.tr("content." + std::string(tool) + ".heading").empty());
    }
  }
  catalog.locale = Locale::EnUs;
  EXPECT_EQ(catalog.tr("content.parse.heading"), "JSON parsing and formatting explained");
  EXPECT_EQ(catalog.tr("content.parse.paragraphs.0"),
            catalog.tr_list("content.parse.paragraphs")[0]);
  EXPECT_TRUE(log.events().empty());
}

// English and Simplified Chinese texts are pinned word for word, zh-TW's are not. An empty log at
// the end shows that none of these keys fell back.
TEST_F(PacksTest, TellingTextsWordForWord) {
  const struct {
    std::string_view key;
    std::string_view en;
    std::string_view zh;
  } texts[] = {
      {"app.title", "Quillnest", "Quillnest"},
      {"titles.parse", "JSON Parse", "JSON 解析"},
      {"titles.minify", "Compress & Escape", "压缩转义"},
      {"titles.editor", "Online Editor", "在线编辑器"},
      {"titles.json5", "JSON5 Converter", "JSON5 转换"},
      {"titles.convert", "Format Converter", "格式转换"},
      {"titles.diff", "JSON Diff", "JSON 对比"},
      {"titles.jsonpath", "JSONPath Query", "JSONPath 查询"},
      {"titles.history", "History", "历史记录"},
      {"titles.utilities", "Encoding Tools", "编解码工具"},
      {"groups.core", "Core tools", "核心工具"},
      {"groups.convert", "Converters", "格式转换"},
      {"groups.enhance", "Enhanced tools", "增强工具"},
      {"groups.utility", "Utilities", "小工具"},
      {"tools.history.description", "Browse the latest 100 local records and restore any of them",
       "查看最近 100 条本地处理记录并一键恢复"},
      {"status.processing", "Processing…", "处理中…"},
      {"status.bytesSummary", "Source {source} · Result {result} · Compression {rate}%",
       "原始 {source} · 结果 {result} · 压缩率 {rate}%"},
      {"messages.copied", "Copied to clipboard", "已复制到剪贴板"},
      {"messages.copyFailed", "Copy failed, please select the text manually",
       "复制失败，请手动选择文本复制"},
      {"messages.nothingToCopy", "Nothing to copy yet", "暂无可复制的结果"},
      {"layout.theme.light", "Light", "浅色"},
      {"layout.theme.dark", "Dark", "深色"},
      {"layout.theme.system", "System", "跟随系统"},
      {"desktop.views.text", "Text", "文本"},
      {"desktop.views.tree", "Tree", "树形"},
      {"desktop.views.table", "Table", "表格"},
      {"desktop.editor.matchCount", "{current}/{total}", "{current}/{total}"},
      {"desktop.editor.noMatch", "No matches", "无匹配"},
      {"desktop.editor.readOnly", "Read-only", "只读模式"},
      {"desktop.editor.virtualized", "Virtualized read-only view", "只读虚拟化视图"},
      {"desktop.editor.oversized",
       "File too large ({size}); the 64 MB limit was exceeded and loading was refused",
       "文件过大（{size}），上限 64MB，已拒绝加载"},
      {"desktop.status.ready", "Ready", "就绪"},
      {"desktop.status.parseError", "Line {line}, column {column}: {message}",
       "第 {line} 行，第 {column} 列：{message}"},
      {"desktop.status.elapsed", "{value} ms", "耗时 {value} ms"},
      {"desktop.settings.title", "Settings", "设置"},
      {"desktop.settings.theme", "Theme", "主题"},
      {"desktop.settings.locale", "Language", "语言"},
      {"desktop.settings.fontScale", "Font size", "字号"},
      {"desktop.settings.autoSave", "Settings are saved automatically", "设置会自动保存"},
      {"desktop.about.title", "About", "关于"},
      {"desktop.about.version", "Version {version}", "版本 {version}"},
      {"desktop.messages.copyPath", "Copied path {path}", "已复制路径 {path}"},
      {"desktop.messages.copyFailed", "Copy failed; please select and copy the text manually",
       "复制失败，请手动选择文本复制"},
      {"desktop.messages.outOfMemory", "Out of memory; the task could not be completed",
       "内存不足，任务未能完成"},
      {"desktop.messages.cleared", "Cleared", "已清空"},
      {"desktop.messages.noActiveTab", "No tab is open", "没有打开的标签"},
      {"desktop.files.openTitle", "Open JSON file", "打开 JSON 文件"},
      {"desktop.files.saveTitle", "Save JSON file", "保存 JSON 文件"},
      {"desktop.files.openFailed", "Open failed: {message}", "打开失败：{message}"},
      {"desktop.files.saveFailed", "Save failed: {message}", "保存失败：{message}"},
      {"desktop.files.linkRefused", "refused to follow a link owned by another user",
       "拒绝跟随其他用户拥有的链接"},
      {"desktop.files.saved", "Saved to {path}", "已保存到 {path}"},
      {"desktop.files.readFailed", "Failed to read file: {message}", "读取文件失败：{message}"},
      {"desktop.files.recentEmpty", "No recent files", "暂无最近文件"},
      {"desktop.files.tooLarge", "The file exceeds 64 MB and was not loaded",
       "文件超过 64MB，已拒绝加载"},
      {"desktop.diff.hint", "Paste JSON on both sides, then click “Compare” to see the differences",
       "在两侧分别粘贴 JSON，点击「对比」查看差异"},
      {"desktop.diff.identical", "Both JSON documents are identical", "两份 JSON 内容一致"},
      {"desktop.diff.summary", "{count} differences", "共 {count} 处差异"},
      {"desktop.diff.position", "{current}/{total}", "{current}/{total}"},
      {"desktop.diff.added", "Added", "新增"},
      {"desktop.diff.removed", "Removed", "删除"},
      {"desktop.diff.changed", "Changed", "修改"},
      {"desktop.diff.noSelection", "No difference selected", "暂无差异项"},
      {"desktop.diff.path", "Path {path}", "路径 {path}"},
      {"desktop.jsonpath.placeholder",
       "Enter a JSONPath expression, for example $.store.book[*].author",
       "输入 JSONPath 表达式，例如 $.store.book[*].author"},
      {"desktop.jsonpath.required", "Please enter a JSONPath expression", "请输入 JSONPath 表达式"},
      {"desktop.jsonpath.invalid", "Invalid expression or evaluation failed: {message}",
       "表达式无效或执行失败：{message}"},
      {"desktop.jsonpath.noMatch", "No matches", "没有匹配结果"},
      {"desktop.jsonpath.count", "{count} matches", "匹配 {count} 条"},
      {"desktop.utilities.localTime", "Local time", "本地时间"},
      {"desktop.utilities.utcTime", "UTC time", "UTC 时间"},
      {"desktop.utilities.uuidCount", "{count} UUIDs", "{count} 个 UUID"},
      {"desktop.utilities.failed", "Operation failed: {message}", "处理失败：{message}"},
      {"desktop.history.empty", "No history yet", "暂无历史记录"},
      {"desktop.history.clearConfirm", "Clear all history records?", "确定清空全部历史记录？"},
      {"desktop.history.confirm", "Clear all", "确定清空"},
      {"desktop.history.restored", "Restored to a new tab", "已恢复到新标签页"},
      {"desktop.history.deleted", "Record deleted", "记录已删除"},
      {"desktop.history.loadFailed", "Failed to load history: {message}",
       "读取历史记录失败：{message}"},
      {"home.subtitle", "A JSON workbench for formatting, converting, diffing, and querying",
       "JSON 处理工作台：格式化校验、格式互转、结构对比与查询"},
  };
  for (const auto& t : texts) {
    catalog.locale = Locale::EnUs;
    EXPECT_EQ(catalog.tr(t.key), t.en) << t.key;
    catalog.locale = Locale::ZhCn;
    EXPECT_EQ(catalog.tr(t.key), t.zh) << t.key;
  }
  EXPECT_TRUE(log.events().empty());
}

// Placeholders without arguments stay visible. zh-TW fills its own wording of the parse error.
// "desktop.files.tooLarge" has no {message}, so that argument must leave no trace in any language.
TEST_F(PacksTest, FilledTextsAsTheScreensShowThem) {
  catalog.locale = Locale::EnUs;
  EXPECT_EQ(catalog.tr("desktop.files.saved", {{"path", "/home/a/b.json"}}),
            "Saved to /home/a/b.json");
  EXPECT_EQ(catalog.tr("desktop.files.saved"), "Saved to {path}");
  EXPECT_EQ(catalog.tr("desktop.history.loadFailed"), "Failed to load history: {message}");
  catalog.locale = Locale::ZhTw;
  EXPECT_EQ(catalog.tr("desktop.status.parseError",
                       {{"line", "3"}, {"column", "7"}, {"message", "缺少逗號"}}),
            "第 3 行，第 7 欄：缺少逗號");
  // The too-large toast passes a message its texts do not show.
  for (Locale locale : catalog::LOCALES) {
    catalog.locale = locale;
    EXPECT_EQ(catalog.tr("desktop.files.tooLarge", {{"message", "MESSAGE"}}).find("MESSAGE"),
              std::string::npos);
  }
  EXPECT_TRUE(log.events().empty());
}

// Keys written as literals anywhere in the program's own sources must be in the shared list,
// which the tests above hold against the packs.
TEST_F(PacksTest, KeysInTheSourcesAreListed) {
  // The listed keys and the pack's top-level section names both go into sets. A dotted literal
  // only counts as a key if its first segment is a section, so file names such as "a.json" are
  // passed over.
  std::set<std::string, std::less<>> listed;
  for (const auto& use : qn_i18n::keys::LOOKED_UP_KEYS) {
    listed.insert(std::string(use.key));
  }
  std::set<std::string, std::less<>> sections;
  for (const auto& member : catalog.pack(Locale::ZhCn).as_object()) {
    sections.insert(std::string(member.key()));
  }
  std::size_t found = 0;
  const fs::path root(QN_SOURCE_DIR);
  // Only .cpp and .hpp regular files under libs and src are read, and missing directories are
  // skipped. generic_string gives "/" separators, so any path with a "tests" directory is excluded
  // on every platform.
  for (const fs::path& top : {root / "libs", root / "src"}) {
    if (!fs::is_directory(top)) {
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      const auto& path = entry.path();
      const auto ext = path.extension();
      const auto relative = path.lexically_relative(root).generic_string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp") ||
          relative.find("/tests/") != std::string::npos) {
        continue;
      }
      const auto text = read_file(path);
      for (const std::string& key : dotted_literals(text)) {
        if (!sections.contains(key.substr(0, key.find('.')))) {
          continue;
        }
        ++found;
        EXPECT_TRUE(listed.contains(key)) << key << " in " << relative;
      }
    }
  }
  EXPECT_GT(found, 0u); // at least the list itself was seen
}

} // namespace
