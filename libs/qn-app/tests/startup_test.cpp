// Start-up: the command line, the data purge, the hand-over to a running instance, the
// window options and the log filter.

#include "app/app.hpp"
#include "app/startup.hpp"
#include "app_fixture.hpp"
#include "qn_app/app.hpp"
#include "runtime/harness.hpp"
#include "runtime/log.hpp"
#include "user_env.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qn_platform/folders.hpp>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace si = qn_platform::single_instance;
using qn_app::log::LogFilter;
using spdlog::level::level_enum;
using testing::HasSubstr;

void touch(const fs::path& path, const std::string& text = "{}") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// ---- the command line ------------------------------------------------------------------------

TEST(HasJsonExtension, TheTextAfterTheLastFullStopOfTheName) {
  const std::pair<const char*, bool> cases[] = {
      {"a.json", true},
      {"a.JSON", true},
      {"b.Json5", true},
      {"c.jsonc", true},
      {"dir/x.JsOnC", true},
      {"a.b.json", true},
      {".json", false},
      {"dir/.json5", false},
      {"a.json.txt", false},
      {"a.jsonl", false},
      {"json", false},
      {"a.", false},
      {"a.json/b", false},
      {"a.js\xff"
       "on",
       false},
      {"\xff\xfe.json", true},
      {"a.j\xc5\xbfon", false},
  };
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(qn_app::has_json_extension(name), want) << name;
  }
}

class FileArguments : public ::testing::Test {
protected:
  void SetUp() override {
    dir = env.root() / "args";
    fs::create_directories(dir / "c.json");
    touch(dir / "a.JSON");
    touch(dir / "b.Json5");
    touch(dir / "notes.txt");
    touch(dir / ".json");
    touch(dir / "\xff.json");
    fs::create_directory_symlink(dir / "c.json", dir / "link-to-folder.json");
    fs::create_symlink(dir / "missing.json", dir / "dangling.json");
    fs::create_symlink(dir / "a.JSON", dir / "link-to-file.json");
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  }
  UserEnv env;
  fs::path dir;
};

TEST_F(FileArguments, OnlyExistingFilesWithAJsonExtensionInOrder) {
  const std::vector<std::string> args = {
      (dir / "a.JSON").string(),
      "--verbose",
      (dir / "notes.txt").string(),
      (dir / "c.json").string(),
      (dir / "b.Json5").string(),
      (dir / ".json").string(),
      (dir / "link-to-folder.json").string(),
      (dir / "dangling.json").string(),
      (dir / "pipe.json").string(),
      (dir / "missing.json").string(),
      "",
      (dir / "\xff.json").string(),
      (dir / "link-to-file.json").string(),
  };
  const std::vector<fs::path> want = {dir / "a.JSON", dir / "b.Json5", dir / "\xff.json",
                                      dir / "link-to-file.json"};
  EXPECT_EQ(qn_app::file_arguments(args), want);
}

TEST_F(FileArguments, RelativePathsAreMadeAbsolute) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const std::vector<std::string> args = {"a.JSON", "./b.Json5"};
  const auto kept = qn_app::file_arguments(args);
  fs::current_path(before);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], dir / "a.JSON");
  EXPECT_TRUE(kept[1].is_absolute());
  EXPECT_TRUE(fs::equivalent(kept[1], dir / "b.Json5"));
}

// Paths from a second start are written by another process: the command line's rules hold for
// them (a JSON extension, an existing regular file), and at most a thousand are taken.
TEST_F(FileArguments, HandedOverPathsFollowTheCommandLineRules) {
  const std::vector<fs::path> handed = {
      dir / "a.JSON",       "/proc/self/environ",        dir / "notes.txt",
      dir / "c.json",       dir / "link-to-folder.json", dir / "pipe.json",
      dir / "missing.json", dir / "\xff.json",
  };
  EXPECT_EQ(qn_app::openable_paths(handed),
            (std::vector<fs::path>{dir / "a.JSON", dir / "\xff.json"}));
  const std::vector<fs::path> many(1500, dir / "a.JSON");
  EXPECT_EQ(qn_app::openable_paths(many).size(), si::MAX_HANDED_OVER_PATHS);
}

// In the running window: only the openable paths of a hand-over open, a name that is not UTF-8
// with its exact bytes, and the recent files keep those bytes too.
class HandOverInTheApp : public AppFixture {};

TEST_F(HandOverInTheApp, OnlyOpenableFilesOpenWithTheirExactNames) {
  const fs::path odd = files() / "caf\xE9.json";
  write(odd, "[1]");
  write(files() / "notes.txt", "x");
  fs::create_directories(files() / "folder.json");
  const std::vector<fs::path> handed = {odd, "/proc/self/environ", files() / "notes.txt",
                                        files() / "folder.json"};
  ASSERT_TRUE(si::forward_paths(si::pending_open_path(), handed));
  frame();
  ASSERT_EQ(tab_count(), 1u);
  EXPECT_EQ(tab(0).path, odd);
  EXPECT_EQ(tab(0).input.view(), "[1]");
  EXPECT_THAT(qn_platform::config::load_settings().recent_files,
              testing::ElementsAre(odd.native()));
}

// ---- the window --------------------------------------------------------------------------------

TEST(WindowOptions, FromTheSavedState) {
  qn_platform::config::WindowState state;
  state.width = 500.4f;
  state.height = 300.6f;
  state.x = 40.0f;
  auto options = qn_app::window_options(state, std::nullopt);
  EXPECT_EQ(options.title, "Quillnest");
  // x without y: the window system places the window.
  EXPECT_FALSE(options.outer_position);
  EXPECT_EQ(options.inner_size, (std::pair{500, 301}));
  EXPECT_EQ(options.min_inner_size, (std::pair{900, 600}));
  EXPECT_EQ(qn_app::runner::clamp_inner_size(options.inner_size, options.min_inner_size),
            (std::pair{900, 600}));
  EXPECT_FALSE(options.maximized);
  EXPECT_FALSE(options.icon);

  state.y = -12.0f;
  state.maximized = true;
  options = qn_app::window_options(state, qn_app::runner::WindowIcon{1, 1, {1, 2, 3, 4}});
  EXPECT_EQ(options.outer_position, (std::pair{40, -12}));
  EXPECT_TRUE(options.maximized);
  EXPECT_TRUE(options.icon);
}

TEST(FitToMonitors, PositionsOffEveryMonitorAreDroppedAndSizesReducedToTheLargest) {
  using qn_app::runner::ScreenArea;
  const ScreenArea left{0, 0, 1920, 1040};
  const ScreenArea right{1920, 0, 1280, 1000};
  struct Case {
    std::optional<std::pair<int, int>> position;
    std::pair<int, int> size;
    std::vector<ScreenArea> monitors;
    std::optional<std::pair<int, int>> want_position;
    std::pair<int, int> want_size;
  };
  const Case cases[] = {
      {{{100, 100}}, {1200, 800}, {left}, {{100, 100}}, {1200, 800}},
      // The title bar still reaches onto the second monitor.
      {{{3100, 990}}, {1200, 800}, {left, right}, {{3100, 990}}, {1200, 800}},
      {{{5000, 100}}, {1200, 800}, {left, right}, std::nullopt, {1200, 800}},
      // Only the body would be visible: the title bar is above every monitor.
      {{{100, -500}}, {1200, 800}, {left}, std::nullopt, {1200, 800}},
      {{{-1300, 10}}, {1200, 800}, {left}, std::nullopt, {1200, 800}},
      {std::nullopt, {5000, 3000}, {left, right}, std::nullopt, {1920, 1040}},
      // Never below the minimum, even on a small monitor.
      {std::nullopt, {1000, 700}, {{0, 0, 800, 500}}, std::nullopt, {900, 600}},
      // No monitor known: nothing changes.
      {{{9000, 9000}}, {5000, 3000}, {}, {{9000, 9000}}, {5000, 3000}},
  };
  for (const Case& c : cases) {
    qn_app::runner::WindowOptions o;
    o.outer_position = c.position;
    o.inner_size = c.size;
    qn_app::runner::fit_to_monitors(o, c.monitors);
    EXPECT_EQ(o.outer_position, c.want_position);
    EXPECT_EQ(o.inner_size, c.want_size);
  }
}

// ---- the log filter ------------------------------------------------------------------------

TEST(LogFilter, DirectivesFromTheEnvironmentElseInfo) {
  using L = level_enum;
  struct Case {
    const char* value;
    const char* target;
    L level;
    bool enabled;
  };
  const Case cases[] = {
      {nullptr, "qn_app", L::info, true},
      {nullptr, "qn_app", L::debug, false},
      {"", "qn_app", L::info, true},
      {"", "qn_app", L::debug, false},
      {"debug", "qn_platform::config", L::debug, true},
      {"DEBUG", "qn_app", L::trace, false},
      {"qn_app=debug", "qn_app::jobs", L::debug, true},
      {"qn_app=debug", "qn_platform", L::err, false},
      {"qn_app", "qn_app::theme::fonts", L::trace, true},
      {"warn,qn_platform::config=trace", "qn_platform::config", L::debug, true},
      {"warn,qn_platform::config=trace", "qn_platform::history", L::info, false},
      {"warn,qn_platform::config=trace", "qn_app", L::warn, true},
      {"qn_app=error,qn_app::jobs=debug", "qn_app::jobs", L::debug, true},
      {"qn_app=error,qn_app::jobs=debug", "qn_app::app", L::warn, false},
      {"info,qn_app=off", "qn_app::app", L::err, false},
      {" info , qn_app = debug ", "qn_app", L::debug, true},
      // One directive that does not parse: info for everything.
      {"qn_app=loud", "qn_app", L::debug, false},
      {"qn_app=loud", "qn_app", L::info, true},
      {"debug,qn app=trace", "qn_platform", L::debug, false},
      {"debug,[span]=trace", "qn_platform", L::info, true},
      {"=debug", "qn_app", L::debug, false},
      {"debug\xff", "qn_app", L::debug, false},
      {",", "qn_app", L::info, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogFilter::from_env_value(c.value).enabled(c.target, c.level), c.enabled)
        << (c.value ? c.value : "(absent)") << " / " << c.target << " / " << c.level;
  }
}

// Restores the process-wide logger after a test installed its own.
struct DefaultLoggerGuard {
  std::shared_ptr<spdlog::logger> saved = spdlog::default_logger();
  ~DefaultLoggerGuard() { spdlog::set_default_logger(saved); }
};

TEST(LogFilter, TheInstalledLoggerWritesWhatPassesToStandardOutput) {
  DefaultLoggerGuard restore;
  qn_app::log::install_stdout_logger(*LogFilter::parse("qn_app::app=debug"));
  testing::internal::CaptureStdout();
  qn_app::log::event(level_enum::debug, "qn_app::app", "shown", {{"key", "v"}});
  qn_app::log::event(level_enum::err, "qn_app::jobs", "hidden");
  spdlog::default_logger()->flush();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("[qn_app::app] [debug] shown key=v\n"));
  EXPECT_THAT(out, testing::Not(HasSubstr("hidden")));
}

// Every line is written out when it is logged: a redirected standard output is fully buffered,
// and a killed program would lose what waits in the buffer.
TEST(LogFilter, EveryLineIsWrittenOutWhenItIsLogged) {
  UserEnv env;
  const fs::path file = env.root() / "log.txt";
  std::FILE* out = std::fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::setvbuf(out, nullptr, _IOFBF, 1 << 16), 0);
  auto logger =
      std::make_shared<spdlog::logger>("", qn_app::log::make_line_sink(LogFilter::info(), out));
  DefaultLoggerGuard restore;
  spdlog::set_default_logger(logger);
  auto written = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  qn_app::log::event(level_enum::info, "qn_app", "first");
  EXPECT_THAT(written(), testing::EndsWith("first\n"));
  qn_app::log::event(level_enum::warn, "qn_app::jobs", "second", {{"k", "v"}});
  EXPECT_THAT(written(), testing::EndsWith("second k=v\n"));
  spdlog::set_default_logger(restore.saved);
  std::fclose(out);
}

// ---- run -----------------------------------------------------------------------------------

// Runs the program's start-up with the arguments after the program name.
int run_with(std::vector<std::string> args, std::string* out = nullptr) {
  DefaultLoggerGuard restore;
  args.insert(args.begin(), "quillnest");
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  const int status = qn_app::run(static_cast<int>(args.size()), argv.data());
  spdlog::default_logger()->flush();
  const std::string printed = testing::internal::GetCapturedStdout();
  if (out != nullptr) {
    *out = printed;
  }
  return status;
}

TEST(Run, PurgeDataDeletesTheFoldersAndEndsWithoutAWindowOrReadingFiles) {
  UserEnv env;
  env.set("DISPLAY", std::nullopt);
  const qn_platform::ProjectFolders folders = qn_platform::project_folders();
  for (const fs::path& p : {folders.data, folders.config, folders.cache}) {
    touch(p / "x");
  }
  touch(*qn_platform::gui_state_dir("Quillnest") / "imgui.ini");
  touch(env.root() / "a.json");
  std::string out;
  EXPECT_EQ(run_with({(env.root() / "a.json").string(), "--purge-data"}, &out), 0);
  EXPECT_THAT(out, HasSubstr("用户数据已彻底清理"));
  for (const fs::path& p : {folders.data, folders.config, folders.cache}) {
    EXPECT_FALSE(fs::exists(p)) << p;
  }
  EXPECT_FALSE(fs::exists(*qn_platform::gui_state_dir("Quillnest")));
  EXPECT_TRUE(fs::exists(env.root() / "a.json"));
}

TEST(Run, ASecondStartHandsItsFilesOverAndEndsAtOnce) {
  UserEnv env;
  env.set("DISPLAY", std::nullopt); // a window would fail: the second start opens none
  auto first = si::acquire(si::MUTEX_NAME);
  ASSERT_TRUE(first && first->acquired());
  touch(env.root() / "a.json");
  touch(env.root() / "b.json5");
  const fs::path pending = si::pending_open_path();

  EXPECT_EQ(run_with({}), 0);
  EXPECT_FALSE(fs::exists(pending));

  EXPECT_EQ(
      run_with({(env.root() / "a.json").string(), "notes.txt", (env.root() / "b.json5").string()}),
      0);
  const std::vector<fs::path> handed = si::take_pending_paths(pending);
  EXPECT_EQ(handed, (std::vector<fs::path>{env.root() / "a.json", env.root() / "b.json5"}));
}

// Two second starts in quick succession: the running window gets the files of both.
TEST(Run, TwoSecondStartsBothHandTheirFilesOver) {
  UserEnv env;
  env.set("DISPLAY", std::nullopt);
  auto first = si::acquire(si::MUTEX_NAME);
  ASSERT_TRUE(first && first->acquired());
  touch(env.root() / "a.json");
  touch(env.root() / "caf\xE9.json");
  EXPECT_EQ(run_with({(env.root() / "a.json").string()}), 0);
  EXPECT_EQ(run_with({(env.root() / "caf\xE9.json").string()}), 0);
  EXPECT_EQ(si::take_pending_paths(si::pending_open_path()),
            (std::vector<fs::path>{env.root() / "a.json", env.root() / "caf\xE9.json"}));
}

// Without a per-user folder, the state folder is the user's own under the temporary folder; when
// another user made it first, the start says so and keeps nothing there.
TEST(Run, AnUntrustedFallbackFolderIsLoggedAndKeepsNoState) {
  UserEnv env;
  env.set("DISPLAY", std::nullopt);
  env.set("WAYLAND_DISPLAY", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  env.set("TMPDIR", (env.root() / "t").string());
  fs::create_directories(env.root() / "t");
  const fs::path shared = qn_platform::fallback_dir();
  ASSERT_EQ(shared.parent_path(), env.root() / "t");
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(0777));
  std::string out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_with({}, &out), 1); // went on to the window, which has no display
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(
      out, HasSubstr("用户数据目录不可信，本次运行不保存状态 path=" + (shared / "data").string()));
  EXPECT_THAT(out, HasSubstr("mode 777, not 700"));
  EXPECT_TRUE(fs::is_empty(shared));
}

TEST(Run, AnUnwritableHandOverIsLoggedAndStillEndsWithSuccess) {
  UserEnv env;
  env.set("DISPLAY", std::nullopt);
  auto first = si::acquire(si::MUTEX_NAME);
  ASSERT_TRUE(first && first->acquired());
  touch(env.root() / "a.json");
  // The state folder is a file.
  touch(si::pending_open_path().parent_path(), "x");
  std::string out;
  EXPECT_EQ(run_with({(env.root() / "a.json").string()}, &out), 0);
  EXPECT_THAT(out, HasSubstr("二次启动参数转发失败 error="));
}

// Whether the descriptor is open on /dev/null.
bool on_dev_null(int fd) {
  struct stat null_device {};
  struct stat info {};
  return ::stat("/dev/null", &null_device) == 0 && ::fstat(fd, &info) == 0 &&
         S_ISCHR(info.st_mode) && info.st_rdev == null_device.st_rdev;
}

// Started with standard descriptors closed, as some launchers start programs: those are opened
// on /dev/null before anything else, so that no file the program opens (a folder of the purge,
// the lock, the X connection) takes their place and the log lands in none of them. Those that
// were open stay as they were.
TEST(RunDeathTest, ClosedStandardStreamsAreOpenedOnDevNullFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  UserEnv env;
  env.set("DISPLAY", std::nullopt);
  auto started_with_closed = [](std::vector<int> closed) {
    std::array<struct stat, 3> before{};
    for (int fd = 0; fd < 3; ++fd) {
      ::fstat(fd, &before[static_cast<std::size_t>(fd)]);
    }
    for (const int fd : closed) {
      ::close(fd);
    }
    std::string name = "quillnest", purge = "--purge-data";
    char* argv[] = {name.data(), purge.data(), nullptr};
    bool ok = qn_app::run(2, argv) == 0;
    for (int fd = 0; fd < 3; ++fd) {
      struct stat now {};
      const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      const auto& old = before[static_cast<std::size_t>(fd)];
      ok = ok && (was_closed ? on_dev_null(fd)
                             : ::fstat(fd, &now) == 0 && now.st_ino == old.st_ino &&
                                   now.st_dev == old.st_dev);
    }
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(started_with_closed({0, 1, 2}), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(started_with_closed({1}), testing::ExitedWithCode(0), "");
}

TEST(Run, WithoutADisplayTheErrorLineAndStatusOne) {
  UserEnv env;
  env.set("DISPLAY", std::nullopt);
  env.set("WAYLAND_DISPLAY", std::nullopt);
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_with({}), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, testing::StartsWith("Error: NoDisplay(\""));
  EXPECT_THAT(err, testing::EndsWith("\")\n"));
}

TEST(Run, WithoutALockTheStartGoesOnAsAFurtherInstance) {
  UserEnv env;
  env.set("DISPLAY", std::nullopt);
  env.set("WAYLAND_DISPLAY", std::nullopt);
  // The runtime folder is a file: no lock can be made there.
  fs::remove_all(env.root() / "runtime");
  touch(env.root() / "runtime", "x");
  std::string out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_with({}, &out), 1); // went on to the window, which has no display
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr("单实例锁创建失败，按多实例模式继续启动 error="));
}

TEST(AppCreator, TheApplicationHoldsTheLockUntilItIsDropped) {
  UserEnv env;
  auto lock = si::acquire(si::MUTEX_NAME);
  ASSERT_TRUE(lock && lock->acquired());
  qn_app::harness::Harness h;
  qn_platform::FakeClipboard clipboard;
  std::unique_ptr<qn_app::runner::Application> app;
  const std::vector<fs::path> none;
  h.frame([&](qn_app::gui::Gui& g) {
    app = qn_app::app_creator(g, clipboard, std::move(lock->guard), none);
  });
  ASSERT_TRUE(app);
  EXPECT_TRUE(static_cast<qn_app::App&>(*app).instance_guard.has_value());
  EXPECT_FALSE(si::acquire(si::MUTEX_NAME)->acquired());
  app.reset();
  EXPECT_TRUE(si::acquire(si::MUTEX_NAME)->acquired());
}

} // namespace
