#pragma once
// Helper programs the window starts (the file dialogs, the desktop-theme follower) end with it:
// each child asks the kernel for SIGKILL when its parent goes, so a program that is killed or
// crashes leaves none behind.

#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace qn_platform {

// A started program whose standard output comes through a pipe.
struct ChildProcess {
  pid_t pid = -1;
  int out = -1; // read end of the pipe, close-on-exec
};

// The program's file: a name with a slash as it is, else the first executable of that name in
// an absolute folder of PATH. Empty and relative entries, which the shell would take as the
// current folder, are skipped.
std::optional<std::string> find_program(const std::string& program);

// Starts args[0] (found on PATH) with the arguments, no shell, its input and errors on /dev/null
// and its output on a pipe. None when it cannot be started.
std::optional<ChildProcess> spawn_with_output(std::span<const std::string> args);

} // namespace qn_platform
