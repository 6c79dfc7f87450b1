// The history page drawn headless over a store in a temporary folder: the first load, Query,
// Restore, Delete, Clear all with its question, the rows' cells under several TZ zones, a store
// that cannot be opened or is held by another program, and the table's columns.

#include "app_jobs_test.hpp"
#include "database_holder.hpp"
#include "pages/history_page.hpp"
#include "shell/page_bodies.hpp"
#include "ui/history_table.hpp"
#include "ui/icons.hpp"
#include "user_env.hpp"
#include "zone_guard.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <qn_platform/folders.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace history = qn_app::pages::history;
namespace ui = qn_app::ui;
using qn_app::EditorMode;
using qn_app::ToolKind;
using qn_app::jobs::JobSystem;
using qn_platform::HistoryEntry;
using qn_platform::HistoryStore;

HistoryEntry entry(std::int64_t id, std::int64_t created_at, std::uint64_t byte_len = 0) {
  HistoryEntry e;
  e.id = id;
  e.tool = "parse";
  e.title = "t";
  e.byte_len = byte_len;
  e.created_at = created_at;
  return e;
}

const std::string QUERY = ui::icon_label(ui::Search, "Query") + "###qn-history-query";
const std::string CLEAR_ALL = ui::icon_label(ui::ClearAll, "Clear all") + "###qn-history-clear-all";
const std::string RESTORE = ui::icon_label(ui::Restore, "Restore");
const std::string DELETE = ui::icon_label(ui::Delete, "Delete");
const std::string CONFIRM = "Clear all###qn-history-confirm";
const std::string CLOSE = ui::icon_label(ui::Close, "Close") + "###qn-history-confirm-close";

qn_platform::config::Settings history_on(std::size_t max_records = 500) {
  qn_platform::config::Settings s;
  s.history.enabled = true;
  s.history.max_records = max_records;
  return s;
}

class HistoryPage : public ::testing::Test {
protected:
  explicit HistoryPage(qn_platform::config::Settings settings = history_on())
      : d(JobSystem(1), std::move(settings)) {
    d.app.i18n.locale = qn_i18n::Locale::EnUs;
    d.app.tabs.new_tab(ToolKind::History, "History", qn_core::IndentStyle::TwoSpaces, false);
  }

  // Records written before the application touches the store, as an earlier run would have.
  static void seed(std::initializer_list<std::tuple<const char*, const char*, std::string>> rows) {
    auto store = HistoryStore::open_default();
    ASSERT_TRUE(store) << store.error().display();
    for (const auto& [tool, title, text] : rows) {
      ASSERT_TRUE(store->insert(tool, title, text, 500));
    }
  }

  void draw(qn_app::gui::Gui& g) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(page_width, 760));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::shell::history_page(d.app, g);
    ImGui::End();
  }
  void frame() {
    d.harness.frame([&](qn_app::gui::Gui& g) { draw(g); });
  }
  // Clicks the n-th item labelled so (rows share their buttons' labels).
  bool click_nth(const std::string& label, std::size_t n) {
    std::optional<qn_app::harness::Item> found;
    for (const auto& item : d.harness.items()) {
      if (item.label == label && n-- == 0) {
        found = item;
        break;
      }
    }
    if (!found) {
      return false;
    }
    click_at(*found);
    return true;
  }
  void click_at(const qn_app::harness::Item& item) {
    d.harness.move_mouse(item.center_x(), item.center_y());
    frame();
    d.harness.mouse_button(0, true);
    frame();
    d.harness.mouse_button(0, false);
    frame();
  }
  bool click(std::string_view label) {
    return d.harness.click(label, [&](qn_app::gui::Gui& g) { draw(g); });
  }
  std::vector<std::string> toasts() const {
    std::vector<std::string> out;
    for (const auto& t : d.app.toasts.items()) {
      out.push_back(t.message);
    }
    return out;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const HistoryEntry& e : d.app.history_page.rows) {
      out.push_back(e.title);
    }
    return out;
  }
  std::size_t buttons(const std::string& label) const {
    std::size_t n = 0;
    for (const auto& item : d.harness.items()) {
      n += item.label == label;
    }
    return n;
  }

  UserEnv env;
  AppDriver d;
  float page_width = 1200.0f;
};

TEST_F(HistoryPage, TheFirstVisitLoadsTheStoreNewestFirst) {
  seed({{"parse", "first.json", "[1]"}, {"minify", "second.json", "[2]"}});
  frame();
  EXPECT_EQ(titles(), (std::vector<std::string>{"second.json", "first.json"}));
  const std::string drawn = d.harness.drawn_text();
  EXPECT_NE(drawn.find("second.json"), std::string::npos);
  EXPECT_NE(drawn.find("Compress & Escape"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("3.00 B"), std::string::npos);
  EXPECT_EQ(buttons(RESTORE), 2u);
  EXPECT_EQ(buttons(DELETE), 2u);
  EXPECT_TRUE(toasts().empty());
  // Listed rows leave their texts out.
  EXPECT_EQ(d.app.history_page.rows[0].content, "");
}

// A job recorded before the page is first drawn has opened the store already; the first
// visit still lists its record. Later records wait for Query.
TEST_F(HistoryPage, TheFirstVisitListsWhatJobsRecordedBeforeItAndQueryTheRest) {
  seed({{"parse", "old.json", "[0]"}});
  const auto id = d.open("[1]");
  d.tab(id).title = "new.json";
  d.activate(id);
  d.app.start_format();
  d.app.history.wait_idle();
  frame();
  EXPECT_EQ(titles(), (std::vector<std::string>{"new.json", "old.json"}));
  EXPECT_TRUE(toasts().empty());
  seed({{"minify", "later.json", "[2]"}});
  frame();
  EXPECT_EQ(titles().size(), 2u);
  ASSERT_TRUE(click(QUERY));
  EXPECT_EQ(titles(), (std::vector<std::string>{"later.json", "new.json", "old.json"}));
}

TEST_F(HistoryPage, QueryTrimsTheSearchAndMatchesTitlesAndInlineTexts) {
  seed({{"parse", "alpha", "[\"needle\"]"}, {"parse", "beta", "[2]"}, {"parse", "gamma", "[3]"}});
  frame();
  struct Case {
    std::string search;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"\u3000 beta\t", {"beta"}},
      {"needle", {"alpha"}},
      {" \u00a0 ", {"gamma", "beta", "alpha"}}, // white space only: no filter
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    d.app.history_page.search = c.search;
    ASSERT_TRUE(click(QUERY));
    EXPECT_EQ(titles(), c.want);
  }
  EXPECT_NE(d.harness.drawn_text().find("No history yet"), std::string::npos);
}

TEST(HistoryPageLimit, MaxRecordsZeroListsOneRecord) {
  UserEnv env;
  {
    auto store = HistoryStore::open_default();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->insert("parse", "a", "1", 500));
    ASSERT_TRUE(store->insert("parse", "b", "2", 500));
  }
  AppDriver d(JobSystem(1), history_on(0));
  d.harness.frame([&](qn_app::gui::Gui& g) { d.app.reload_history(g); });
  ASSERT_EQ(d.app.history_page.rows.size(), 1u);
  EXPECT_EQ(d.app.history_page.rows[0].title, "b");
}

TEST_F(HistoryPage, RestoreOpensANewTabOfTheRecordsToolEachTime) {
  struct Case {
    const char* tool;
    const char* title;
    ToolKind kind;
    std::string tab_title;
  };
  const Case cases[] = {
      {"jsonpath", "q.json", ToolKind::JsonPath, "q.json"},
      {"home", "h.json", ToolKind::Parse, "h.json"},
      {"no-such-tool", " \u3000\t", ToolKind::Parse, "JSON Parse"}, // blank: the tool's title
      {"minify", "", ToolKind::Minify, "Compress & Escape"},
  };
  // Newest first: the last case is the first row.
  for (const Case& c : cases) {
    seed({{c.tool, c.title, std::string("[\"") + c.tool + "\"]"}});
  }
  frame();
  ASSERT_EQ(d.app.history_page.rows.size(), 4u);
  const auto rows = d.app.history_page.rows;
  for (std::size_t row = 0; row < 4; ++row) {
    const Case& c = cases[3 - row];
    SCOPED_TRACE(c.tool);
    const std::size_t before = d.app.tabs.tabs.size();
    for (int i = 0; i < 2; ++i) {
      d.app.tabs.active = 0; // back to the History tab
      frame();
      ASSERT_TRUE(click_nth(RESTORE, row));
    }
    ASSERT_EQ(d.app.tabs.tabs.size(), before + 2);
    for (std::size_t i = before; i < before + 2; ++i) {
      const qn_app::Tab& tab = d.app.tabs.tabs[i];
      EXPECT_EQ(tab.tool, c.kind);
      EXPECT_EQ(tab.title, c.tab_title);
      EXPECT_EQ(tab.input.view(), std::string("[\"") + c.tool + "\"]");
      EXPECT_TRUE(tab.modified);
      EXPECT_FALSE(tab.path);
    }
    EXPECT_EQ(d.app.tabs.active, before + 1);
    EXPECT_EQ(d.app.history_page.rows, rows); // the list is left as it was
    EXPECT_EQ(toasts().back(), "Restored to a new tab");
  }
  // Each row names its tool: "jsonpath" as JSONPath, "home" and unknown ids as Parse.
  d.app.tabs.active = 0;
  frame();
  const std::string drawn = d.harness.drawn_text();
  EXPECT_NE(drawn.find("JSONPath Query"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("JSON Parse"), std::string::npos) << drawn;
}

TEST_F(HistoryPage, RestoreTakesTheActiveTabsIndentAndTheSettingsSortSwitch) {
  d.app.settings.indent_size = 4;
  d.app.settings.sort_keys = true;
  d.app.tabs.tabs[0].indent = qn_core::IndentStyle::Tab; // the History tab, active
  seed({{"parse", "t", "[1]"}});
  frame();
  ASSERT_TRUE(click(RESTORE));
  const qn_app::Tab& tab = d.app.tabs.tabs.back();
  EXPECT_EQ(tab.indent, qn_core::IndentStyle::Tab);
  EXPECT_TRUE(tab.sort_keys);
}

TEST_F(HistoryPage, ARecordWhoseBlobFileIsGoneOpensNothing) {
  seed({{"parse", "big", std::string(qn_platform::history::INLINE_LIMIT + 1, '1')}});
  frame();
  ASSERT_EQ(d.app.history_page.rows.size(), 1u);
  fs::remove_all(d.app.history.store()->blob_dir());
  const std::size_t before = d.app.tabs.tabs.size();
  ASSERT_TRUE(click(RESTORE));
  EXPECT_EQ(d.app.tabs.tabs.size(), before);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0], "Failed to load history: 文件读写失败：No such file or directory");
}

// A blob file cut short or added to since the record was written is not the record: nothing
// opens, and the failure says so.
TEST_F(HistoryPage, ARecordWhoseBlobFileChangedSizeOpensNothing) {
  const std::string text = "[\"" + std::string(qn_platform::history::INLINE_LIMIT, 'x') + "\"]";
  seed({{"parse", "big", text}});
  frame();
  ASSERT_EQ(d.app.history_page.rows.size(), 1u);
  const fs::path blob = *d.app.history_page.rows[0].blob_path;
  const std::pair<std::string, std::size_t> cases[] = {
      {text.substr(0, 1000), 1000},
      {text + "\n", text.size() + 1},
  };
  const std::size_t tabs = d.app.tabs.tabs.size();
  for (const auto& [content, bytes] : cases) {
    SCOPED_TRACE(bytes);
    std::ofstream(blob, std::ios::binary | std::ios::trunc) << content;
    ASSERT_TRUE(click(RESTORE));
    EXPECT_EQ(d.app.tabs.tabs.size(), tabs);
    EXPECT_EQ(toasts().back(), "Failed to load history: 历史记录操作失败：大文本文件长度不符：" +
                                   std::to_string(bytes) + " 字节，记录为 " +
                                   std::to_string(text.size()) + " 字节");
  }
  std::ofstream(blob, std::ios::binary | std::ios::trunc) << text;
  ASSERT_TRUE(click(RESTORE));
  ASSERT_EQ(d.app.tabs.tabs.size(), tabs + 1);
  EXPECT_EQ(d.app.tabs.tabs.back().input.view(), text);
}

TEST_F(HistoryPage, ARecordOfOver64MiBRestoresIntoAnOversizedTab) {
  const std::string big(qn_app::KEPT_MAX_BYTES + 1, ' ');
  seed({{"parse", "huge", big}});
  frame();
  ASSERT_TRUE(click(RESTORE));
  const qn_app::Tab& tab = d.app.tabs.tabs.back();
  EXPECT_EQ(tab.editor_mode, EditorMode::Oversized);
  EXPECT_EQ(tab.oversized_size, qn_app::KEPT_MAX_BYTES + 1);
}

TEST_F(HistoryPage, ARecordGoneSinceTheListWasLoadedIsNotRestoredAsEmpty) {
  seed({{"parse", "gone", "[1]"}});
  frame();
  ASSERT_TRUE(d.app.history.store()->delete_(d.app.history_page.rows[0].id));
  const std::size_t before = d.app.tabs.tabs.size();
  ASSERT_TRUE(click(RESTORE));
  EXPECT_EQ(d.app.tabs.tabs.size(), before);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_TRUE(toasts()[0].starts_with("Failed to load history: ")) << toasts()[0];
}

TEST_F(HistoryPage, DeleteRemovesTheRecordAndReloadsEvenWhenItWasGone) {
  seed({{"parse", "a", "[1]"}, {"parse", "b", "[2]"}});
  frame();
  ASSERT_TRUE(click(DELETE)); // the first row: "b"
  EXPECT_EQ(titles(), std::vector<std::string>{"a"});
  EXPECT_EQ(toasts(), std::vector<std::string>{"Record deleted"});
  d.harness.frame([&](qn_app::gui::Gui& g) { d.app.delete_history_entry(987654, g); });
  EXPECT_EQ(toasts().size(), 2u);
  EXPECT_EQ(toasts().back(), "Record deleted");
  EXPECT_EQ(titles(), std::vector<std::string>{"a"});
}

TEST_F(HistoryPage, RowsWithEqualTitlesKeepTheirOwnButtonsAndTitlesAreNotFormats) {
  seed({{"parse", "##same %s", "[1]"}, {"parse", "##same %s", "[2]"}});
  frame();
  std::vector<ImGuiID> ids;
  for (const auto& item : d.harness.items()) {
    if (item.label == DELETE) {
      ids.push_back(item.id);
    }
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(d.harness.drawn_text().find("##same %s"), std::string::npos);
  // The second row's Delete deletes the second (older) record.
  const std::int64_t older = d.app.history_page.rows[1].id;
  ASSERT_TRUE(click_nth(DELETE, 1));
  ASSERT_EQ(d.app.history_page.rows.size(), 1u);
  EXPECT_NE(d.app.history_page.rows[0].id, older);
}

// The question first opens over the middle of the page (here 900 by 760 from the top left),
// not at the framework's spot near the top left corner.
TEST_F(HistoryPage, TheClearAllQuestionOpensOverTheMiddleOfThePage) {
  seed({{"parse", "a", "[1]"}});
  page_width = 900.0f;
  frame();
  ASSERT_TRUE(click(CLEAR_ALL));
  frame();
  frame();
  ImGui::SetCurrentContext(d.harness.context());
  const ImGuiWindow* window = ImGui::FindWindowByName("Clear all###qn-history-clear-confirm");
  ASSERT_NE(window, nullptr);
  EXPECT_NEAR(window->Pos.x + window->Size.x * 0.5f, 450.0f, 1.0f);
  EXPECT_NEAR(window->Pos.y + window->Size.y * 0.5f, 380.0f, 1.0f);
  EXPECT_FALSE(window->ScrollbarY);
}

TEST_F(HistoryPage, TheClearAllQuestionOnlyClearsOnConfirm) {
  seed({{"parse", "a", "[1]"}, {"parse", "b", "[2]"}});
  frame();
  // Its close button closes it.
  ASSERT_TRUE(click(CLEAR_ALL));
  EXPECT_TRUE(d.app.history_page.confirm_clear);
  frame();
  ASSERT_TRUE(d.harness.find(CONFIRM));
  ASSERT_TRUE(click(CLOSE));
  frame();
  EXPECT_FALSE(d.app.history_page.confirm_clear);
  EXPECT_FALSE(d.harness.find(CONFIRM));
  // So does the window's own close button in its title bar.
  ASSERT_TRUE(click(CLEAR_ALL));
  frame();
  ImGui::SetCurrentContext(d.harness.context());
  ImGuiWindow* window = ImGui::FindWindowByName("Clear all###qn-history-clear-confirm");
  ASSERT_NE(window, nullptr);
  const auto title_close = d.harness.find_id(ImHashStr("#CLOSE", 0, window->ID));
  ASSERT_TRUE(title_close);
  click_at(*title_close);
  EXPECT_FALSE(d.app.history_page.confirm_clear);
  EXPECT_EQ(titles().size(), 2u);
  EXPECT_TRUE(toasts().empty());
  // Confirming clears, reloads and closes the question.
  ASSERT_TRUE(click(CLEAR_ALL));
  frame();
  ASSERT_TRUE(click(CONFIRM));
  EXPECT_FALSE(d.app.history_page.confirm_clear);
  EXPECT_TRUE(titles().empty());
  EXPECT_EQ(toasts(), std::vector<std::string>{"Cleared"});
  frame();
  EXPECT_NE(d.harness.drawn_text().find("No history yet"), std::string::npos);
}

TEST_F(HistoryPage, TheQuestionStaysInsideTheMainWindow) {
  frame();
  ASSERT_TRUE(click(CLEAR_ALL));
  frame();
  ImGui::SetCurrentContext(d.harness.context());
  ImGui::SetWindowPos("Clear all###qn-history-clear-confirm", ImVec2(5000, -300));
  frame();
  frame();
  ImGui::SetCurrentContext(d.harness.context());
  ImGuiWindow* window = ImGui::FindWindowByName("Clear all###qn-history-clear-confirm");
  ASSERT_NE(window, nullptr);
  EXPECT_GE(window->Pos.y, 0.0f);
  EXPECT_LE(window->Pos.x + window->Size.x, 1280.0f);
}

// A file where the data folder should be: the store cannot be created.
class BrokenHistoryPage : public HistoryPage {
protected:
  BrokenHistoryPage() {
    std::ofstream(env.root() / "blocker") << "x";
    env.set("XDG_DATA_HOME", (env.root() / "blocker").string());
  }
};

TEST_F(BrokenHistoryPage, OneToastThenEveryActionIsSilent) {
  frame();
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_TRUE(toasts()[0].starts_with("Failed to load history: ")) << toasts()[0];
  frame();
  ASSERT_TRUE(click(QUERY));
  ASSERT_TRUE(click(CLEAR_ALL));
  frame();
  ASSERT_TRUE(click(CONFIRM));
  // The question closes even though nothing could be cleared.
  EXPECT_FALSE(d.app.history_page.confirm_clear);
  d.harness.frame([&](qn_app::gui::Gui& g) {
    d.app.delete_history_entry(1, g);
    d.app.restore_history_entry(entry(1, 0), g);
  });
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_EQ(d.app.tabs.tabs.size(), 1u);
}

TEST_F(BrokenHistoryPage, AFailedOpenByAJobStartLeavesThePageSilent) {
  const auto id = d.open("[1]");
  d.activate(id);
  d.app.start_format();
  d.app.history.wait_idle();
  d.app.tabs.active = 0;
  frame();
  ASSERT_TRUE(click(QUERY));
  EXPECT_TRUE(toasts().empty());
}

const std::string LOCKED_TOAST = "Failed to load history: 历史记录操作失败：database is locked";

// Another program holding the whole database: the page's reads answer at once with the failure
// (its connection waits no longer than a frame) and never wait for the writer, whose record
// stays queued; once the database is free the page and the writer both go on, nothing lost.
TEST_F(HistoryPage, ADatabaseHeldElsewhereFailsThePageAtOnceAndItWorksOnceFree) {
  seed({{"parse", "a", "[1]"}, {"parse", "b", "[2]"}});
  DatabaseHolder holder(qn_platform::data_dir() / "history.db", DatabaseHolder::Hold::Everything);
  d.app.history.set_retry_policy(
      {.first_wait = std::chrono::hours(24), .longest_wait = std::chrono::hours(24)});
  const auto id = d.open("[3]");
  d.tab(id).title = "queued";
  d.activate(id);
  d.app.start_format();
  d.app.tabs.active = 0;
  frame();
  EXPECT_EQ(toasts(), std::vector<std::string>{LOCKED_TOAST});
  EXPECT_TRUE(titles().empty());
  EXPECT_EQ(d.app.history.pending(), 1u);
  ASSERT_TRUE(d.app.history.store());
  EXPECT_EQ(d.app.history.store()->busy_timeout(), qn_app::jobs::WINDOW_BUSY_TIMEOUT);
  // A search fails the same way.
  d.app.history_page.search = "b";
  ASSERT_TRUE(click(QUERY));
  EXPECT_EQ(toasts(), (std::vector<std::string>{LOCKED_TOAST, LOCKED_TOAST}));
  EXPECT_TRUE(titles().empty());

  holder.release();
  ASSERT_TRUE(click(QUERY));
  EXPECT_EQ(titles(), std::vector<std::string>{"b"});
  // The database answered, so the writer tried again at once.
  d.app.history.wait_idle();
  d.app.history_page.search.clear();
  ASSERT_TRUE(click(QUERY));
  EXPECT_EQ(titles(), (std::vector<std::string>{"queued", "b", "a"}));
  EXPECT_EQ(d.app.history.take_given_up().count, 0u);
  EXPECT_EQ(toasts().size(), 2u);
}

// Another program writing: the list still loads, Delete and Clear all fail at once with the
// failure and leave every row, and work once the writing is over.
TEST_F(HistoryPage, AWriteHeldElsewhereFailsDeleteAndClearAtOnceAndLeavesTheRows) {
  seed({{"parse", "a", "[1]"}, {"parse", "b", "[2]"}});
  frame();
  DatabaseHolder holder(qn_platform::data_dir() / "history.db", DatabaseHolder::Hold::Writing);
  ASSERT_TRUE(click(QUERY));
  EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(toasts().empty());
  ASSERT_TRUE(click(DELETE));
  EXPECT_EQ(toasts(), std::vector<std::string>{LOCKED_TOAST});
  EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a"}));
  ASSERT_TRUE(click(CLEAR_ALL));
  frame();
  ASSERT_TRUE(click(CONFIRM));
  EXPECT_FALSE(d.app.history_page.confirm_clear);
  EXPECT_EQ(toasts(), (std::vector<std::string>{LOCKED_TOAST, LOCKED_TOAST}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"b", "a"}));

  holder.release();
  ASSERT_TRUE(click(DELETE));
  EXPECT_EQ(titles(), std::vector<std::string>{"a"});
  EXPECT_EQ(toasts().back(), "Record deleted");
}

TEST(HistoryPageTime, LocalTimeTexts) {
  constexpr std::int64_t H = 3600;
  constexpr auto MIN = std::numeric_limits<std::int64_t>::min();
  constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t at, offset;
    const char* want;
  };
  const Case cases[] = {
      {0, 8 * H, "1970-01-01 08:00"},
      {0, -5 * H, "1969-12-31 19:00"},
      {1700000000, 0, "2023-11-14 22:13"},
      {253402300799, 0, "9999-12-31 23:59"},
      {253402300800, 0, "\u2014"},
      {253402300799, H, "\u2014"},
      {-377705116800, 0, "-9999-01-01 00:00"},
      {-377705116800, -1, "\u2014"},
      {-377705116801, 2 * H, "\u2014"},
      {-62135596800, 0, "0001-01-01 00:00"},
      {-62198755200, 0, "-001-01-01 00:00"},
      {MIN, 0, "\u2014"},
      {MAX, 0, "\u2014"},
      {MAX, MIN, "\u2014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(history::local_time_text(c.at, c.offset), c.want);
  }
}

// The time cell uses the system's offset at the moment of drawing.
TEST_F(HistoryPage, RowsShowTheLocalTimeOfTheCurrentZone) {
  qn_test::ZoneGuard zone;
  struct Case {
    const char* tz;
    std::int64_t at;
    const char* want;
  };
  const Case cases[] = {
      {"<+08>-8", 0, "1970-01-01 08:00"},
      {"<-05>5", 0, "1969-12-31 19:00"},
      {"<+01>-1", 253402300799, "\u2014"},
      {"UTC0", std::numeric_limits<std::int64_t>::min(), "\u2014"},
  };
  d.app.history_page.visited = true; // the page loads nothing by itself
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    zone.set(c.tz);
    d.app.history_page.rows = {entry(7, c.at, 1536)};
    frame();
    const std::string drawn = d.harness.drawn_text();
    EXPECT_NE(drawn.find(c.want), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("1.50 KB"), std::string::npos) << drawn;
  }
}

TEST(HistoryTable, FixedColumnsNeverFallBelowTheirLeastWidths) {
  const ui::HistoryColumnWidths narrow = ui::history_fixed_widths({10, 10, 10, 10});
  EXPECT_EQ(narrow.tool, 120.0f);
  EXPECT_EQ(narrow.time, 140.0f);
  EXPECT_EQ(narrow.size, 80.0f);
  EXPECT_EQ(narrow.actions, 130.0f);
  const ui::HistoryColumnWidths wide = ui::history_fixed_widths({300, 150, 90, 400});
  EXPECT_EQ(wide.tool, 300.0f);
  EXPECT_EQ(wide.actions, 400.0f);
}

// Narrow or wide, the title column keeps at least 200 points and fills what is left; there is
// no header row.
TEST_F(HistoryPage, TheTitleColumnTakesTheRestAndNoHeaderIsDrawn) {
  seed({{"parse", "only", "[1]"}});
  page_width = 1200.0f;
  frame();
  frame();
  ImGuiTable* table = d.harness.context()->Tables.GetByIndex(0);
  ASSERT_NE(table, nullptr);
  EXPECT_GE(table->Columns[0].WidthGiven, 120.0f);
  EXPECT_GE(table->Columns[1].WidthGiven, 200.0f);
  EXPECT_GE(table->Columns[2].WidthGiven, 140.0f);
  EXPECT_GE(table->Columns[3].WidthGiven, 80.0f);
  EXPECT_GE(table->Columns[4].WidthGiven, 130.0f);
  // The title takes the rest.
  EXPECT_GT(table->Columns[1].WidthGiven, 1200.0f - 120 - 140 - 80 - 130 - 100);
  EXPECT_EQ(d.harness.drawn_text().find("Tool"), std::string::npos);
}

// The page of a 900-point window beside the sidebar, and narrower: never a sideways scrollbar,
// Restore and Delete whole inside the table, the title cut.
TEST_F(HistoryPage, RestoreAndDeleteStayWholeInsideTheTableWithoutASidewaysScrollbar) {
  auto store = HistoryStore::open_default();
  ASSERT_TRUE(store);
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(store->insert("convert", "a rather long document title.json", "[1]", 500));
  }
  for (float width : {1200.0f, 684.0f, 560.0f}) {
    SCOPED_TRACE(width);
    page_width = width;
    frame();
    frame();
    frame();
    ImGuiTable* table = d.harness.context()->Tables.GetByIndex(0);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->InnerWindow, nullptr);
    EXPECT_FALSE(table->InnerWindow->ScrollbarX);
    EXPECT_TRUE(table->InnerWindow->ScrollbarY); // 30 rows do not fit
    const float right = table->InnerWindow->InnerClipRect.Max.x;
    std::size_t deletes = 0;
    for (const auto& item : d.harness.items()) {
      if (item.label == DELETE || item.label == RESTORE) {
        deletes += item.label == DELETE;
        EXPECT_LE(item.x1, right + 0.5f);
        EXPECT_GE(item.x0, table->Columns[4].ClipRect.Min.x - 0.5f);
      }
    }
    EXPECT_GT(deletes, 5u);
  }
}

TEST(HistoryFittedWidths, ColumnsGiveUpTheirSpareWidthBeforeTheTitleShrinks) {
  const ui::HistoryColumnWidths widest{60, 100, 50, 170};
  struct Case {
    float room;
    ui::HistoryColumnWidths want;
  };
  // Least widths 120, 140, 80, 130 and 200 for the title: 670 in all.
  const Case cases[] = {
      {1000, {120, 140, 80, 170}}, // room to spare
      {710, {120, 140, 80, 170}},  // exactly enough
      {650, {60, 140, 80, 170}},   // the tool column gives up 60
      {600, {60, 120, 50, 170}},   // then size 30, time 20
      {580, {60, 100, 50, 170}},   // all at their widest cell
      {555, {60, 75, 50, 170}},    // then cells are cut: the tool is at its 60 already, time
      {540, {60, 70, 40, 170}},    // time and size at their cut widths
      {300, {60, 70, 40, 170}},    // only now is the title squeezed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const ui::HistoryColumnWidths got = ui::history_fitted_widths(widest, c.room);
    EXPECT_EQ(got.tool, c.want.tool);
    EXPECT_EQ(got.time, c.want.time);
    EXPECT_EQ(got.size, c.want.size);
    EXPECT_EQ(got.actions, c.want.actions);
  }
  // A long tool name is cut first: the title keeps its 200 points, Restore and Delete theirs.
  const ui::HistoryColumnWidths long_tool = ui::history_fitted_widths({167, 121, 44, 168}, 630);
  EXPECT_EQ(long_tool.tool, 97.0f);
  EXPECT_EQ(long_tool.time, 121.0f);
  EXPECT_EQ(long_tool.size, 44.0f);
  EXPECT_EQ(long_tool.actions, 168.0f);
}

// A title with line breaks stays on its row; a very long one is cut before the time cell.
TEST_F(HistoryPage, TitlesKeepToOneLineAndToTheirCell) {
  auto store = HistoryStore::open_default();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->insert("parse", "line one\nline two", "[3]", 500));
  ASSERT_TRUE(store->insert("parse", std::string(1000, 'w'), "[4]", 500));
  page_width = 900.0f;
  frame();
  frame();
  ImGuiTable* table = d.harness.context()->Tables.GetByIndex(0);
  ASSERT_NE(table, nullptr);
  const ImRect title_cell = table->Columns[1].ClipRect;
  const std::string text = d.harness.drawn_text();
  EXPECT_NE(text.find("line one line two"), std::string::npos) << text;
  EXPECT_EQ(text.find("line one\n"), std::string::npos);
  // Every glyph of the long title lies inside the title column.
  qn_app::harness::Item cell;
  cell.x0 = title_cell.Max.x + 1.0f;
  cell.x1 = 2000.0f;
  cell.y0 = 0.0f;
  cell.y1 = 2000.0f;
  EXPECT_EQ(d.harness.text_of(cell).find("ww"), std::string::npos);
  EXPECT_NE(text.find("ww…"), std::string::npos);
}

} // namespace
