#include "qn_platform/folders.hpp"
#include "test_support.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using qn_test::LogCapture;
using qn_test::PlatformTest;

class Folders : public PlatformTest {
protected:
  // No known folders: the state lies in the fallback folder under tmp/t, which holds a settings
  // file and has `mode`.
  void use_fallback_with_settings(fs::perms mode) {
    env.set("XDG_DATA_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    env.set("TMPDIR", (tmp / "t").string());
    fs::create_directories(tmp / "t");
    ASSERT_EQ(fallback_dir().parent_path(), tmp / "t");
    qn_test::write_file(fallback_dir() / "config/settings.json", "{}");
    fs::permissions(fallback_dir(), mode);
  }
};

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

TEST_F(Folders, TheGuiStateFolderIsMadePrivate) {
  const std::optional<fs::path> dir = make_gui_state_dir("Quillnest");
  ASSERT_EQ(dir, tmp / "roaming/Quillnest/data");
  // Every folder made on the way is the user's alone; the state file of the GUI framework
  // holds the window's layout, which is nobody else's business.
  for (const fs::path& made : {tmp / "roaming", tmp / "roaming/Quillnest", *dir}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }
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
      const fs::path own = tmp / "t" / ("quillnest-" + std::to_string(::geteuid()));
      EXPECT_EQ(fallback_dir(), own);
      EXPECT_EQ(f.data, own / "data");
      EXPECT_EQ(f.config, own / "config");
      EXPECT_EQ(f.cache, own / "cache");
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
  ASSERT_NO_FATAL_FAILURE(use_fallback_with_settings(fs::perms(0700)));
  // The GUI framework's folder under a roaming folder that is not known is not in the list.
  qn_test::write_file(tmp / "roaming/Quillnest/data/imgui.ini", "");
  LogCapture logs;
  ASSERT_TRUE(purge_user_data("Quillnest").has_value());
  EXPECT_FALSE(fs::exists(fallback_dir() / "config"));
  EXPECT_TRUE(fs::exists(tmp / "roaming/Quillnest/data/imgui.ini"));
  ASSERT_EQ(logs.records().size(), 1u);
}

// Another user of the machine may have made the fallback folder first: it is used only when it
// is a real folder of the user's own with mode 0700. The owner is passed in, so that the checks
// hold when the tests run as root.
TEST_F(Folders, TheFallbackFolderIsUsedOnlyWhenPrivate) {
  env.set("TMPDIR", (tmp / "t").string());
  fs::create_directories(tmp / "t");
  const fs::path own = fallback_dir();
  const uid_t me = ::geteuid();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    uid_t owner;
    bool trusted;
  };
  const Case cases[] = {
      {"missing: made with mode 0700", [] {}, me, true},
      {"already private", [&] { ::mkdir(own.c_str(), 0700); }, me, true},
      {"open to everyone",
       [&] {
         fs::create_directories(own);
         fs::permissions(own, fs::perms(0777));
       },
       me, false},
      {"readable by the group",
       [&] {
         fs::create_directories(own);
         fs::permissions(own, fs::perms(0750));
       },
       me, false},
      {"another user's", [&] { ::mkdir(own.c_str(), 0700); }, me + 1, false},
      {"a link to a private folder",
       [&] {
         ::mkdir((tmp / "t/elsewhere").c_str(), 0700);
         fs::create_symlink(tmp / "t/elsewhere", own);
       },
       me, false},
      {"a file", [&] { qn_test::write_file(own, ""); }, me, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp / "t");
    fs::create_directories(tmp / "t");
    const ::mode_t old_umask = ::umask(0077);
    c.prepare();
    ::umask(old_umask);
    auto checked = check_state_location(own / "config/settings.json", true, c.owner);
    EXPECT_EQ(checked.has_value(), c.trusted);
    if (!c.trusted) {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().kind(), PlatformErrorKind::Io);
      EXPECT_EQ(checked.error().io_code(), std::errc::permission_denied);
      EXPECT_THAT(checked.error().display(), testing::StartsWith("文件读写失败：" + own.string()));
    } else {
      struct stat st {};
      ASSERT_EQ(::lstat(own.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // Paths elsewhere are not the fallback folder's business.
    EXPECT_TRUE(check_state_location(tmp / "roaming/x.json", true, c.owner).has_value());
  }
  // A umask that would narrow the new folder does not leave it unusable.
  fs::remove_all(tmp / "t");
  fs::create_directories(tmp / "t");
  const ::mode_t old_umask = ::umask(0277);
  EXPECT_TRUE(check_state_location(own, true, me).has_value());
  ::umask(old_umask);
  EXPECT_EQ(fs::status(own).permissions(), fs::perms(0700));
}

// Nothing is read from, written to or purged in a fallback folder that is not private.
TEST_F(Folders, AnUntrustedFallbackFolderKeepsNoState) {
  ASSERT_NO_FATAL_FAILURE(use_fallback_with_settings(fs::perms(0777)));
  LogCapture logs;
  auto purged = purge_user_data("Quillnest");
  ASSERT_FALSE(purged.has_value());
  EXPECT_EQ(purged.error().io_code(), std::errc::permission_denied);
  EXPECT_TRUE(fs::exists(fallback_dir() / "config/settings.json"));
  EXPECT_TRUE(logs.records().empty());
}

// Folders and files an older version made with wide modes are narrowed at start: the folders to
// 0700, the user's files in them lose their group and other bits. A link is not followed; FIFOs,
// folders the program does not use, a file with a second hard link (one that another user may
// have linked into a folder that was open) and other users' files and folders with all in them
// are left as they are. Another user's entries are made by
// root giving them away; without root those rows are left out.
TEST_F(Folders, StateFoldersAndTheUsersFilesInThemAreNarrowed) {
  enum class Kind { Folder, File, Fifo, LinkToFile, HardLinkToFile };
  enum class Owner { User, Other, UserInOthersFolder };
  constexpr Owner USER = Owner::User;
  struct Entry {
    const char* path;
    Kind kind;
    unsigned before;
    Owner owner;
    unsigned after; // for a link: its target's
  };
  const Entry entries[] = {
      {"roaming/korvex", Kind::Folder, 0755, USER, 0700},
      {"roaming/korvex/Quillnest", Kind::Folder, 0755, USER, 0700},
      {"roaming/korvex/Quillnest/data", Kind::Folder, 0755, USER, 0700},
      {"roaming/korvex/Quillnest/data/history.db", Kind::File, 0644, USER, 0600},
      {"roaming/korvex/Quillnest/data/history.db-wal", Kind::File, 0644, USER, 0600},
      {"roaming/korvex/Quillnest/data/history.db-shm", Kind::File, 0666, USER, 0600},
      {"roaming/korvex/Quillnest/data/keep", Kind::Folder, 0755, USER, 0755},
      {"roaming/korvex/Quillnest/data/keep/inner.txt", Kind::File, 0644, USER, 0644},
      {"roaming/korvex/Quillnest/data/state", Kind::Folder, 0777, USER, 0700},
      {"roaming/korvex/Quillnest/data/state/window.json", Kind::File, 0640, USER, 0600},
      {"roaming/korvex/Quillnest/data/state/pending-open.json", Kind::File, 0644, USER, 0600},
      {"roaming/korvex/Quillnest/data/state/pending-open.json.lock", Kind::File, 0666, USER, 0600},
      {"roaming/korvex/Quillnest/data/state/script", Kind::File, 04755, USER, 0700},
      {"roaming/korvex/Quillnest/data/state/read-only", Kind::File, 0444, USER, 0400},
      {"roaming/korvex/Quillnest/data/state/theirs.json", Kind::File, 0644, Owner::Other, 0644},
      {"roaming/korvex/Quillnest/data/state/pipe", Kind::Fifo, 0666, USER, 0666},
      {"roaming/korvex/Quillnest/data/state/link.json", Kind::LinkToFile, 0644, USER, 0644},
      {"roaming/korvex/Quillnest/config", Kind::Folder, 0755, Owner::Other, 0755},
      {"roaming/korvex/Quillnest/config/settings.json", Kind::File, 0644, Owner::UserInOthersFolder,
       0644},
      {"local/korvex", Kind::Folder, 0755, USER, 0700},
      {"local/korvex/Quillnest", Kind::Folder, 0755, USER, 0700},
      {"local/korvex/Quillnest/cache", Kind::Folder, 0755, USER, 0700},
      {"local/korvex/Quillnest/cache/history", Kind::Folder, 0755, USER, 0700},
      {"local/korvex/Quillnest/cache/history/parse-1-2.txt", Kind::File, 0644, USER, 0600},
      {"local/korvex/Quillnest/cache/history/convert-1-3.txt", Kind::File, 0600, USER, 0600},
      {"local/korvex/Quillnest/cache/history/theirs.txt", Kind::File, 0666, Owner::Other, 0666},
      {"roaming/Quillnest", Kind::Folder, 0755, USER, 0700},
      {"roaming/Quillnest/data", Kind::Folder, 0755, USER, 0700},
      {"roaming/Quillnest/data/imgui.ini", Kind::File, 0644, USER, 0600},
      {"roaming/Quillnest/data/public.txt", Kind::HardLinkToFile, 0644, USER, 0644},
  };
  const bool root = ::geteuid() == 0;
  // What the link points at: a file outside the program's folders.
  qn_test::write_file(tmp / "outside/settings.json", "{}");
  qn_test::write_file(tmp / "outside/public.txt", "mine");
  for (const Entry& e : entries) {
    const fs::path path = tmp / e.path;
    switch (e.kind) {
    case Kind::Folder:
      fs::create_directories(path);
      break;
    case Kind::File:
      qn_test::write_file(path, "x");
      break;
    case Kind::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Kind::LinkToFile:
      fs::create_symlink(tmp / "outside/settings.json", path);
      break;
    case Kind::HardLinkToFile:
      fs::create_hard_link(tmp / "outside/public.txt", path);
      break;
    }
    const fs::path changed = fs::canonical(path);
    fs::permissions(changed, fs::perms(e.before));
    if (e.owner == Owner::Other && root) {
      ASSERT_EQ(::chown(changed.c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
    }
  }
  narrow_state_folders(state_folders("Quillnest"), ::geteuid());
  for (const Entry& e : entries) {
    if (e.owner != USER && !root) {
      continue;
    }
    SCOPED_TRACE(e.path);
    const fs::path path = tmp / e.path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, e.after);
    if (e.kind == Kind::LinkToFile) {
      EXPECT_TRUE(fs::is_symlink(path));
    }
  }
}

// A fallback folder that is not private to the user holds nothing of the program's: none of its
// folders is listed, and nothing in it is changed. A private one is narrowed like the others.
TEST_F(Folders, StateFoldersInTheFallbackOnlyWhileItIsPrivate) {
  ASSERT_NO_FATAL_FAILURE(use_fallback_with_settings(fs::perms(0700)));
  fs::permissions(fallback_dir() / "config/settings.json", fs::perms(0644));
  std::vector<fs::path> listed;
  for (const StateFolder& f : state_folders("Quillnest")) {
    listed.push_back(f.base / f.steps);
  }
  EXPECT_THAT(listed, testing::ElementsAre(fallback_dir() / "data", fallback_dir() / "data/state",
                                           fallback_dir() / "config", fallback_dir() / "cache",
                                           fallback_dir() / "cache/history"));
  fs::permissions(fallback_dir(), fs::perms(0777));
  EXPECT_TRUE(state_folders("Quillnest").empty());
  narrow_state_modes("Quillnest");
  EXPECT_EQ(fs::status(fallback_dir() / "config/settings.json").permissions(), fs::perms(0644));
  // Private again; its cache folder is a link, which is not followed.
  fs::permissions(fallback_dir(), fs::perms(0700));
  qn_test::write_file(tmp / "elsewhere/history/a.txt", "x");
  fs::permissions(tmp / "elsewhere/history/a.txt", fs::perms(0644));
  fs::create_symlink(tmp / "elsewhere", fallback_dir() / "cache");
  narrow_state_modes("Quillnest");
  EXPECT_EQ(fs::status(fallback_dir() / "config").permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(fallback_dir() / "config/settings.json").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(tmp / "elsewhere/history").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(tmp / "elsewhere/history/a.txt").permissions(), fs::perms(0644));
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
