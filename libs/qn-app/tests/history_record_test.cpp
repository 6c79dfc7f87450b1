// Job starts record their input in the history store, opened on first use; the writer keeps
// what it could not write and tries it again, in order, or gives it up and says so.

#include "app_jobs_test.hpp"
#include "database_holder.hpp"
#include "log_capture.hpp"
#include "user_env.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qn_app::jobs::JobSystem;

using UserFolders = UserEnv;

qn_platform::config::Settings history_on(std::size_t max_records) {
  qn_platform::config::Settings s;
  s.history.enabled = true;
  s.history.max_records = max_records;
  return s;
}

TEST(History, EveryJobStartRecordsItsToolTitleAndText) {
  UserFolders folders;
  AppDriver d(JobSystem(1), history_on(500));
  EXPECT_FALSE(d.app.history.open_tried()); // nothing opened before the first use
  const auto id = d.open("[1]");
  d.tab(id).title = "report.json";
  d.app.start_format();
  d.app.start_minify();
  d.tab(id).select_converter("csv");
  d.app.start_convert();
  d.tab(id).set_content("{a: 1}", d.now());
  d.app.start_json5();
  d.app.history.wait_idle();
  ASSERT_TRUE(d.app.history.store());
  EXPECT_TRUE(fs::exists(folders.root() / "roaming/korvex/Quillnest/data/history.db"));

  const auto rows = d.app.history.store()->list(std::nullopt, 10);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 4u);
  const std::pair<std::string, std::string> expected[] = {
      {"json5", "{a: 1}"}, {"convert", "[1]"}, {"minify", "[1]"}, {"parse", "[1]"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*rows)[i].tool, expected[i].first);
    EXPECT_EQ((*rows)[i].title, "report.json");
    EXPECT_EQ(d.app.history.store()->read_text((*rows)[i].id), expected[i].second);
  }

  // Nothing for an empty text.
  d.tab(id).set_content("", d.now());
  d.app.record_history("parse");
  EXPECT_EQ(d.app.history.store()->list(std::nullopt, 10)->size(), 4u);
}

TEST(History, MaxRecordsZeroStillKeepsOnePerTool) {
  UserFolders folders;
  AppDriver d(JobSystem(1), history_on(0));
  d.open("[1]");
  d.app.start_format();
  d.app.start_format();
  d.app.start_minify();
  d.app.history.wait_idle();
  const auto rows = d.app.history.store()->list(std::nullopt, 10);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].tool, "minify");
  EXPECT_EQ((*rows)[1].tool, "parse");
}

TEST(History, DisabledHistoryOpensNothing) {
  UserFolders folders;
  auto settings = history_on(500);
  settings.history.enabled = false;
  AppDriver d(JobSystem(1), settings);
  d.open("[1]");
  d.app.start_format();
  EXPECT_FALSE(d.app.history.open_tried());
  EXPECT_FALSE(fs::exists(folders.root() / "roaming"));
}

// The open is tried once; the records it leaves unwritten are given up at once, each with a log
// line, and reported together in the next frame.
TEST(History, AStoreThatCannotOpenIsTriedOnceItsRecordsAreReportedAndTheJobsStillRun) {
  UserFolders folders;
  // A file where the data folder's parent should be: the store cannot be created.
  std::ofstream(folders.root() / "blocker") << "x";
  ::setenv("XDG_DATA_HOME", (folders.root() / "blocker").c_str(), 1);
  LogCapture log;
  AppDriver d(JobSystem(1), history_on(500));
  d.app.i18n.locale = qn_i18n::Locale::EnUs;
  const auto id = d.open("[1]");
  d.app.start_format();
  d.app.start_minify();
  EXPECT_TRUE(d.app.history.open_tried());
  d.app.history.wait_idle();
  EXPECT_FALSE(d.app.history.store());
  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    if (line.find("qn_app::state") != std::string::npos) {
      warnings.push_back(line);
    }
  }
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_TRUE(warnings[0].starts_with("warning qn_app::state: 历史记录库打开失败 error="))
      << warnings[0];
  for (int i : {1, 2}) {
    EXPECT_TRUE(warnings[i].starts_with("warning qn_app::state: 历史记录写入失败 error="))
        << warnings[i];
    EXPECT_TRUE(warnings[i].ends_with(" records=1")) << warnings[i];
  }
  d.harness.frame([&](qn_app::gui::Gui& g) { d.app.report_history_writes(g); });
  ASSERT_EQ(d.app.toasts.items().size(), 1u);
  EXPECT_TRUE(
      d.app.toasts.items()[0].message.starts_with("History records not saved (2): 文件读写失败："))
      << d.app.toasts.items()[0].message;
  ASSERT_TRUE(d.pump_until([&] { return d.tab(id).status.kind == qn_app::TabStatusKind::Done; }));
}

TEST(History, BigAndSmallRecordsLandInTheOrderTheyWereAskedFor) {
  UserFolders folders;
  AppDriver d(JobSystem(1), history_on(500));
  const std::string big = "[\"" + std::string(3 << 20, 'x') + "\"]";
  const auto id = d.open(big);
  d.app.start_format(); // a blob file, written off the window thread
  d.tab(id).set_content("[2]", d.now());
  d.app.start_minify(); // inline, queued behind the blob
  d.tab(id).set_content(big, d.now());
  d.app.start_json5();
  d.app.history.wait_idle();
  const auto rows = d.app.history.store()->list(std::nullopt, 10);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].tool, "json5");
  EXPECT_EQ((*rows)[1].tool, "minify");
  EXPECT_EQ((*rows)[2].tool, "parse");
  EXPECT_EQ(d.app.history.store()->read_text((*rows)[2].id), big);
  EXPECT_EQ(d.app.history.store()->read_text((*rows)[1].id), "[2]");
}

TEST(History, ABlobThatCannotBeWrittenIsGivenUpAfterItsAttemptsAndTheOthersStay) {
  UserFolders folders;
  LogCapture log;
  AppDriver d(JobSystem(1), history_on(500));
  d.app.history.set_retry_policy({.first_wait = std::chrono::milliseconds(0), .attempts = 2});
  const auto id = d.open("[1]");
  d.app.start_format();
  d.app.history.wait_idle();
  ASSERT_TRUE(d.app.history.store());
  // The blob folder's place is taken by a file: large texts cannot be written.
  fs::remove_all(d.app.history.store()->blob_dir());
  fs::create_directories(d.app.history.store()->blob_dir().parent_path());
  std::ofstream(d.app.history.store()->blob_dir()) << "x";
  d.tab(id).set_content("[\"" + std::string(300'000, 'y') + "\"]", d.now());
  d.app.start_format();
  d.tab(id).set_content("[3]", d.now());
  d.app.start_minify();
  d.app.history.wait_idle();
  const auto rows = d.app.history.store()->list(std::nullopt, 10);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(d.app.history.store()->read_text((*rows)[0].id), "[3]");
  EXPECT_EQ(d.app.history.store()->read_text((*rows)[1].id), "[1]");
  std::size_t failures = 0;
  for (const auto& line : log.lines()) {
    failures += line.starts_with("warning qn_app::state: 历史记录写入失败 error=");
  }
  EXPECT_EQ(failures, 1u);
  const auto given_up = d.app.history.take_given_up();
  EXPECT_EQ(given_up.count, 1u);
  EXPECT_TRUE(given_up.message.starts_with("文件读写失败：")) << given_up.message;
}

// Another user's blob folder (here a link to a folder elsewhere, which they could have made while
// the cache folder was open to them) is refused when a record is written: that record and every
// later one, small ones included, are given up with the history notice, and the window's store
// goes too. Nothing lands in the folder.
TEST(History, APlantedBlobFolderTurnsHistoryOffForTheRunOnWrite) {
  UserFolders folders;
  AppDriver d(JobSystem(1), history_on(500));
  d.app.i18n.locale = qn_i18n::Locale::EnUs;
  const auto id = d.open("[1]");
  d.app.start_format();
  d.app.history.wait_idle();
  ASSERT_TRUE(d.app.history.store());
  const fs::path blobs = d.app.history.store()->blob_dir();
  const fs::path elsewhere = folders.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(blobs.parent_path());
  fs::remove_all(blobs);
  fs::create_symlink(elsewhere, blobs);

  d.tab(id).set_content("[\"" + std::string(300'000, 'y') + "\"]", d.now());
  d.app.start_format();
  d.tab(id).set_content("[3]", d.now());
  d.app.start_minify();
  d.app.history.wait_idle();
  d.harness.frame([&](qn_app::gui::Gui& g) { d.app.report_history_writes(g); });
  ASSERT_EQ(d.app.toasts.items().size(), 1u);
  EXPECT_EQ(d.app.toasts.items()[0].message, "History records not saved (2): 历史记录操作失败：" +
                                                 blobs.string() +
                                                 ": a link, not a folder of its own");
  EXPECT_EQ(d.app.history.store(), nullptr);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(fs::is_symlink(blobs));
  // The database holds the first record alone.
  fs::remove(blobs);
  auto rows = qn_platform::HistoryStore::open_default()->list(std::nullopt, 10);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 1u);
}

// A blob file swapped for a second name of another file (the same goes for a link or another
// user's file) is refused when History → Restore reads it: no tab opens with that text, the
// notice shows, and history is off for the run, for the records of later jobs too.
TEST(History, APlantedBlobFileIsNotRestoredAndTurnsHistoryOffForTheRun) {
  UserFolders folders;
  AppDriver d(JobSystem(1), history_on(500));
  d.app.i18n.locale = qn_i18n::Locale::EnUs;
  const std::string big = "[\"" + std::string(300'000, 'b') + "\"]";
  const auto id = d.open(big);
  d.app.start_format();
  d.app.history.wait_idle();
  ASSERT_TRUE(d.app.history.store());
  const fs::path blobs = d.app.history.store()->blob_dir();
  auto rows = d.app.history.store()->list(std::nullopt, 10);
  ASSERT_TRUE(rows && rows->size() == 1u);
  const fs::path blob = blobs / fs::directory_iterator(blobs)->path().filename();
  const std::string theirs = "[\"" + std::string(300'000, 't') + "\"]";
  std::ofstream(folders.root() / "theirs.json", std::ios::binary) << theirs;
  fs::remove(blob);
  fs::create_hard_link(folders.root() / "theirs.json", blob);

  const std::size_t tabs_before = d.app.tabs.tabs.size();
  d.harness.frame(
      [&](qn_app::gui::Gui& g) { d.app.restore_history_entry(std::move(rows->at(0)), g); });
  EXPECT_EQ(d.app.tabs.tabs.size(), tabs_before);
  ASSERT_EQ(d.app.toasts.items().size(), 1u);
  EXPECT_EQ(d.app.toasts.items()[0].message, "Failed to load history: 历史记录操作失败：" +
                                                 blob.string() + ": 2 names (hard links), not one");
  EXPECT_EQ(d.app.history.store(), nullptr);
  d.tab(id).set_content("[3]", d.now());
  d.app.start_minify();
  d.app.history.wait_idle();
  EXPECT_EQ(d.app.history.take_given_up().count, 1u);
  std::ifstream in(blob, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), theirs);
}

namespace fs = std::filesystem;
using qn_app::jobs::HistoryWriter;
using qn_platform::HistoryStore;
using namespace std::chrono_literals;

// Waits never end by themselves: only `retry_now` ends one.
constexpr std::chrono::milliseconds FOREVER = 24h;
const std::string LOCKED = "历史记录操作失败：database is locked";

// The writer's connection in the user's folders, failing at once on a lock rather than after a
// second.
std::expected<HistoryStore, qn_platform::PlatformError> open_impatient(std::chrono::milliseconds) {
  return HistoryStore::open_default(1ms);
}

// The database of the user's folders with its table, and no connection left open.
fs::path made_database() {
  EXPECT_TRUE(HistoryStore::open_default().has_value());
  return qn_platform::data_dir() / "history.db";
}

std::shared_ptr<const std::string> text(std::string t) {
  return std::make_shared<const std::string>(std::move(t));
}

std::vector<std::string> titles(HistoryWriter& writer) {
  std::vector<std::string> out;
  auto rows = writer.store()->list(std::nullopt, 100);
  EXPECT_TRUE(rows.has_value()) << rows.error().display();
  for (const auto& row : rows.value_or(std::vector<qn_platform::HistoryEntry>{})) {
    out.push_back(row.title);
  }
  return out;
}

TEST(HistoryWriter, TheWindowWaitsAFrameForALockAndTheWriterLonger) {
  UserFolders folders;
  std::vector<std::chrono::milliseconds> asked;
  HistoryWriter writer([&](std::chrono::milliseconds busy_timeout) {
    asked.push_back(busy_timeout);
    return HistoryStore::open_default(busy_timeout);
  });
  ASSERT_TRUE(writer.store());
  // The connection itself reports it.
  EXPECT_EQ(writer.store()->busy_timeout(), qn_app::jobs::WINDOW_BUSY_TIMEOUT);
  EXPECT_LE(qn_app::jobs::WINDOW_BUSY_TIMEOUT, 8ms);
  writer.record("parse", "a", text("[1]"), 10);
  writer.wait_idle();
  EXPECT_EQ(asked,
            (std::vector{qn_app::jobs::WINDOW_BUSY_TIMEOUT, qn_app::jobs::WRITER_BUSY_TIMEOUT}));
}

TEST(HistoryWriter, RecordsHeldUpByALockAreWrittenInOrderOnceItGoes) {
  UserFolders folders;
  DatabaseHolder holder(made_database(), DatabaseHolder::Hold::Everything);
  HistoryWriter writer(open_impatient, {.first_wait = FOREVER, .longest_wait = FOREVER});
  for (const char* title : {"a", "b", "c"}) {
    writer.record("parse", title, text("[1]"), 10);
  }
  // The first attempt failed; the record waits first in line.
  ASSERT_TRUE(eventually([&] { return writer.retrying(); }));
  EXPECT_EQ(writer.pending(), 3u);
  holder.release();
  writer.retry_now();
  writer.wait_idle();
  EXPECT_EQ(titles(writer), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(writer.take_given_up().count, 0u);
}

TEST(HistoryWriter, ARecordIsGivenUpAfterItsLastAttemptAndReportedOnce) {
  UserFolders folders;
  DatabaseHolder holder(made_database(), DatabaseHolder::Hold::Everything);
  LogCapture log;
  HistoryWriter writer(open_impatient, {.first_wait = 0ms, .attempts = 3});
  writer.record("parse", "a", text("[1]"), 10);
  writer.wait_idle();
  const auto given_up = writer.take_given_up();
  EXPECT_EQ(given_up.count, 1u);
  EXPECT_EQ(given_up.message, LOCKED);
  EXPECT_EQ(writer.take_given_up().count, 0u);
  std::size_t retries = 0;
  std::size_t failures = 0;
  for (const auto& line : log.lines()) {
    retries += line.starts_with("debug qn_app::state: 历史记录写入失败，稍后重试");
    failures +=
        line == "warning qn_app::state: 历史记录写入失败 error=\"" + LOCKED + "\" records=1";
  }
  EXPECT_EQ(retries, 2u);
  EXPECT_EQ(failures, 1u);
  // The next record, with the database free again, is written.
  holder.release();
  writer.record("parse", "b", text("[2]"), 10);
  writer.wait_idle();
  EXPECT_EQ(titles(writer), std::vector<std::string>{"b"});
}

TEST(HistoryWriter, AFullQueueGivesUpItsOldestRecords) {
  UserFolders folders;
  DatabaseHolder holder(made_database(), DatabaseHolder::Hold::Everything);
  HistoryWriter writer(open_impatient,
                       {.first_wait = FOREVER, .longest_wait = FOREVER, .max_queued = 2});
  writer.record("parse", "a", text("[1]"), 10);
  ASSERT_TRUE(eventually([&] { return writer.retrying(); }));
  for (const char* title : {"b", "c", "d"}) {
    writer.record("parse", title, text("[1]"), 10);
  }
  const auto given_up = writer.take_given_up();
  EXPECT_EQ(given_up.count, 2u);
  EXPECT_EQ(given_up.message, LOCKED);
  EXPECT_EQ(writer.pending(), 2u);
  holder.release();
  writer.retry_now();
  writer.wait_idle();
  EXPECT_EQ(titles(writer), (std::vector<std::string>{"d", "c"}));
}

// Closing does not wait for a lock to pass: after one failed attempt the rest is given up.
TEST(HistoryWriter, ClosingWithTheDatabaseHeldGivesUpWhatIsLeft) {
  UserFolders folders;
  DatabaseHolder holder(made_database(), DatabaseHolder::Hold::Everything);
  LogCapture log;
  {
    HistoryWriter writer(open_impatient, {.first_wait = FOREVER, .longest_wait = FOREVER});
    writer.record("parse", "a", text("[1]"), 10);
    ASSERT_TRUE(eventually([&] { return writer.retrying(); }));
    writer.record("parse", "b", text("[2]"), 10);
  }
  std::size_t given_up = 0;
  for (const auto& line : log.lines()) {
    given_up +=
        line == "warning qn_app::state: 历史记录写入失败 error=\"" + LOCKED + "\" records=2";
  }
  EXPECT_EQ(given_up, 1u);
}

// The window reports give-ups in its next frame.
TEST(HistoryWriter, TheApplicationReportsGivenUpRecordsInAToast) {
  UserFolders folders;
  DatabaseHolder holder(made_database(), DatabaseHolder::Hold::Everything);
  AppDriver d(JobSystem(1), history_on(500));
  d.app.i18n.locale = qn_i18n::Locale::EnUs;
  d.app.history.set_retry_policy({.attempts = 1});
  d.open("[1]");
  d.harness.frame([&](qn_app::gui::Gui& g) { d.app.ui(g); });
  d.app.start_format();
  d.app.history.wait_idle();
  EXPECT_TRUE(d.app.toasts.items().empty());
  d.harness.frame([&](qn_app::gui::Gui& g) { d.app.ui(g); });
  ASSERT_EQ(d.app.toasts.items().size(), 1u);
  EXPECT_EQ(d.app.toasts.items()[0].message, "History records not saved (1): " + LOCKED);
  EXPECT_EQ(d.app.toasts.items()[0].kind, qn_app::ui::ToastKind::Error);
}

} // namespace
