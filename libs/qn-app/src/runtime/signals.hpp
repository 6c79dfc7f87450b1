#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the way closing the window does: the window state
// is saved, the queued history records are written and the log is flushed. The handler only
// notes the signal and writes one byte to a pipe; a small watcher thread reads it and wakes the
// window's event wait, and the frame loop, seeing the note, leaves as if the window had closed.
// A second signal of the same kind, while that ending is under way, ends the process at once.
// A dialog that holds the window thread watches `stop_fd` and closes when a signal arrives.

#include <array>
#include <csignal>
#include <functional>
#include <thread>

namespace qn_app::signals {

// The three signals that ask the program to end.
inline constexpr std::array<int, 3> STOP_SIGNALS = {SIGTERM, SIGINT, SIGHUP};

class StopSignals {
public:
  // Installs the handlers; `wake` runs on the watcher thread after each signal. One instance at
  // a time: the handler's pipe is process-wide.
  explicit StopSignals(std::function<void()> wake);
  // Puts the previous handlers back and ends the watcher.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether one of the signals arrived since the handlers were installed.
  bool requested() const noexcept;
  // Readable from the first signal on (never read, so it stays readable); -1 when the handlers
  // could not be installed.
  int stop_fd() const noexcept { return stopped_read_fd_; }

private:
  void watch();

  std::function<void()> wake_;
  std::array<struct sigaction, STOP_SIGNALS.size()> previous_{};
  int read_fd_ = -1;
  int write_fd_ = -1;
  int stopped_read_fd_ = -1;
  int stopped_write_fd_ = -1;
  std::thread watcher_;
};

} // namespace qn_app::signals
