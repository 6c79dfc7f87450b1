// Takes the single-instance lock in a process of its own for the tests: prints "acquired",
// "running" or "error <text>" on one line, and when it holds the lock waits until it is killed.
#include "qn_platform/single_instance.hpp"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "com.korvex.quillnest";
  auto outcome = qn_platform::single_instance::acquire(name);
  if (!outcome) {
    std::printf("error %s\n", outcome.error().display().c_str());
    return 2;
  }
  if (!outcome->acquired()) {
    std::puts("running");
    return 1;
  }
  std::puts("acquired");
  std::fflush(stdout);
  for (;;) {
    ::pause();
  }
}
