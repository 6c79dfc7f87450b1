// The history page drawn headless over a store in a temporary folder: the first load, Query,
// Restore, Delete, Clear all with its question, and a store that cannot be opened or is held by
// another program.

#include "alloc_failure.hpp"
#include "database_holder.hpp"
#include "history_page_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <qn_platform/folders.hpp>
#include <sqlite3.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace history_testing;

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

// Memory running out on the window thread in a history action (a field of 2 MiB to be read
// while no more than 1 MiB is to be had) fails that action alone with the out-of-memory notice:
// the rows, the tabs and the store stay as they were, and the same action works once memory is
// back.
TEST_F(HistoryPage, RunningOutOfMemoryFailsTheOneActionWithTheNotice) {
  const std::string NOTICE = "Out of memory; the task could not be completed";
  const std::string big(std::size_t{2} << 20, 'x');
  const auto reload = [&] {
    d.harness.frame([&](qn_app::gui::Gui& g) { d.app.reload_history(g); });
  };
  // A listed record whose blob path the store reads before it deletes anything.
  const auto listed_with_long_blob_path = [&] {
    seed({{"parse", "doomed", "[1]"}});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((qn_platform::data_dir() / "history.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           "UPDATE history SET blob_path = '/' || hex(zeroblob(1048576)) "
                           "WHERE title = 'doomed'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    reload();
  };
  const struct {
    const char* name;
    // With memory to spare, after the rows were loaded.
    std::function<void()> arrange;
    std::function<void(qn_app::gui::Gui&)> act;
    // After the same action with memory to spare.
    std::function<void()> check_done;
  } cases[] = {
      {"listing a record with a long title",
       [&] {
         seed({{"parse", big.c_str(), "[1]"}});
       },
       [&](qn_app::gui::Gui& g) { d.app.reload_history(g); },
       [&] {
         EXPECT_EQ(titles(), (std::vector<std::string>{big, "kept"}));
       }},
      {"restoring a long text",
       [&] {
         seed({{"parse", "long", "[" + big + "]"}});
         reload();
       },
       [&](qn_app::gui::Gui& g) { d.app.restore_history_entry(d.app.history_page.rows[0], g); },
       [&] {
         ASSERT_EQ(d.app.tabs.tabs.size(), 2u);
         EXPECT_TRUE(d.app.tabs.tabs[1].input.view() == "[" + big + "]");
       }},
      {"deleting", listed_with_long_blob_path,
       [&](qn_app::gui::Gui& g) { d.app.delete_history_entry(d.app.history_page.rows[0].id, g); },
       [&] { EXPECT_EQ(titles(), std::vector<std::string>{"kept"}); }},
      {"clearing", listed_with_long_blob_path, [&](qn_app::gui::Gui& g) { d.app.clear_history(g); },
       [&] { EXPECT_TRUE(titles().empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d.harness.frame([&](qn_app::gui::Gui&) { ASSERT_TRUE(d.app.history.store()->clear()); });
    seed({{"parse", "kept", "[0]"}});
    reload();
    c.arrange();
    d.app.tabs.tabs.erase(d.app.tabs.tabs.begin() + 1, d.app.tabs.tabs.end());
    d.app.tabs.active = 0;
    d.app.toasts = {};
    const auto rows_before = d.app.history_page.rows;

    d.harness.frame([&](qn_app::gui::Gui& g) {
      const alloc_failure::FailAllocations out_of_memory(std::size_t{1} << 20);
      c.act(g);
    });
    EXPECT_EQ(toasts(), std::vector<std::string>{NOTICE});
    EXPECT_EQ(d.app.history_page.rows, rows_before);
    EXPECT_EQ(d.app.tabs.tabs.size(), 1u);
    EXPECT_EQ(d.app.tabs.active, std::optional<std::size_t>(0));

    d.harness.frame([&](qn_app::gui::Gui& g) { c.act(g); });
    const std::vector<std::string> shown = toasts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), NOTICE), 1);
    c.check_done();
  }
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

// A history.db that is a link (planted while the data folder was open to others): history is off
// for the run after one failure notice, and the file the link names is left as it was.
TEST_F(HistoryPage, ADatabaseThatIsALinkTurnsHistoryOffForTheRun) {
  const fs::path target = env.root() / "theirs.db";
  std::ofstream(target) << "their text";
  fs::create_directories(qn_platform::data_dir());
  fs::create_symlink(target, qn_platform::data_dir() / "history.db");
  frame();
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_TRUE(toasts()[0].starts_with("Failed to load history: 历史记录操作失败：")) << toasts()[0];
  EXPECT_NE(toasts()[0].find("history.db: a link"), std::string::npos) << toasts()[0];
  const auto id = d.open("[1]");
  d.activate(id);
  d.app.start_format();
  d.app.history.wait_idle();
  d.app.tabs.active = 0;
  ASSERT_TRUE(click(QUERY));
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_EQ(d.app.history.take_given_up().count, 1u);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "their text");
  EXPECT_FALSE(fs::exists(fs::path(target) += "-wal"));
  EXPECT_FALSE(fs::exists(fs::path(target) += "-shm"));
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

} // namespace
