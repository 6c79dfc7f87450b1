#include "qn_platform/single_instance.hpp"

#include "file_util.hpp"
#include "qn_json/reader.hpp"
#include "qn_json/writer.hpp"
#include "qn_platform/files.hpp"
#include "qn_platform/folders.hpp"
#include "qn_platform/log.hpp"
#include "qn_platform/path_text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qn_platform::single_instance {

namespace fs = std::filesystem;

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

InstanceGuard::~InstanceGuard() {
  // Closing the last descriptor of the open file releases the lock; the file stays, so that a
  // starting instance never races with an unlink.
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

fs::path lock_file_path(std::string_view name) {
  fs::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    dir = runtime;
  } else {
    std::error_code ec;
    dir = fs::temp_directory_path(ec);
    if (ec || dir.empty()) {
      dir = "/tmp";
    }
  }
  return dir / fmt::format("{}-{}.lock", name, ::geteuid());
}

std::expected<InstanceOutcome, PlatformError> acquire(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) {
    return std::unexpected(PlatformError::single_instance("wide string null error"));
  }
  // The name becomes a file name: nothing that could point elsewhere.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected(PlatformError::single_instance("invalid lock name"));
  }
  fs::path path = lock_file_path(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) {
    return std::unexpected(PlatformError::single_instance(
        fmt::format("CreateMutex failed with error code {}", errno)));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int code = errno;
    ::close(fd);
    return std::unexpected(PlatformError::single_instance(
        fmt::format("lock file {} is not a regular file (error code {})", path.string(), code)));
  }
  // Someone else's file would let that user keep the program from starting.
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    return std::unexpected(PlatformError::single_instance(
        fmt::format("lock file {} is owned by another user", path.string())));
  }
  // A lock file of an older run may be open to everyone.
  if ((st.st_mode & 07777) != file_util::PRIVATE_FILE_MODE) {
    ::fchmod(fd, file_util::PRIVATE_FILE_MODE);
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    if (code == EINTR) {
      continue;
    }
    ::close(fd);
    if (code == EWOULDBLOCK) {
      return InstanceOutcome{InstanceOutcome::Kind::AlreadyRunning, std::nullopt};
    }
    return std::unexpected(
        PlatformError::single_instance(fmt::format("CreateMutex failed with error code {}", code)));
  }
  return InstanceOutcome{InstanceOutcome::Kind::Acquired, InstanceGuard(fd, std::move(path))};
}

fs::path pending_open_path() {
  return data_dir() / "state" / "pending-open.json";
}

namespace {

// Keeps the writers of the list and its taker apart: an flock on a file beside the list, so that
// a second start adds to a list not taken yet instead of racing with its removal.
class ListLock {
public:
  explicit ListLock(file_util::Fd fd) : fd_(std::move(fd)) {}

private:
  file_util::Fd fd_;
};

fs::path list_lock_path(const fs::path& pending_path) {
  fs::path lock = pending_path;
  lock += ".lock";
  return lock;
}

// Takes the list's lock, creating its file with `create`. Gives the errno on failure (ENOENT when
// there is no lock file and `create` is off, EWOULDBLOCK when held and `wait` is off, EACCES for a
// lock file that is not the user's own of one name: another user could hold it for ever).
std::expected<ListLock, int> lock_list(const fs::path& pending_path, bool create, bool wait) {
  auto file = file_util::open_own_file(AT_FDCWD, list_lock_path(pending_path).c_str(),
                                       O_RDWR | (create ? O_CREAT : 0), ::geteuid());
  if (!file) {
    return std::unexpected(file.error().code);
  }
  const int fd = file->fd.get();
  ListLock lock(std::move(file->fd));
  while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno != EINTR) {
      return std::unexpected(errno);
    }
  }
  return lock;
}

// The items of a list file, as written (path texts); the reason when it is no list of texts.
std::expected<std::vector<std::string>, std::string> parse_list(std::string_view text) {
  auto parsed = qn_json::read(text);
  if (!parsed) {
    return std::unexpected(parsed.error().to_string());
  }
  if (!parsed->is_array()) {
    return std::unexpected("invalid type: expected a sequence");
  }
  std::vector<std::string> items;
  items.reserve(parsed->as_array().size());
  for (const qn_json::JsonValue& item : parsed->as_array()) {
    if (!item.is_string()) {
      return std::unexpected("invalid type: expected a string");
    }
    items.emplace_back(item.as_string());
  }
  return items;
}

// Why a handed-over path cannot be opened as it stands. Every writer makes the paths absolute
// (the two processes have different working folders); a NUL byte ("%00") would end the name the
// system sees before the end of the name that was checked.
std::optional<std::string_view> path_problem(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return "the path holds a NUL byte";
  }
  if (!path.starts_with('/')) {
    return "the path is not absolute";
  }
  return std::nullopt;
}

// The hand-over file, opened for reading when it is the user's own file of one name. The folder
// may have been open to others before the start narrowed it: a list another user planted there
// (their file, a link, or a second name of some file) would open their files as the user's.
// Failing: the errno, and the reason (EACCES when the file is not the user's own).
std::expected<file_util::OwnFile, std::pair<int, std::string>>
open_list(const fs::path& pending_path) {
  auto file = file_util::open_own_file(AT_FDCWD, pending_path.c_str(), O_RDONLY, ::geteuid());
  if (!file) {
    auto& [code, refused] = file.error();
    return std::unexpected(
        std::pair(code, refused.empty() ? std::error_code(code, std::generic_category()).message()
                                        : std::move(refused)));
  }
  return std::move(*file);
}

// The list still waiting in the file, when there is a readable one of the user's own; a refused
// one is not added to (the new list replaces it).
std::vector<std::string> waiting_list(const fs::path& pending_path) {
  auto list = open_list(pending_path);
  if (!list) {
    return {};
  }
  auto bytes = file_util::read_fd(list->fd.get(), list->st, MAX_TEXT_FILE_BYTES);
  if (!bytes || !utf8_error_text(*bytes).empty()) {
    return {};
  }
  return parse_list(*bytes).value_or(std::vector<std::string>{});
}

} // namespace

std::expected<void, PlatformError> forward_paths(const fs::path& pending_path,
                                                 std::span<const fs::path> paths) {
  if (paths.empty()) {
    return {};
  }
  if (auto trusted = check_state_location(pending_path); !trusted) {
    return std::unexpected(trusted.error());
  }
  if (pending_path.has_parent_path()) {
    if (auto made = file_util::make_private_dirs(pending_path.parent_path()); !made) {
      return made;
    }
  }
  auto lock = lock_list(pending_path, true, true);
  if (!lock) {
    return std::unexpected(
        PlatformError::io(std::error_code(lock.error(), std::generic_category())));
  }
  std::vector<std::string> items = waiting_list(pending_path);
  for (const fs::path& path : paths) {
    if (items.size() >= MAX_HANDED_OVER_PATHS) {
      break;
    }
    // The running instance has another working folder.
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    items.push_back(encode_path_text((ec ? path : absolute).native()));
  }
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    qn_json::append_quoted(text, items[i]);
  }
  text += ']';
  return file_util::replace_file(pending_path, text);
}

std::vector<fs::path> take_pending_paths(const fs::path& pending_path) {
  // The common case, every frame: nothing waits.
  if (::access(pending_path.c_str(), F_OK) != 0 && errno == ENOENT) {
    return {};
  }
  // A shared folder that is not the user's own is not read (the start-up has said so).
  if (!check_state_location(pending_path)) {
    return {};
  }
  std::string path_text = pending_path.string();
  // A writer busy adding to the list: take it at a later frame. Without a lock file no writer
  // has started, and one that starts later finds the list gone.
  std::optional<ListLock> held;
  if (auto lock = lock_list(pending_path, false, false)) {
    held.emplace(std::move(*lock));
  } else if (lock.error() != ENOENT) {
    return {};
  }
  // Only a file of the user's own is taken; anything else is ignored and left as it is. Debug
  // level: the check comes again with every frame while the file stays.
  auto list = open_list(pending_path);
  if (!list) {
    const auto& [code, why] = list.error();
    if (code != ENOENT) {
      log::event(code == EACCES ? spdlog::level::debug : spdlog::level::warn, log::SINGLE_INSTANCE,
                 "二次启动参数读取失败", {{"path", path_text}, {"error", why}});
    }
    return {};
  }
  // Take the file away under a private name first: whatever happens next, the same list is
  // never opened twice. What is read is the file checked above, through its descriptor.
  fs::path taken = pending_path;
  taken += fmt::format(".taken.{}", file_util::unique_suffix());
  if (::rename(pending_path.c_str(), taken.c_str()) != 0) {
    int code = errno;
    if (code != ENOENT) {
      log::event(spdlog::level::warn, log::SINGLE_INSTANCE, "二次启动参数清理失败",
                 {{"path", path_text},
                  {"error", std::error_code(code, std::generic_category()).message()}});
    }
    return {};
  }
  held.reset();
  auto bytes = file_util::read_fd(list->fd.get(), list->st, MAX_TEXT_FILE_BYTES);
  std::error_code removed;
  fs::remove(taken, removed);
  if (removed) {
    log::event(spdlog::level::warn, log::SINGLE_INSTANCE, "二次启动参数清理失败",
               {{"path", path_text}, {"error", removed.message()}});
  }
  if (!bytes) {
    std::string error = bytes.error().kind() == PlatformErrorKind::FileTooLarge
                            ? bytes.error().display()
                            : bytes.error().message();
    log::event(spdlog::level::warn, log::SINGLE_INSTANCE, "二次启动参数读取失败",
               {{"path", path_text}, {"error", error}});
    return {};
  }
  std::string problem = utf8_error_text(*bytes);
  if (!problem.empty()) {
    log::event(spdlog::level::warn, log::SINGLE_INSTANCE, "二次启动参数读取失败",
               {{"path", path_text}, {"error", problem}});
    return {};
  }
  auto items = parse_list(*bytes);
  if (!items) {
    log::event(spdlog::level::warn, log::SINGLE_INSTANCE, "二次启动参数解析失败",
               {{"path", path_text}, {"error", items.error()}});
    return {};
  }
  const std::size_t count = std::min(items->size(), MAX_HANDED_OVER_PATHS);
  std::vector<fs::path> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = decode_path_text((*items)[i]);
    if (auto problem = path_problem(path)) {
      log::event(spdlog::level::warn, log::SINGLE_INSTANCE, "二次启动参数解析失败",
                 {{"path", path_text}, {"error", *problem}});
      continue;
    }
    out.emplace_back(std::move(path));
  }
  return out;
}

} // namespace qn_platform::single_instance
