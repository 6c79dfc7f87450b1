// The ending signals: each of SIGTERM, SIGINT and SIGHUP is noted and wakes the watcher, the
// handlers that were there before come back afterwards, and a second signal ends the process.

#include "runtime/signals.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qn_app::signals::StopSignals;

template <class Pred> bool eventually(Pred pred) {
  for (int i = 0; i < 500 && !pred(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

std::atomic<int> earlier_handler_calls{0};
extern "C" void earlier_handler(int) {
  ++earlier_handler_calls;
}

// Whether the descriptor has something to read, without waiting.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// Each signal is noted, wakes the window and makes the descriptor a dialog watches readable,
// for good: every later look sees it too.
TEST(StopSignals, EachSignalIsNotedAndWakesTheWindow) {
  for (const int signal : qn_app::signals::STOP_SIGNALS) {
    SCOPED_TRACE(signal);
    std::atomic<int> wakes{0};
    StopSignals stop([&] { ++wakes; });
    EXPECT_FALSE(stop.requested());
    ASSERT_GE(stop.stop_fd(), 0);
    EXPECT_FALSE(readable(stop.stop_fd()));
    ASSERT_EQ(std::raise(signal), 0);
    EXPECT_TRUE(stop.requested());
    EXPECT_TRUE(eventually([&] { return wakes == 1; }));
    EXPECT_TRUE(eventually([&] { return readable(stop.stop_fd()); }));
    EXPECT_TRUE(readable(stop.stop_fd()));
  }
}

TEST(StopSignals, TheEarlierHandlersComeBack) {
  struct sigaction action {};
  action.sa_handler = earlier_handler;
  sigemptyset(&action.sa_mask);
  struct sigaction original {};
  ASSERT_EQ(::sigaction(SIGHUP, &action, &original), 0);
  {
    StopSignals stop([] {});
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_NE(now.sa_handler, earlier_handler);
  }
  ASSERT_EQ(std::raise(SIGHUP), 0);
  EXPECT_EQ(earlier_handler_calls, 1);
  ::sigaction(SIGHUP, &original, nullptr);
}

TEST(StopSignalsDeathTest, ASecondSignalEndsAShutDownThatHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopSignals stop([] {});
        std::raise(SIGTERM);
        if (stop.requested()) {
          std::raise(SIGTERM);
        }
        std::this_thread::sleep_for(5s);
      },
      testing::KilledBySignal(SIGTERM), "");
}

} // namespace
