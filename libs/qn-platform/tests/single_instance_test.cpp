#include "qn_platform/folders.hpp"
#include "qn_platform/single_instance.hpp"
#include "test_support.hpp"

#include <csignal>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using namespace qn_platform::single_instance;
using qn_test::LogCapture;
using qn_test::PlatformTest;

// The lock helper in a process of its own, with the first line it printed.
class Helper {
public:
  explicit Helper(std::string_view name) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = QN_LOCK_HELPER;
    std::string arg(name);
    char* argv[] = {program.data(), arg.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
      line_ += c;
    }
    ::close(fds[0]);
  }
  ~Helper() { kill(); }
  const std::string& line() const { return line_; }
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

private:
  pid_t pid_ = -1;
  std::string line_;
};

class SingleInstance : public PlatformTest {};

TEST_F(SingleInstance, ASecondOpenLockSeesTheFirstUntilItIsReleased) {
  auto first = acquire("qn-test-lock");
  ASSERT_TRUE(first.has_value()) << first.error().display();
  ASSERT_TRUE(first->acquired());
  ASSERT_TRUE(first->guard.has_value());
  EXPECT_EQ(first->guard->lock_path(),
            tmp / "run" / ("qn-test-lock-" + std::to_string(::geteuid()) + ".lock"));
  auto second = acquire("qn-test-lock");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->kind, InstanceOutcome::Kind::AlreadyRunning);
  EXPECT_FALSE(second->guard.has_value());
  // Moving the guard keeps the lock held.
  InstanceGuard moved = std::move(*first->guard);
  first->guard.reset();
  EXPECT_FALSE(acquire("qn-test-lock")->acquired());
  { InstanceGuard released = std::move(moved); }
  EXPECT_TRUE(acquire("qn-test-lock")->acquired());
  // The file is kept: a starting instance never races with a removal.
  EXPECT_TRUE(fs::exists(lock_file_path("qn-test-lock")));
  EXPECT_EQ(fs::status(lock_file_path("qn-test-lock")).permissions() & fs::perms::all,
            fs::perms(0600));
}

TEST_F(SingleInstance, AnotherProcessHoldsTheLockUntilItIsKilled) {
  Helper helper(MUTEX_NAME);
  ASSERT_EQ(helper.line(), "acquired");
  auto outcome = acquire(MUTEX_NAME);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->acquired());
  Helper second(MUTEX_NAME);
  EXPECT_EQ(second.line(), "running");
  helper.kill();
  auto after = acquire(MUTEX_NAME);
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->acquired());
  Helper third(MUTEX_NAME);
  EXPECT_EQ(third.line(), "running");
}

TEST_F(SingleInstance, WithoutARuntimeFolderTheLockLivesInTheTemporaryFolder) {
  env.set("XDG_RUNTIME_DIR", "relative/run");
  env.set("TMPDIR", (tmp / "t").string());
  fs::create_directories(tmp / "t");
  EXPECT_EQ(lock_file_path("n"), tmp / "t" / ("n-" + std::to_string(::geteuid()) + ".lock"));
  auto outcome = acquire("n");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->acquired());
}

TEST_F(SingleInstance, ALockFileThatIsNotOursIsAFailure) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
  };
  const Case cases[] = {
      {"a symbolic link", [&](const fs::path& p) { fs::create_symlink(tmp / "target", p); }},
      {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
      {"a FIFO", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = lock_file_path(c.name);
    c.prepare(path);
    auto outcome = acquire(c.name);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind(), PlatformErrorKind::SingleInstance);
    EXPECT_THAT(outcome.error().display(), testing::StartsWith("单实例互斥量创建失败："));
  }
  EXPECT_FALSE(fs::exists(tmp / "target"));
}

TEST_F(SingleInstance, ALockFileOwnedByAnotherUserIsAFailure) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the file away";
  }
  fs::path path = lock_file_path(MUTEX_NAME);
  qn_test::write_file(path, "");
  ASSERT_EQ(::chown(path.c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
  ::chmod(path.c_str(), 0666);
  auto outcome = acquire(MUTEX_NAME);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind(), PlatformErrorKind::SingleInstance);
}

// A lock file left open to everyone by an older run is narrowed when the lock is taken.
TEST_F(SingleInstance, TheUsersOwnLockFileIsNarrowed) {
  const fs::path path = lock_file_path(MUTEX_NAME);
  qn_test::write_file(path, "");
  fs::permissions(path, fs::perms(0666));
  auto outcome = acquire(MUTEX_NAME);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->acquired());
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
}

TEST_F(SingleInstance, BadNamesAreRefused) {
  for (std::string_view name : {std::string_view("a\0b", 3), std::string_view("../x"),
                                std::string_view(""), std::string_view("..")}) {
    auto outcome = acquire(name);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().kind(), PlatformErrorKind::SingleInstance);
  }
  EXPECT_EQ(acquire(std::string_view("a\0b", 3)).error().display(),
            "单实例互斥量创建失败：wide string null error");
}

class HandOver : public PlatformTest {
protected:
  fs::path pending = pending_open_path();
};

TEST_F(HandOver, AnEmptyListTouchesNothing) {
  EXPECT_EQ(pending, tmp / "roaming/korvex/Quillnest/data/state/pending-open.json");
  ASSERT_TRUE(forward_paths(pending, {}).has_value());
  EXPECT_FALSE(fs::exists(tmp / "roaming"));
}

TEST_F(HandOver, TwoPathsRoundTripInOrderAndTheFileIsGone) {
  std::vector<fs::path> paths{"/docs/a.json", "/docs/b \"quoted\" \\ back.json5"};
  ASSERT_TRUE(forward_paths(pending, paths).has_value());
  EXPECT_EQ(qn_test::read_file(pending), R"(["/docs/a.json","/docs/b \"quoted\" \\ back.json5"])");
  // The lock file stays, like the instance lock's.
  EXPECT_THAT(qn_test::list_dir(pending.parent_path()),
              testing::ElementsAre("pending-open.json", "pending-open.json.lock"));
  LogCapture logs;
  EXPECT_EQ(take_pending_paths(pending), paths);
  EXPECT_THAT(qn_test::list_dir(pending.parent_path()),
              testing::ElementsAre("pending-open.json.lock"));
  EXPECT_TRUE(take_pending_paths(pending).empty());
  EXPECT_TRUE(logs.records().empty());
}

// File names are bytes: one that is not UTF-8 reaches the running window unchanged.
TEST_F(HandOver, NamesThatAreNotUtf8KeepTheirBytes) {
  std::vector<fs::path> paths{"/docs/caf\xE9.json", "/docs/\xFF%41.json", "/docs/数据.json"};
  ASSERT_TRUE(forward_paths(pending, paths).has_value());
  const std::string text = qn_test::read_file(pending);
  EXPECT_EQ(text, "[\"\\u0000/docs/caf%E9.json\",\"\\u0000/docs/%FF%2541.json\","
                  "\"/docs/数据.json\"]");
  EXPECT_EQ(take_pending_paths(pending), paths);
}

// The program's state is private: the folders it makes are 0700, the list and its lock 0600.
TEST_F(HandOver, TheFilesArePrivate) {
  const ::mode_t old_umask = ::umask(0);
  ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/a.json"}).has_value());
  ::umask(old_umask);
  for (const fs::path& f : {pending, fs::path(pending.string() + ".lock")}) {
    EXPECT_EQ(fs::status(f).permissions(), fs::perms(0600)) << f;
  }
  for (fs::path dir = pending.parent_path(); dir != tmp / "roaming"; dir = dir.parent_path()) {
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700)) << dir;
  }
}

TEST_F(HandOver, RelativePathsAreMadeAbsolute) {
  std::vector<fs::path> paths{"rel/a.json"};
  ASSERT_TRUE(forward_paths(pending, paths).has_value());
  EXPECT_EQ(take_pending_paths(pending), std::vector<fs::path>{fs::current_path() / "rel/a.json"});
}

// Two second starts in quick succession: the second adds to the list the first left waiting.
TEST_F(HandOver, ALaterListIsAddedToOneNotTakenYet) {
  ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/a.json"}).has_value());
  ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/b.json", "/c.json"}).has_value());
  EXPECT_EQ(take_pending_paths(pending), (std::vector<fs::path>{"/a.json", "/b.json", "/c.json"}));
  // A waiting file that is no list is replaced.
  qn_test::write_file(pending, "garbage");
  ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/d.json"}).has_value());
  EXPECT_EQ(take_pending_paths(pending), std::vector<fs::path>{"/d.json"});
}

// While a second start holds the list's lock, the running window does not take the list (it
// would race with the addition); it takes it at a later frame.
TEST_F(HandOver, TheListIsNotTakenWhileAWriterHoldsItsLock) {
  ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/a.json"}).has_value());
  const int held = ::open((pending.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_TRUE(take_pending_paths(pending).empty());
  EXPECT_TRUE(fs::exists(pending));
  ::close(held);
  EXPECT_EQ(take_pending_paths(pending), std::vector<fs::path>{"/a.json"});
}

// One hand-over carries at most MAX_HANDED_OVER_PATHS paths, and so does a waiting list however
// many starts add to it; a list written by anyone else is cut at the same number when taken.
TEST_F(HandOver, AtMostAThousandPaths) {
  std::vector<fs::path> many;
  for (int i = 0; i < 1200; ++i) {
    many.emplace_back("/p/" + std::to_string(i) + ".json");
  }
  ASSERT_TRUE(forward_paths(pending, many).has_value());
  ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/late.json"}).has_value());
  auto taken = take_pending_paths(pending);
  ASSERT_EQ(taken.size(), MAX_HANDED_OVER_PATHS);
  EXPECT_EQ(taken.back(), "/p/999.json");
  std::string text = "[";
  for (std::size_t i = 0; i < 1500; ++i) {
    text += i == 0 ? "\"/w.json\"" : ",\"/w.json\"";
  }
  qn_test::write_file(pending, text + "]");
  EXPECT_EQ(take_pending_paths(pending).size(), MAX_HANDED_OVER_PATHS);
}

// The state folder may have been open to others before the start narrowed it (a umask of 000, an
// older version). A list that is not the user's own file of one name (another user's file, a link
// even to a list of the user's, a second name of a file) is ignored and left as it is, and so is
// the list while another user's lock file stands beside it. A second start of the user's does not
// add to such a list: its own list replaces it.
TEST_F(HandOver, AListThatIsNotTheUsersOwnFileIsIgnoredAndLeftAsItIs) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to plant files of another user";
  }
  const fs::path state = pending.parent_path();
  const fs::path lock = pending.string() + ".lock";
  const std::string planted = R"(["/home/victim/.ssh/id_rsa"])";
  enum class Plant { TheirFile, LinkToOwnList, SecondName, TheirLockFile };
  for (Plant plant :
       {Plant::TheirFile, Plant::LinkToOwnList, Plant::SecondName, Plant::TheirLockFile}) {
    SCOPED_TRACE(static_cast<int>(plant));
    fs::remove_all(state);
    fs::create_directories(state);
    fs::permissions(state, fs::perms(0777));
    const fs::path elsewhere = tmp / "elsewhere.json";
    qn_test::write_file(elsewhere, planted);
    switch (plant) {
    case Plant::TheirFile:
      qn_test::write_file(pending, planted);
      ASSERT_EQ(::chown(pending.c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
      break;
    case Plant::LinkToOwnList:
      fs::create_symlink(elsewhere, pending);
      break;
    case Plant::SecondName:
      fs::create_hard_link(elsewhere, pending);
      break;
    case Plant::TheirLockFile:
      qn_test::write_file(pending, planted);
      qn_test::write_file(lock, "");
      ASSERT_EQ(::chown(lock.c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
      break;
    }
    EXPECT_TRUE(take_pending_paths(pending).empty());
    EXPECT_TRUE(take_pending_paths(pending).empty());
    EXPECT_EQ(qn_test::read_file(pending), planted);
    EXPECT_EQ(fs::is_symlink(pending), plant == Plant::LinkToOwnList);
    EXPECT_EQ(qn_test::read_file(elsewhere), planted);
    if (plant == Plant::TheirLockFile) {
      // Another user could hold that lock for ever: the second start fails instead of waiting.
      EXPECT_FALSE(forward_paths(pending, std::vector<fs::path>{"/docs/mine.json"}).has_value());
      continue;
    }
    ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/docs/mine.json"}).has_value());
    EXPECT_EQ(take_pending_paths(pending), std::vector<fs::path>{"/docs/mine.json"});
    EXPECT_EQ(qn_test::read_file(elsewhere), planted);
  }
}

TEST_F(HandOver, BadFilesAreRemovedAndIgnored) {
  struct Case {
    std::string text;
    const char* warning; // nullptr: no event
  };
  const Case cases[] = {
      {"[]", nullptr},
      {R"({"a":1})", "二次启动参数解析失败"},
      {"not json", "二次启动参数解析失败"},
      {R"(["/a.json", 1])", "二次启动参数解析失败"},
      {R"(["/a.json"] trailing)", "二次启动参数解析失败"},
      {"", "二次启动参数解析失败"},
      {"[\"/\xFF.json\"]", "二次启动参数读取失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qn_test::write_file(pending, c.text);
    LogCapture logs;
    EXPECT_TRUE(take_pending_paths(pending).empty());
    EXPECT_FALSE(fs::exists(pending));
    if (c.warning == nullptr) {
      EXPECT_TRUE(logs.records().empty());
    } else {
      ASSERT_EQ(logs.records().size(), 1u);
      EXPECT_EQ(logs.records()[0].level, spdlog::level::warn);
      EXPECT_EQ(logs.records()[0].target, "qn_platform::single_instance");
      EXPECT_THAT(logs.records()[0].text,
                  testing::StartsWith(std::string(c.warning) + " path=" + pending.string()));
    }
  }
}

// Every writer hands over absolute paths without NUL bytes. Anything else in the file is refused
// with a warning, item by item, and the rest of the list still opens: a "%00" would end the name
// the system opens before the ".json" that was checked.
TEST_F(HandOver, PathsThatAreNotAbsoluteOrHoldANulByteAreRefused) {
  struct Case {
    std::string item; // a JSON string literal as it stands in the file
    std::optional<fs::path> taken;
  };
  const Case cases[] = {
      {R"("/docs/a.json")", "/docs/a.json"},
      {R"("\u0000/docs/caf%E9.json")", "/docs/caf\xE9.json"},
      {R"("\u0000%2Fdocs%2Fb.json")", "/docs/b.json"},
      {R"("\u0000/home/u/.ssh/id_rsa%00.json")", std::nullopt},
      {R"("/home/u/.ssh/id_rsa\u0000.json")", std::nullopt},
      {R"("\u0000/docs/a.json%00")", std::nullopt},
      {R"("docs/a.json")", std::nullopt},
      {R"("\u0000docs%2Fa.json")", std::nullopt},
      {R"("./a.json")", std::nullopt},
      {R"("")", std::nullopt},
      {R"("\u0000")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    qn_test::write_file(pending, "[" + c.item + ",\"/docs/next.json\"]");
    LogCapture logs;
    std::vector<fs::path> want;
    if (c.taken) {
      want.push_back(*c.taken);
    }
    want.emplace_back("/docs/next.json");
    EXPECT_EQ(take_pending_paths(pending), want);
    EXPECT_EQ(logs.with_message("二次启动参数解析失败").size(), c.taken ? 0u : 1u);
  }
}

TEST_F(HandOver, AListThatCannotBeTakenAwayIsNotOpened) {
  ASSERT_TRUE(forward_paths(pending, std::vector<fs::path>{"/a.json"}).has_value());
  // The folder refuses the child any change: the file can be read but not removed.
  for (fs::path dir = pending.parent_path(); dir != tmp.path(); dir = dir.parent_path()) {
    fs::permissions(dir, fs::perms(0755));
  }
  fs::permissions(pending.parent_path(), fs::perms(0555));
  // The list and its lock are the child's own: only their removal fails.
  for (const fs::path& file : {pending, fs::path(pending.string() + ".lock")}) {
    ASSERT_EQ(::chown(file.c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
  }
  int status = qn_test::run_unprivileged([&] {
    LogCapture logs;
    for (int frame = 0; frame < 3; ++frame) {
      if (!take_pending_paths(pending).empty()) {
        return 1;
      }
    }
    return logs.with_message("二次启动参数清理失败").size() == 3 ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::exists(pending));
}

TEST_F(HandOver, AWriteFailureGivesIoAndLeavesNoTemporaryFile) {
  qn_test::write_file(tmp / "blocker", "");
  auto blocked = forward_paths(tmp / "blocker/pending-open.json", std::vector<fs::path>{"/a"});
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind(), PlatformErrorKind::Io);
  fs::create_directories(pending);
  auto over_folder = forward_paths(pending, std::vector<fs::path>{"/a"});
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_THAT(qn_test::list_dir(pending.parent_path()),
              testing::ElementsAre("pending-open.json", "pending-open.json.lock"));
}

} // namespace
