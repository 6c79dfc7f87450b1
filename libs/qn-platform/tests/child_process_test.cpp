#include "qn_platform/child_process.hpp"
#include "test_support.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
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

// Runs the test inside a folder and goes back to where it was.
class InFolder {
public:
  explicit InFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  ~InFolder() { std::filesystem::current_path(before_); }

private:
  std::filesystem::path before_;
};

void write_program(const std::filesystem::path& file, std::string_view says) {
  qn_test::write_file(file, "#!/bin/sh\nprintf '" + std::string(says) + "'\n");
  std::filesystem::permissions(file, std::filesystem::perms(0755));
}

// Somebody else may have put a program of the same name in the current folder (a shared or
// downloaded folder): PATH entries that name it, empty or relative, are passed over.
TEST(ChildProcess, OnlyAbsoluteFoldersOfPathAreSearched) {
  qn_test::TempDir tmp;
  const std::string trusted = (tmp / "trusted").string();
  write_program(tmp / "trusted/qn-probe", "trusted");
  write_program(tmp / "here/qn-probe", "here");
  write_program(tmp / "here/rel/qn-probe", "relative");
  const InFolder here(tmp / "here");
  qn_test::ScopedEnv env;
  struct Case {
    std::string path;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {trusted, trusted + "/qn-probe"},
      {":" + trusted, trusted + "/qn-probe"},
      {trusted + ":", trusted + "/qn-probe"},
      {"::" + trusted, trusted + "/qn-probe"},
      {".:rel:./rel:" + trusted, trusted + "/qn-probe"},
      {"/qn-no-such-folder:" + trusted, trusted + "/qn-probe"},
      {":", std::nullopt},
      {".", std::nullopt},
      {"rel", std::nullopt},
      {"./rel:../here", std::nullopt},
      // An empty PATH means the system folders, not the current one.
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PATH=" + c.path);
    env.set("PATH", c.path);
    EXPECT_EQ(qn_platform::find_program("qn-probe"), c.found);
  }
  // The theme follower's case: an empty entry before the system folders starts the program of
  // the system, never the one beside.
  write_program(tmp / "here/printf", "here");
  env.set("PATH", ":/usr/bin:/bin");
  const std::string args[] = {"printf", "system"};
  const std::optional<ChildProcess> child = spawn_with_output(args);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(read_all(child->out), "system");
  ::close(child->out);
  wait_status(child->pid);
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
