#include "runtime/signals.hpp"

#include "runtime/log.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace qn_app::signals {

namespace {

constexpr std::string_view TARGET = "qn_app";
// What the pipe carries: a signal arrived, or the watcher is to end.
constexpr char SIGNALLED = 1;
constexpr char QUIT = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// A signal handler can reach nothing else: the one place this program keeps state outside its
// objects besides the logger. Both are lock-free atomics, safe to touch inside a handler.
std::atomic<int> handler_pipe{-1};
std::atomic<bool> stop_requested{false};

extern "C" void on_stop_signal(int) {
  const int saved_errno = errno;
  stop_requested.store(true);
  if (const int fd = handler_pipe.load(); fd >= 0) {
    const char byte = SIGNALLED;
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1); // a full pipe already wakes
  }
  errno = saved_errno;
}

} // namespace

StopSignals::StopSignals(std::function<void()> wake) : wake_(std::move(wake)) {
  int fds[2];
  int stopped[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    log::event(spdlog::level::warn, TARGET, "无法安装结束信号处理");
    return; // the signals keep their default action
  }
  if (::pipe2(stopped, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    log::event(spdlog::level::warn, TARGET, "无法安装结束信号处理");
    return;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  stopped_read_fd_ = stopped[0];
  stopped_write_fd_ = stopped[1];
  // The handler must never block on a full pipe.
  ::fcntl(write_fd_, F_SETFL, ::fcntl(write_fd_, F_GETFL) | O_NONBLOCK);
  stop_requested.store(false);
  handler_pipe.store(write_fd_);
  watcher_ = std::thread([this] { watch(); });

  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Calls in progress elsewhere go on; the handler serves once, so a second signal of the kind
  // takes the default action and ends a shut-down that hangs.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
    ::sigaction(STOP_SIGNALS[i], &action, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  if (read_fd_ < 0) {
    return;
  }
  for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
    ::sigaction(STOP_SIGNALS[i], &previous_[i], nullptr);
  }
  handler_pipe.store(-1);
  // The quit byte must arrive even behind a full pipe of signal bytes.
  const char byte = QUIT;
  ::fcntl(write_fd_, F_SETFL, ::fcntl(write_fd_, F_GETFL) & ~O_NONBLOCK);
  while (::write(write_fd_, &byte, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
  ::close(read_fd_);
  ::close(write_fd_);
  ::close(stopped_read_fd_);
  ::close(stopped_write_fd_);
}

bool StopSignals::requested() const noexcept {
  return stop_requested.load();
}

void StopSignals::watch() {
  bool stop_marked = false;
  for (;;) {
    char byte = QUIT;
    const ssize_t n = ::read(read_fd_, &byte, 1);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0 || byte == QUIT) {
      return;
    }
    if (!stop_marked) {
      // One byte, never read: the descriptor stays readable for every later look.
      const char mark = SIGNALLED;
      while (::write(stopped_write_fd_, &mark, 1) < 0 && errno == EINTR) {
      }
      stop_marked = true;
    }
    if (wake_) {
      wake_();
    }
  }
}

} // namespace qn_app::signals
