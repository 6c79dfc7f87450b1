/*
 * Follows GNOME's colour-scheme setting through gsettings on a thread of its own. The constructor
 * makes a stop pipe and starts the thread. The thread first runs `get` with a five-second
 * deadline, then, unless it was stopped, runs `monitor` without one. follow splits the child's
 * output into lines for take_line, which parses each line, stores the theme in an atomic and calls
 * wake when the theme changes. The destructor writes to the stop pipe, which makes follow's poll
 * return Stopped, and then joins the thread; each child is killed and reaped by end_child.
 */
#include "theme/system_theme.hpp"

#include "runtime/log.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <qn_platform/child_process.hpp>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qn_app::theme {

namespace {

constexpr std::string_view TARGET = "qn_app";
constexpr std::string_view SCHEMA = "org.gnome.desktop.interface";
constexpr std::string_view KEY = "color-scheme";
// A line longer than this is no answer of gsettings; it is dropped unread.
constexpr std::size_t MAX_LINE = 1024;
// How long the first reading may take before the program is given up on.
constexpr std::chrono::seconds GET_TIMEOUT{5};

using qn_platform::ChildProcess;

// Starts `program command SCHEMA KEY` with its output on a pipe.
std::optional<ChildProcess> spawn(const std::string& program, std::string_view command) {
  const std::string args[] = {program, std::string(command), std::string(SCHEMA), std::string(KEY)};
  return qn_platform::spawn_with_output(args);
}

void end_child(ChildProcess& child) {
  ::close(child.out);
  ::kill(child.pid, SIGKILL);
  // Retrying on EINTR makes sure the killed child is reaped.
  while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

std::optional<SystemTheme> parse_color_scheme(std::string_view line) {
  const auto close = line.rfind('\'');
  // Checking close == 0 keeps close - 1 from wrapping around below.
  if (close == std::string_view::npos || close == 0) {
    return std::nullopt;
  }
  // For "color-scheme: 'default'", close is the last quote and open is the one before it, so the
  // value is "default".
  const auto open = line.rfind('\'', close - 1);
  if (open == std::string_view::npos) {
    return std::nullopt;
  }
  // Only blanks may follow the value.
  if (line.find_first_not_of(" \t\r\n", close + 1) != std::string_view::npos) {
    // Trailing blanks such as "\r\n" are allowed; "'prefer-dark' x" is rejected.
    return std::nullopt;
  }
  const std::string_view value = line.substr(open + 1, close - open - 1);
  if (value == "prefer-dark") {
    return SystemTheme::Dark;
  }
  if (value == "prefer-light" || value == "default") {
    return SystemTheme::Light;
  }
  return std::nullopt;
}

GsettingsThemeSource::GsettingsThemeSource(std::function<void()> wake, std::string program)
    : wake_(std::move(wake)), program_(std::move(program)) {
  int fds[2];
  // O_CLOEXEC keeps the stop pipe out of the spawned gsettings processes.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return; // no way to stop a reader: none is started, the answer stays unknown
  }
  stop_read_ = fds[0];
  stop_write_ = fds[1];
  // The thread starts only after both pipe ends are stored, because run polls stop_read_.
  thread_ = std::thread([this] { run(); });
}

GsettingsThemeSource::~GsettingsThemeSource() {
  if (thread_.joinable()) {
    const char byte = 1;
    // The byte makes stop_read_ readable, which wakes the poll in follow.
    while (::write(stop_write_, &byte, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  // The pipe is closed only after the join, so the thread never polls a closed descriptor.
  if (stop_read_ >= 0) {
    ::close(stop_read_);
    ::close(stop_write_);
  }
}

void GsettingsThemeSource::run() {
  // A `get` that times out, fails to start or exits still counts as Ended, so the monitor is still
  // started.
  if (follow("get", true) == Outcome::Stopped) {
    return;
  }
  follow("monitor", false);
}

GsettingsThemeSource::Outcome GsettingsThemeSource::follow(std::string_view command, bool once) {
  std::optional<ChildProcess> child = spawn(program_, command);
  if (!child) {
    log::event(spdlog::level::debug, TARGET, "无法启动 gsettings，主题按浅色处理");
    return Outcome::Ended;
  }
  const auto deadline = std::chrono::steady_clock::now() + GET_TIMEOUT;
  std::string line;
  bool dropping = false; // inside a line that grew too long
  std::vector<char> buffer(4096);
  Outcome outcome = Outcome::Ended;
  for (;;) {
    // -1 makes poll wait with no limit; only the first reading has a deadline.
    int timeout_ms = -1;
    if (once) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        break;
      }
      timeout_ms = static_cast<int>(left.count());
    }
    pollfd fds[2] = {{child->out, POLLIN, 0}, {stop_read_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // The stop pipe is checked before the child's output, so a stop request wins even when output
    // is waiting.
    if (ready < 0 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      outcome = Outcome::Stopped;
      break;
    }
    if (ready == 0) {
      continue; // the deadline is checked above
    }
    const ssize_t n = ::read(child->out, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // n == 0 means end of file: the child closed its output.
    if (n <= 0) {
      break; // the program ended
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (c == '\n') {
        if (!dropping) {
          take_line(line);
        }
        line.clear();
        dropping = false;
      } else if (!dropping) {
        line.push_back(c);
        if (line.size() > MAX_LINE) {
          // After an over-long line is taken, the rest of it up to the next newline is skipped.
          take_line(line); // counted as output it does not understand
          line.clear();
          dropping = true;
        }
      }
    }
  }
  // An unterminated last line is parsed only when the program ended, not when the reader was
  // stopped.
  if (outcome == Outcome::Ended && !line.empty() && !dropping) {
    take_line(line);
  }
  // The child is killed and reaped on every path, including when it already exited by itself.
  end_child(*child);
  return outcome;
}

void GsettingsThemeSource::take_line(std::string_view line) {
  // Blank lines are ignored and never trigger the warning.
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
    return;
  }
  const std::optional<SystemTheme> theme = parse_color_scheme(line);
  if (!theme) {
    if (!warned_) {
      warned_ = true;
      log::event(spdlog::level::warn, TARGET, "无法识别系统主题设置，按浅色处理");
    }
    return;
  }
  // exchange returns the previous value, so a repeated answer (Dark, then Dark again) calls wake
  // only once.
  if (current_.exchange(*theme, std::memory_order_relaxed) != *theme && wake_) {
    wake_();
  }
}

} // namespace qn_app::theme
