#include "qn_platform/folders.hpp"
#include "test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using qn_test::LogCapture;
using qn_test::PlatformTest;

class Folders : public PlatformTest {};

TEST_F(Folders, KnownFoldersGiveTheMakerAndProductFolders) {
  ProjectFolders f = project_folders();
  EXPECT_EQ(f.data, tmp / "roaming/korvex/Quillnest/data");
  EXPECT_EQ(f.config, tmp / "roaming/korvex/Quillnest/config");
  EXPECT_EQ(f.cache, tmp / "local/korvex/Quillnest/cache");
  EXPECT_EQ(data_dir(), f.data);
  EXPECT_EQ(config_dir(), f.config);
  EXPECT_EQ(cache_dir(), f.cache);
  EXPECT_EQ(gui_state_dir("Quillnest"), tmp / "roaming/Quillnest/data");
  // Nothing is created by asking.
  EXPECT_FALSE(fs::exists(tmp / "roaming"));
}

TEST_F(Folders, EnvironmentRulesForTheKnownFolders) {
  struct Case {
    const char* name;
    std::optional<std::string> data_home;
    std::optional<std::string> cache_home;
    std::optional<std::string> home;
    bool fallback;
  };
  const std::string home = (tmp / "home").string();
  const Case cases[] = {
      {"home only", std::nullopt, std::nullopt, home, false},
      {"empty XDG values fall back to HOME", "", "", home, false},
      {"relative XDG values fall back to HOME", "rel/data", "rel/cache", home, false},
      {"no roaming folder", std::nullopt, "/c", std::nullopt, true},
      {"no local folder", "/d", std::nullopt, std::nullopt, true},
      {"relative HOME counts as unset", std::nullopt, std::nullopt, "home", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.set("XDG_DATA_HOME", c.data_home);
    env.set("XDG_CACHE_HOME", c.cache_home);
    env.set("HOME", c.home);
    env.set("TMPDIR", (tmp / "t").string());
    fs::create_directories(tmp / "t");
    ProjectFolders f = project_folders();
    if (c.fallback) {
      EXPECT_EQ(f.data, tmp / "t/quillnest/data");
      EXPECT_EQ(f.config, tmp / "t/quillnest/config");
      EXPECT_EQ(f.cache, tmp / "t/quillnest/cache");
    } else {
      EXPECT_EQ(f.data, tmp / "home/.local/share/korvex/Quillnest/data");
      EXPECT_EQ(f.cache, tmp / "home/.cache/korvex/Quillnest/cache");
    }
  }
}

TEST_F(Folders, PurgeWithNothingThereSucceedsSilently) {
  LogCapture logs;
  EXPECT_TRUE(purge_user_data("Quillnest").has_value());
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(Folders, PurgeLogsEachRemovedFolderInOrder) {
  qn_test::write_file(cache_dir() / "history/a.txt", "x");
  {
    LogCapture logs;
    ASSERT_TRUE(purge_user_data("Quillnest").has_value());
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].target, "qn_platform");
    EXPECT_EQ(logs.records()[0].level, spdlog::level::info);
    EXPECT_EQ(logs.records()[0].text, "已删除用户数据目录 path=" + cache_dir().string());
    EXPECT_FALSE(fs::exists(cache_dir()));
  }
  qn_test::write_file(config_dir() / "settings.json", "{}");
  qn_test::write_file(data_dir() / "history.db", "");
  qn_test::write_file(tmp / "roaming/Quillnest/data/imgui.ini", "");
  qn_test::write_file(tmp / "roaming/korvex/other.txt", "kept");
  LogCapture logs;
  ASSERT_TRUE(purge_user_data("Quillnest").has_value());
  std::vector<std::string> texts;
  for (const auto& r : logs.records()) {
    texts.push_back(r.text);
  }
  EXPECT_THAT(texts, testing::ElementsAre("已删除用户数据目录 path=" + config_dir().string(),
                                          "已删除用户数据目录 path=" + data_dir().string(),
                                          "已删除用户数据目录 path=" +
                                              (tmp / "roaming/Quillnest/data").string()));
  EXPECT_FALSE(fs::exists(tmp / "roaming/Quillnest/data"));
  EXPECT_TRUE(fs::exists(tmp / "roaming/korvex/other.txt"));
}

TEST_F(Folders, PurgeWithoutKnownFoldersTouchesOnlyTheFallbackFolders) {
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  env.set("TMPDIR", (tmp / "t").string());
  qn_test::write_file(tmp / "t/quillnest/config/settings.json", "{}");
  // The GUI framework's folder under a roaming folder that is not known is not in the list.
  qn_test::write_file(tmp / "roaming/Quillnest/data/imgui.ini", "");
  LogCapture logs;
  ASSERT_TRUE(purge_user_data("Quillnest").has_value());
  EXPECT_FALSE(fs::exists(tmp / "t/quillnest/config"));
  EXPECT_TRUE(fs::exists(tmp / "roaming/Quillnest/data/imgui.ini"));
  ASSERT_EQ(logs.records().size(), 1u);
}

TEST_F(Folders, PurgeStopsWithIoAtAFolderThatCannotBeRemoved) {
  qn_test::write_file(config_dir() / "locked/settings.json", "{}");
  qn_test::write_file(data_dir() / "history.db", "");
  qn_test::write_file(cache_dir() / "history/a.txt", "");
  // Nobody may delete inside `locked`.
  fs::permissions(config_dir() / "locked", fs::perms(0555));
  int status = qn_test::run_unprivileged([] {
    auto result = purge_user_data("Quillnest");
    if (result) {
      return 1;
    }
    if (result.error().kind() != PlatformErrorKind::Io) {
      return 2;
    }
    return result.error().display().starts_with("文件读写失败：") ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(config_dir() / "locked/settings.json"));
  EXPECT_TRUE(fs::exists(data_dir() / "history.db"));
  EXPECT_TRUE(fs::exists(cache_dir() / "history/a.txt"));
}

TEST_F(Folders, RemoveDirsRemovesALinkNotItsTarget) {
  qn_test::write_file(tmp / "elsewhere/keep.txt", "keep");
  fs::create_directories(tmp / "roaming");
  fs::create_symlink(tmp / "elsewhere", tmp / "roaming/link");
  std::vector<fs::path> dirs{tmp / "roaming/link", tmp / "missing"};
  ASSERT_TRUE(remove_dirs(dirs).has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "roaming/link")));
  EXPECT_TRUE(fs::exists(tmp / "elsewhere/keep.txt"));
}

} // namespace
