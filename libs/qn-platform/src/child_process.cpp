#include "qn_platform/child_process.hpp"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qn_platform {

namespace {

// In the forked child, where only async-signal-safe calls may be made: dies with its parent,
// reads /dev/null, writes to the pipe, and becomes the program.
[[noreturn]] void become_program(pid_t parent, int null_fd, int out_fd, const char* file,
                                 char* const* argv) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
    ::_exit(127); // the program already ended between the fork and here
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(null_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(null_fd, 2) < 0) {
    ::_exit(127);
  }
  ::execve(file, argv, environ);
  ::_exit(127);
}

} // namespace

std::optional<std::string> find_program(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return program;
  }
  const char* path = std::getenv("PATH");
  std::string_view folders =
      path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // An empty or relative entry names the current folder, which anybody may have filled.
    if (folder.starts_with('/')) {
      std::string candidate = std::string(folder) + "/" + program;
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    folders.remove_prefix(colon + 1);
  }
}

std::optional<ChildProcess> spawn_with_output(std::span<const std::string> args) {
  if (args.empty()) {
    return std::nullopt;
  }
  // Everything the child needs is made before the fork.
  const std::optional<std::string> file = find_program(args.front());
  if (!file) {
    return std::nullopt;
  }
  std::vector<std::string> owned(args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (std::string& arg : owned) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    return std::nullopt;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ::close(null_fd);
    return std::nullopt;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    become_program(parent, null_fd, fds[1], file->c_str(), argv.data());
  }
  ::close(null_fd);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  return ChildProcess{pid, fds[0]};
}

} // namespace qn_platform
