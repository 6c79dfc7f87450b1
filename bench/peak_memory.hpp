#pragma once
// Peak memory of one run of a function, measured in a forked child: the kernel's resident-set
// high-water mark is reset, the function runs, and the growth of the mark is the answer.

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qn_bench {

inline long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::stol(line.substr(std::string(field).size()));
    }
  }
  return -1;
}

// Bytes by which the peak resident size grew while fn ran, or -1 when it cannot be measured.
template <class Fn> double peak_memory_of(Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    long before = status_kib("VmRSS:");
    fn();
    long peak = status_kib("VmHWM:");
    double bytes = static_cast<double>(peak - before) * 1024.0;
    (void)!write(fds[1], &bytes, sizeof bytes);
    _exit(0);
  }
  close(fds[1]);
  double bytes = -1;
  if (read(fds[0], &bytes, sizeof bytes) != sizeof bytes) {
    bytes = -1;
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return bytes;
}

} // namespace qn_bench
