#include "qn_platform/dialogs.hpp"

#include "qn_platform/child_process.hpp"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace qn_platform {

namespace {

std::vector<std::string> zenity_arguments(std::string_view title, bool save,
                                          std::string_view default_name) {
  std::vector<std::string> args{"zenity", "--file-selection"};
  if (save) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
  }
  args.push_back("--title=" + std::string(title));
  if (save) {
    args.push_back("--filename=" + std::string(default_name));
  }
  for (const DialogFilter& filter : dialog_filters()) {
    std::string spec = std::string(filter.name) + " |";
    for (std::string_view ext : filter.extensions) {
      spec += ext == "*" ? " *" : " *." + std::string(ext);
    }
    args.push_back("--file-filter=" + spec);
  }
  return args;
}

// Runs zenity with the arguments and gives its standard output when it ends with status 0.
std::optional<std::string> run_zenity(const std::vector<std::string>& args) {
  const std::optional<ChildProcess> child = spawn_with_output(args);
  if (!child) {
    return std::nullopt;
  }
  const pid_t pid = child->pid;
  const int out_fd = child->out;
  std::string out;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(out_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out_fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return std::nullopt;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::filesystem::path> pick(std::string_view title, bool save,
                                          std::string_view default_name) {
  auto out = run_zenity(zenity_arguments(title, save, default_name));
  if (!out) {
    return std::nullopt;
  }
  // zenity ends the path with one line feed.
  if (!out->empty() && out->back() == '\n') {
    out->pop_back();
  }
  if (out->empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(*out);
}

} // namespace

const std::vector<DialogFilter>& dialog_filters() {
  static const std::vector<DialogFilter> filters{
      {"JSON", {"json", "json5", "jsonc", "txt"}},
      {"All files", {"*"}},
  };
  return filters;
}

std::optional<std::filesystem::path> pick_open_file(std::string_view title) {
  return pick(title, false, {});
}

std::optional<std::filesystem::path> pick_save_file(std::string_view title,
                                                    std::string_view default_name) {
  return pick(title, true, default_name);
}

} // namespace qn_platform
