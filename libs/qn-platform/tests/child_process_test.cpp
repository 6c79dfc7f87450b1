#include "qn_platform/child_process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qn_platform::ChildProcess;
using qn_platform::spawn_with_output;

std::string read_all(int fd) {
  std::string out;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return out;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedAndItsOutputComesThroughThePipe) {
  // No shell between: quotes, spaces and $ stay as they are.
  const std::string args[] = {"printf", "%s|", "a b", "'$HOME'", ""};
  const std::optional<ChildProcess> child = spawn_with_output(args);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(read_all(child->out), "a b|'$HOME'||");
  ::close(child->out);
  const int status = wait_status(child->pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ChildProcess, AProgramThatCannotBeFoundIsNotStarted) {
  const std::string missing[] = {"qn-no-such-program-here"};
  EXPECT_FALSE(spawn_with_output(missing).has_value());
  EXPECT_FALSE(spawn_with_output({}).has_value());
}

// A program killed or crashed leaves no helper behind. A process of the test's own starts the
// helper and ends at once; this process, made the reaper of orphans meanwhile, collects the
// helper and sees how it ended.
TEST(ChildProcess, TheChildDiesWithTheProgramThatStartedIt) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int pid_pipe[2];
  ASSERT_EQ(::pipe(pid_pipe), 0);
  const pid_t starter = ::fork();
  if (starter == 0) {
    const std::string args[] = {"sleep", "60"};
    const std::optional<ChildProcess> child = spawn_with_output(args);
    const pid_t pid = child ? child->pid : -1;
    (void)!::write(pid_pipe[1], &pid, sizeof pid);
    ::usleep(200'000); // mostly long enough for the helper to have become the program
    ::_exit(0);
  }
  ::close(pid_pipe[1]);
  pid_t helper = -1;
  ASSERT_EQ(::read(pid_pipe[0], &helper, sizeof helper), static_cast<ssize_t>(sizeof helper));
  ::close(pid_pipe[0]);
  wait_status(starter);
  ASSERT_GT(helper, 0);
  const auto started = std::chrono::steady_clock::now();
  const int status = wait_status(helper);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  // Killed when its parent went, or gone at once when the parent was gone before it could ask.
  const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  const bool gave_up = WIFEXITED(status) && WEXITSTATUS(status) == 127;
  EXPECT_TRUE(killed || gave_up) << status;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

} // namespace
