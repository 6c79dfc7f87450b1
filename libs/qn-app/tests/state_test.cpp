/*
 * Tests for the tab model: how TabList hands out ids and tracks the active tab, how
 * Tab::set_content sorts text by size, schedules validation and clears derived results, how
 * converter options are reset and merged, how titles come from paths, and how apply_failure
 * records job errors. Each Tab test builds its tab through make_tab, so it starts with the same
 * defaults as a tab opened by TabList. Times are offsets from the fixed point T0, so deadlines
 * compare as exact sums.
 */
#include "log_capture.hpp"
#include "model/converter_options.hpp"
#include "model/tab.hpp"
#include "pages/tab_pages.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace std::chrono_literals;
using qn_app::EditorMode;
using qn_app::Tab;
using qn_app::TabList;
using qn_app::TabStatus;
using qn_app::TabStatusKind;
using qn_app::ToolKind;
using qn_convert::ConvertOptions;
using qn_core::IndentStyle;

// A fixed time point, so each expected deadline is an exact value such as T0 + 250ms.
const qn_app::gui::TimePoint T0{std::chrono::seconds(50)};

// Builds the tab through new_tab so it gets a real id and the list's defaults, then moves it out
// before the list is destroyed.
Tab make_tab() {
  TabList list;
  list.new_tab(ToolKind::Parse, "Parse", IndentStyle::TwoSpaces, false);
  return std::move(list.tabs.back());
}

TEST(TabList, NewTabsTakeFreshIdsAndBecomeActive) {
  TabList list;
  EXPECT_EQ(list.active_tab(), nullptr);
  // Ids start at 1, and new_tab returns the id it assigned.
  EXPECT_EQ(list.new_tab(ToolKind::Parse, "Parse", IndentStyle::FourSpaces, true), 1u);
  const Tab& first = list.tabs[0];
  EXPECT_EQ(first.tool, ToolKind::Parse);
  EXPECT_EQ(first.indent, IndentStyle::FourSpaces);
  EXPECT_TRUE(first.sort_keys);
  EXPECT_EQ(first.status, TabStatus::idle());
  EXPECT_EQ(first.revision, 0u);
  EXPECT_EQ(first.editor_mode, EditorMode::Editable);
  EXPECT_FALSE(first.allow_comments || first.allow_trailing_commas || first.modified);
  EXPECT_EQ(first.converter_id, "yaml");
  EXPECT_EQ(first.options, qn_app::converter_options::defaults_for("yaml"));
  EXPECT_FALSE(first.options.values().empty());
  EXPECT_EQ(list.active, 0u);

  // Closing tab 1 does not free its id.
  list.tabs.erase(list.tabs.begin());
  // active is an index into tabs, so it has to be cleared by hand after an erase shifts the
  // vector.
  list.active.reset();
  EXPECT_EQ(list.new_tab(ToolKind::Json5, "JSON5", IndentStyle::Tab, false), 2u);
  EXPECT_EQ(list.active_tab()->id, 2u);
  EXPECT_EQ(list.find(1), nullptr);
  list.active = 5; // an index past the end means no active tab
  EXPECT_EQ(list.active_tab(), nullptr);
}

TEST(Tab, SetContentSortsTextsIntoSizeClasses) {
  struct Case {
    std::size_t bytes;
    EditorMode mode;
  };
  // The cases sit on both sides of each boundary: 2'097'152 (2 × 1024 × 1024) is the largest
  // Editable size, and 67'108'864 (64 × 1024 × 1024) is the largest Virtualized size.
  const Case cases[] = {
      {0, EditorMode::Editable},
      {2'097'152, EditorMode::Editable},
      {2'097'153, EditorMode::Virtualized},
      {67'108'864, EditorMode::Virtualized},
      {67'108'865, EditorMode::Oversized},
  };
  for (const Case& c : cases) {
    Tab tab = make_tab();
    // The flag starts false so the test can show that a kept text sets it while an oversized one
    // leaves it alone.
    tab.modified = false;
    // Every case uses a fresh tab, so one set_content always brings revision from 0 to 1.
    tab.set_content(std::string(c.bytes, ' '), T0);
    EXPECT_EQ(tab.editor_mode, c.mode) << c.bytes;
    EXPECT_EQ(tab.revision, 1u);
    if (c.mode == EditorMode::Oversized) {
      EXPECT_TRUE(tab.input.empty());
      EXPECT_EQ(tab.oversized_size, c.bytes);
      EXPECT_EQ(tab.status, TabStatus::idle());
      EXPECT_FALSE(tab.deadline);
      EXPECT_FALSE(tab.modified); // left as it was
    } else {
      EXPECT_EQ(tab.input.size(), c.bytes);
      EXPECT_FALSE(tab.oversized_size);
      EXPECT_TRUE(tab.modified);
    }
  }
}

TEST(Tab, EditsScheduleAValidationAndEmptyTextsGoIdle) {
  Tab tab = make_tab();
  tab.status = TabStatus::failed("old");
  tab.parse_error = qn_core::ParseError{};
  // The old failure and parse error must give way to a pending status once new text arrives.
  tab.set_content("[1]", T0);
  EXPECT_EQ(tab.status, TabStatus::pending());
  // Validation is due 250 ms after the edit.
  EXPECT_EQ(tab.deadline, T0 + 250ms);
  EXPECT_FALSE(tab.parse_error);
  // A later edit moves the deadline.
  tab.input = "[1,";
  tab.mark_edited(T0 + 100ms);
  EXPECT_EQ(tab.revision, 2u);
  EXPECT_EQ(tab.deadline, T0 + 350ms);

  // An empty text has nothing to validate, so no deadline is set, but it still counts as an edit
  // and a revision.
  tab.set_content("", T0 + 1s);
  EXPECT_EQ(tab.editor_mode, EditorMode::Editable);
  EXPECT_EQ(tab.status, TabStatus::idle());
  EXPECT_FALSE(tab.deadline);
  EXPECT_TRUE(tab.modified);
  EXPECT_EQ(tab.revision, 3u);

  // An oversized text keeps a set modified flag as well.
  tab.set_content(std::string(67'108'865, 'x'), T0 + 2s);
  EXPECT_TRUE(tab.modified);
  // Oversized text still advances the revision, even though its content is not kept.
  EXPECT_EQ(tab.revision, 4u);
  // Back to a kept text: the size is forgotten.
  tab.set_content("{}", T0 + 3s);
  EXPECT_EQ(tab.editor_mode, EditorMode::Editable);
  EXPECT_FALSE(tab.oversized_size);
}

TEST(Tab, SetContentDropsResultsButKeepsThePagesInputs) {
  Tab tab = make_tab();
  qn_app::pages::TabPageStore store;
  tab.output = std::string("out");
  tab.parsed = qn_json::JsonValue::number("1");
  tab.summary = qn_app::ByteSummary::of(4, 2);
  qn_app::pages::TabPages& pages = store.of(tab);
  pages.editor.search = "needle";
  pages.editor.replacement = "pin";
  pages.editor.current_match = 3;
  pages.editor.line_index.starts("ab\ncd");
  pages.tree.built_for = 1;
  pages.tree.rows.push_back({});
  pages.tree.expanded.insert("$.a");
  pages.tree.dirty = true;
  pages.diff.right_text = "[2]";
  pages.diff.entries.push_back({});
  pages.diff.error = qn_core::ParseError{};
  pages.diff.selected = 4;
  pages.diff.compared = true;
  pages.jsonpath.query = "$.a";
  pages.jsonpath.results = {"1"};
  pages.jsonpath.error = "x";
  pages.jsonpath.ran = true;

  // New text clears everything derived from the old text, such as indexes, rows, diff entries and
  // query results, but keeps what the user typed: the search, the replacement, the diff's right
  // side and the query.
  tab.set_content("[1]", T0);
  EXPECT_TRUE(tab.output.empty());
  EXPECT_FALSE(tab.parsed || tab.summary);
  // What was replaced waits for release; nothing of it is still in the tab.
  EXPECT_EQ(tab.leftovers.take().size(), 2u);
  ASSERT_EQ(&store.of(tab), &pages);
  EXPECT_FALSE(pages.editor.line_index.built());
  EXPECT_EQ(pages.editor.search, "needle");
  EXPECT_EQ(pages.editor.replacement, "pin");
  EXPECT_EQ(pages.editor.current_match, 3u);
  EXPECT_FALSE(pages.tree.built_for || pages.tree.dirty);
  EXPECT_TRUE(pages.tree.rows.empty() && pages.tree.expanded.empty());
  EXPECT_EQ(pages.diff.right_text, "[2]");
  EXPECT_TRUE(pages.diff.entries.empty());
  EXPECT_FALSE(pages.diff.error || pages.diff.compared);
  EXPECT_EQ(pages.diff.selected, 0u);
  EXPECT_EQ(pages.jsonpath.query, "$.a");
  EXPECT_TRUE(pages.jsonpath.results.empty());
  EXPECT_FALSE(pages.jsonpath.error || pages.jsonpath.ran);
}

TEST(Tab, ChoosingAnotherConverterResetsItsOptions) {
  Tab tab = make_tab();
  // make_tab starts on "yaml", so this is a real switch and loads the xml defaults.
  tab.select_converter("xml");
  const ConvertOptions xml_defaults = qn_app::converter_options::defaults_for("xml");
  EXPECT_EQ(tab.options, xml_defaults);
  tab.options.set("rootName", std::string("doc"));
  tab.select_converter("xml"); // the same one: the user's values stay
  EXPECT_EQ(tab.options.text("rootName", ""), "doc");
  tab.select_converter("csv");
  EXPECT_EQ(tab.options, qn_app::converter_options::defaults_for("csv"));
  // Coming back to xml gives fresh defaults; "doc" from earlier is gone.
  tab.select_converter("xml");
  EXPECT_EQ(tab.options, xml_defaults);
}

TEST(Tab, MergingDefaultsFillsOnlyMissingKeys) {
  Tab tab = make_tab();
  tab.select_converter("csv");
  const ConvertOptions defaults = tab.options;
  ASSERT_GE(defaults.values().size(), 2u);
  const std::string kept = defaults.values().begin()->first;
  const std::string dropped = std::next(defaults.values().begin())->first;
  // A number replaces whatever default this key had, and merging must not overwrite it.
  tab.options.set(kept, 42.0); // another kind than its default: still kept
  tab.options.erase(dropped);
  tab.options.set("extra", true);
  // Merging adds only the keys that are missing: the removed key comes back with its default, and
  // the extra key stays.
  tab.merge_converter_defaults();
  EXPECT_EQ(*tab.options.find(kept), qn_convert::OptionValue(42.0));
  EXPECT_EQ(*tab.options.find(dropped), *defaults.find(dropped));
  EXPECT_EQ(*tab.options.find("extra"), qn_convert::OptionValue(true));

  // An unknown converter has no defaults, so nothing is added.
  EXPECT_TRUE(qn_app::converter_options::defaults_for("toml").values().empty());
  tab.converter_id = "toml";
  tab.options = ConvertOptions{};
  tab.merge_converter_defaults();
  EXPECT_TRUE(tab.options.values().empty());
  // Aliases name their converter.
  EXPECT_EQ(qn_app::converter_options::defaults_for("json-to-csv"),
            qn_app::converter_options::defaults_for("csv"));
}

TEST(TabTitle, IsTheFileNameOrTheWholePathWithoutOne) {
  // A trailing slash gives the last directory, a path ending in ".." stays whole, and a lone "/"
  // stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"/home/user/data/report.json", "report.json"},
      {"notes.json5", "notes.json5"},
      {"/home/user/dir/", "dir"},
      {"/home/user/./a.jsonc", "a.jsonc"},
      {"/", "/"},
      {"/home/user/..", "/home/user/.."},
      {"/tmp/\xff\xfe.json", "\xEF\xBF\xBD\xEF\xBF\xBD.json"},
      {"/tmp/中文.json", "中文.json"},
  };
  for (const auto& [path, title] : cases) {
    EXPECT_EQ(qn_app::tab_title_from_path(path), title) << path;
  }
}

TEST(Tab, ApplyFailureKeepsOnlyParseErrorsAndTheErrorText) {
  Tab tab = make_tab();
  tab.output = "kept";
  tab.parsed = qn_json::JsonValue::number("2");
  // A parse error from a trailing-comma array, wrapped as a core error so apply_failure treats it
  // as a parse failure.
  const auto parse = qn_core::parse::parse_json("[1,]", false, false).error();
  const qn_app::jobs::JobError format_error{qn_core::CoreError::parse(parse)};
  {
    LogCapture log;
    // The elapsed pair reads as seconds and nanoseconds: 1 s plus 5,000,000 ns is logged as
    // elapsed_ms=1005.
    tab.apply_failure(format_error, {1, 5'000'000});
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"debug qn_app::state: 后台任务失败 elapsed_ms=1005"});
  }
  EXPECT_EQ(tab.parse_error, parse);
  EXPECT_EQ(tab.status, TabStatus::failed(parse.display()));

  const qn_app::jobs::JobError convert_error{qn_convert::ConvertError::unknown_converter("x")};
  // A conversion error is not a parse error, so the old parse error is cleared; the earlier output
  // and parsed value stay in place.
  tab.apply_failure(convert_error, {});
  EXPECT_FALSE(tab.parse_error);
  EXPECT_EQ(tab.status.kind, TabStatusKind::Failed);
  EXPECT_EQ(tab.status.message, convert_error.display());
  EXPECT_EQ(tab.output, "kept");
  EXPECT_TRUE(tab.parsed);
}

} // namespace
