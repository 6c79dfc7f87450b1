// Job starts record their input in the history store, opened on first use.

#include "app_jobs_test.hpp"
#include "log_capture.hpp"
#include "user_env.hpp"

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

TEST(History, AStoreThatCannotOpenIsReportedOnceAndTheJobsStillRun) {
  UserFolders folders;
  // A file where the data folder's parent should be: the store cannot be created.
  std::ofstream(folders.root() / "blocker") << "x";
  ::setenv("XDG_DATA_HOME", (folders.root() / "blocker").c_str(), 1);
  LogCapture log;
  AppDriver d(JobSystem(1), history_on(500));
  const auto id = d.open("[1]");
  d.app.start_format();
  d.app.start_minify();
  EXPECT_TRUE(d.app.history.open_tried());
  EXPECT_FALSE(d.app.history.store());
  std::vector<std::string> warnings;
  for (const auto& line : log.lines()) {
    if (line.find("qn_app::state") != std::string::npos) {
      warnings.push_back(line);
    }
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("warning qn_app::state: 历史记录库打开失败 error="))
      << warnings[0];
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
  const auto rows = d.app.history.store()->list(std::nullopt, 10);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].tool, "json5");
  EXPECT_EQ((*rows)[1].tool, "minify");
  EXPECT_EQ((*rows)[2].tool, "parse");
  EXPECT_EQ(d.app.history.store()->read_text((*rows)[2].id), big);
  EXPECT_EQ(d.app.history.store()->read_text((*rows)[1].id), "[2]");
}

TEST(History, ABlobThatCannotBeWrittenIsLoggedAndTheOthersStay) {
  UserFolders folders;
  LogCapture log;
  AppDriver d(JobSystem(1), history_on(500));
  const auto id = d.open("[1]");
  d.app.start_format();
  ASSERT_TRUE(d.app.history.store());
  // The blob folder's place is taken by a file: large texts cannot be written.
  fs::remove_all(d.app.history.store()->blob_dir());
  fs::create_directories(d.app.history.store()->blob_dir().parent_path());
  std::ofstream(d.app.history.store()->blob_dir()) << "x";
  d.tab(id).set_content("[\"" + std::string(300'000, 'y') + "\"]", d.now());
  d.app.start_format();
  d.tab(id).set_content("[3]", d.now());
  d.app.start_minify();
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
}

} // namespace
