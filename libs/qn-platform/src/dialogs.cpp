#include "qn_platform/dialogs.hpp"

#include "qn_platform/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qn_platform {

namespace {

const DialogFilter ALL_FILES{"All files", {"*"}};

std::string filter_argument(const DialogFilter& filter) {
  std::string spec = std::string(filter.name) + " |";
  for (std::string_view ext : filter.extensions) {
    spec += ext == "*" ? " *" : " *." + std::string(ext);
  }
  return "--file-filter=" + spec;
}

// A Save dialog (`save` set) starts at `--filename`: the folder and the name together, so that
// it opens in the folder with the name in its field.
std::vector<std::string> zenity_arguments(std::string_view title, const SaveDialog* save) {
  std::vector<std::string> args{"zenity", "--file-selection"};
  if (save != nullptr) {
    args.emplace_back("--save");
    args.emplace_back("--confirm-overwrite");
  }
  args.push_back("--title=" + std::string(title));
  if (save != nullptr) {
    const std::filesystem::path start =
        save->folder.empty() ? std::filesystem::path(save->default_name)
                             : save->folder / std::filesystem::path(save->default_name);
    args.push_back("--filename=" + start.native());
  }
  if (save != nullptr && save->own_type) {
    args.push_back(filter_argument(*save->own_type));
    args.push_back(filter_argument(ALL_FILES));
  } else {
    for (const DialogFilter& filter : dialog_filters()) {
      args.push_back(filter_argument(filter));
    }
  }
  return args;
}

// How long an ended dialog's program gets to go before it is killed.
constexpr int END_GRACE_MS = 1000;
constexpr int END_POLL_MS = 10;

// Ends the dialog's program: asked first, killed when it does not go.
void end_child(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int waited = 0; waited < END_GRACE_MS; waited += END_POLL_MS) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      return;
    }
    ::usleep(END_POLL_MS * 1000);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Reads the child's output until it closes; false when `stop_fd` became readable first.
bool read_output(int out_fd, int stop_fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const nfds_t count = stop_fd >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready > 0 && count == 2 && fds[1].revents != 0) {
      return false;
    }
    // Without a working poll the read waits for the output alone.
    const ssize_t n = ::read(out_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return true;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Runs zenity with the arguments and gives its standard output when it ends with status 0.
std::optional<std::string> run_zenity(const std::vector<std::string>& args, int stop_fd) {
  const std::optional<ChildProcess> child = spawn_with_output(args);
  if (!child) {
    return std::nullopt;
  }
  const pid_t pid = child->pid;
  std::string out;
  const bool finished = read_output(child->out, stop_fd, out);
  ::close(child->out);
  if (!finished) {
    end_child(pid);
    return std::nullopt;
  }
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

std::optional<std::filesystem::path> pick(std::string_view title, const SaveDialog* save,
                                          int stop_fd) {
  auto out = run_zenity(zenity_arguments(title, save), stop_fd);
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
      ALL_FILES,
  };
  return filters;
}

std::optional<std::filesystem::path> pick_open_file(std::string_view title, int stop_fd) {
  return pick(title, nullptr, stop_fd);
}

std::optional<std::filesystem::path> pick_save_file(std::string_view title,
                                                    const SaveDialog& dialog, int stop_fd) {
  return pick(title, &dialog, stop_fd);
}

std::optional<std::filesystem::path> pick_save_file(std::string_view title,
                                                    std::string_view default_name, int stop_fd) {
  return pick_save_file(title, SaveDialog{default_name, {}, std::nullopt}, stop_fd);
}

} // namespace qn_platform
