#include "qn_platform/single_instance.hpp"

#include "file_util.hpp"
#include "qn_platform/log.hpp"
#include "qn_json/reader.hpp"
#include "qn_platform/files.hpp"
#include "qn_platform/folders.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::expected<void, PlatformError> forward_paths(const fs::path& pending_path,
                                                 std::span<const fs::path> paths) {
  if (paths.empty()) {
    return {};
  }
  if (pending_path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(pending_path.parent_path(), ec);
    if (ec) {
      return std::unexpected(PlatformError::io(ec));
    }
  }
  std::string text = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) {
      text += ',';
    }
    // The running instance has another working folder.
    std::error_code ec;
    fs::path absolute = fs::absolute(paths[i], ec);
    file_util::append_json_string(text, file_util::lossy_utf8(ec ? paths[i] : absolute));
  }
  text += ']';
  return file_util::replace_file(pending_path, text);
}

std::vector<fs::path> take_pending_paths(const fs::path& pending_path) {
  std::string path_text = pending_path.string();
  // Take the file away under a private name first: whatever happens next, the same list is
  // never opened twice.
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
  auto bytes = file_util::read_file(taken, MAX_TEXT_FILE_BYTES);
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
  auto parsed = qn_json::read(*bytes);
  std::string parse_error;
  if (!parsed) {
    parse_error = parsed.error().to_string();
  } else if (!parsed->is_array()) {
    parse_error = "invalid type: expected a sequence";
  } else {
    for (const qn_json::JsonValue& item : parsed->as_array()) {
      if (!item.is_string()) {
        parse_error = "invalid type: expected a string";
        break;
      }
    }
  }
  if (!parse_error.empty()) {
    log::event(spdlog::level::warn, log::SINGLE_INSTANCE, "二次启动参数解析失败",
               {{"path", path_text}, {"error", parse_error}});
    return {};
  }
  std::vector<fs::path> out;
  out.reserve(parsed->as_array().size());
  for (const qn_json::JsonValue& item : parsed->as_array()) {
    out.emplace_back(std::string(item.as_string()));
  }
  return out;
}

} // namespace qn_platform::single_instance
