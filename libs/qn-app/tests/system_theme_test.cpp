// The desktop's light or dark preference: the colour-scheme lines and the gsettings reader
// and monitor, against stand-in programs.

#include "log_capture.hpp"
#include "theme/system_theme.hpp"
#include "user_env.hpp"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qn_app::theme::SystemTheme;
namespace theme = qn_app::theme;

TEST(SystemTheme, ColorSchemeLines) {
  const std::pair<std::string, std::optional<SystemTheme>> cases[] = {
      {"'prefer-dark'", SystemTheme::Dark},
      {"color-scheme: 'prefer-dark'", SystemTheme::Dark},
      {"'prefer-light'", SystemTheme::Light},
      {"color-scheme: 'default'\r", SystemTheme::Light},
      {"prefer-dark", std::nullopt},
      {"'PREFER-DARK'", std::nullopt},
      {"''", std::nullopt},
      {"'", std::nullopt},
      {"'prefer-dark' and more", std::nullopt},
      {"No such schema “org.gnome.desktop.interface”", std::nullopt},
      {std::string("\0\xFF'prefer-dark", 13), std::nullopt},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(theme::parse_color_scheme(line), want);
  }
}

class GsettingsTest : public ::testing::Test {
protected:
  // A stand-in for gsettings: `get` runs get_body, `monitor` runs monitor_body.
  fs::path script(const std::string& get_body, const std::string& monitor_body) {
    const fs::path path = env.root() / "gsettings";
    std::ofstream(path) << "#!/bin/sh\nif [ \"$1\" = get ]; then\n"
                        << get_body << "\nelse\n"
                        << monitor_body << "\nfi\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  template <class Pred> bool eventually(Pred pred) {
    for (int i = 0; i < 500 && !pred(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return pred();
  }
  UserEnv env;
  std::atomic<int> wakes{0};
};

TEST_F(GsettingsTest, ReadsTheSettingThenFollowsItsChanges) {
  const fs::path program = script("echo \"'prefer-dark'\"",
                                  "sleep 0.2; echo \"color-scheme: 'default'\"; exec sleep 600");
  theme::GsettingsThemeSource source([&] { ++wakes; }, program.string());
  EXPECT_TRUE(eventually([&] { return wakes >= 2; }));
  EXPECT_EQ(source.current(), SystemTheme::Light);
  EXPECT_EQ(wakes, 2);
  // Ends with its monitor still running.
}

// Whether a process is still running (a zombie waiting for its new parent counts as ended).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return false;
  }
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST_F(GsettingsTest, TheMonitorDiesWithAProgramThatIsKilled) {
  const fs::path pid_file = env.root() / "monitor.pid";
  // The monitor lets go of every descriptor it was given, so that only its death-signal can
  // end it with the test process.
  const fs::path program = script(
      "echo \"'default'\"", "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; echo $$ > '" +
                                pid_file.string() + ".part'; mv '" + pid_file.string() +
                                ".part' '" + pid_file.string() + "'; exec sleep 600");
  // The death test runs this body again in a new process with a folder of its own: the
  // variable, set only here, leads it to ours.
  if (std::getenv("QN_TEST_GSETTINGS") == nullptr) {
    env.set("QN_TEST_GSETTINGS", program.string());
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string fake = std::getenv("QN_TEST_GSETTINGS");
        fs::remove_all(env.root()); // the new process's own: its fixture never ends
        theme::GsettingsThemeSource source([] {}, fake);
        const fs::path started = fake.substr(0, fake.rfind('/')) + "/monitor.pid";
        for (int i = 0; i < 500 && !fs::exists(started); ++i) {
          std::this_thread::sleep_for(10ms);
        }
        std::raise(SIGKILL);
      },
      testing::KilledBySignal(SIGKILL), "");
  ASSERT_TRUE(fs::exists(pid_file));
  pid_t monitor = 0;
  std::ifstream(pid_file) >> monitor;
  ASSERT_GT(monitor, 0);
  EXPECT_TRUE(eventually([&] { return !running(monitor); }));
  ::kill(monitor, SIGKILL); // a survivor is ended here all the same
}

TEST_F(GsettingsTest, GarbageHangsAndAMissingProgramLeaveItUnknown) {
  LogCapture log;
  {
    const fs::path program =
        script("head -c 5000 /dev/urandom; echo; echo nonsense", "yes garbage | head -n 100000");
    theme::GsettingsThemeSource source([&] { ++wakes; }, program.string());
    EXPECT_TRUE(eventually([&] {
      const auto lines = log.lines();
      return std::any_of(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.starts_with("warning qn_app:"); });
    }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(source.current(), SystemTheme::Unknown);
  }
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("warning qn_app:"); }),
            1);
  {
    // Never answers: the window is not held up, and ending stops it.
    const fs::path program = script("exec sleep 600", "exec sleep 600");
    theme::GsettingsThemeSource source([&] { ++wakes; }, program.string());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.current(), SystemTheme::Unknown);
  }
  {
    theme::GsettingsThemeSource source([&] { ++wakes; },
                                       (env.root() / "no-such-gsettings").string());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.current(), SystemTheme::Unknown);
  }
  EXPECT_EQ(wakes, 0);
}

} // namespace
