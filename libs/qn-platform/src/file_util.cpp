#include "file_util.hpp"

#include "qn_json/unicode.hpp"
#include "qn_json/writer.hpp"
#include "qn_platform/folders.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn_platform::file_util {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now and reports the close error (a delayed write error shows up here).
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

private:
  int fd_;
};

// Opens without blocking (a FIFO or device is never waited on) and examines what was opened;
// the descriptor lands in `fd`.
std::expected<struct stat, PlatformError> open_file(const fs::path& path, int flags,
                                                    std::optional<Fd>& fd) {
  int raw = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (raw < 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  fd.emplace(raw);
  struct stat st {};
  if (::fstat(raw, &st) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  return st;
}

} // namespace

std::expected<std::string, PlatformError> read_file(const fs::path& path, std::uint64_t limit,
                                                    bool no_follow) {
  std::optional<Fd> fd;
  auto opened = open_file(path, O_RDONLY | (no_follow ? O_NOFOLLOW : 0), fd);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  const struct stat& st = *opened;
  if (S_ISDIR(st.st_mode)) {
    return std::unexpected(PlatformError::io(std::make_error_code(std::errc::is_a_directory)));
  }
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(PlatformError::io("not a regular file"));
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > limit) {
    return std::unexpected(PlatformError::file_too_large(size));
  }
  std::string out;
  // One byte of room beyond the size seen, so that the end of the file is found without growing
  // (and copying) a document of tens of megabytes; the bytes are not zeroed first.
  const auto room = static_cast<std::size_t>(std::min(size, limit) + 1);
  out.resize_and_overwrite(room, [](char*, std::size_t n) { return n; });
  std::size_t filled = 0;
  // Reads until end of file; a file that grew past the size seen above still stops at the
  // limit plus one byte.
  for (;;) {
    if (filled == out.size()) {
      if (out.size() > limit) {
        break;
      }
      std::size_t grow = out.size() < 4096 ? 4096 : out.size() / 2;
      if (limit != NO_LIMIT && out.size() + grow > limit + 1) {
        grow = static_cast<std::size_t>(limit + 1 - out.size());
      }
      out.resize(out.size() + grow);
    }
    ssize_t n = ::read(fd->get(), out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(PlatformError::io(last_error()));
    }
    if (n == 0) {
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  if (out.size() > limit) {
    return std::unexpected(PlatformError::file_too_large(out.size()));
  }
  return out;
}

bool is_not_found(const PlatformError& error) noexcept {
  return error.kind() == PlatformErrorKind::Io &&
         error.io_code() == std::errc::no_such_file_or_directory;
}

std::string unique_suffix() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    random = static_cast<std::uint64_t>(::time(nullptr)) * 0x9E3779B97F4A7C15ull;
  }
  random ^= counter.fetch_add(1, std::memory_order_relaxed);
  return fmt::format("{}.{:016x}", ::getpid(), random);
}

std::expected<void, PlatformError> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(PlatformError::io(last_error()));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, PlatformError> make_private_dirs(const fs::path& dir) {
  fs::path current;
  for (const fs::path& part : dir) {
    current /= part;
    if (part.empty() || ::mkdir(current.c_str(), PRIVATE_DIR_MODE) == 0) {
      continue;
    }
    const int code = errno;
    struct stat st {};
    if (code == EEXIST && ::stat(current.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        continue;
      }
      return std::unexpected(PlatformError::io(std::make_error_code(std::errc::not_a_directory)));
    }
    return std::unexpected(PlatformError::io(std::error_code(code, std::generic_category())));
  }
  return {};
}

namespace {

// Overwrites an open regular file of `old_size` bytes in place. Every block the new content needs
// is reserved before the first byte of the old one is overwritten: a full disk or a file-size
// limit fails here with the file as it was.
std::expected<void, PlatformError> overwrite(Fd& fd, std::uint64_t old_size,
                                             std::string_view content) {
  if (content.size() > old_size) {
    int rc = ::posix_fallocate(fd.get(), 0, static_cast<off_t>(content.size()));
    if (rc != 0) {
      return std::unexpected(PlatformError::io(std::error_code(rc, std::generic_category())));
    }
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  if (auto written = write_all(fd.get(), content); !written) {
    return written;
  }
  if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0 || ::fsync(fd.get()) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  if (fd.close() != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  return {};
}

std::expected<void, PlatformError> write_in_place(const fs::path& target,
                                                  std::string_view content) {
  std::optional<Fd> fd;
  auto opened = open_file(target, O_WRONLY, fd);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  const struct stat& st = *opened;
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(PlatformError::io("not a regular file"));
  }
  return overwrite(*fd, static_cast<std::uint64_t>(st.st_size), content);
}

PlatformError not_regular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? PlatformError::io(std::make_error_code(std::errc::is_a_directory))
                             : PlatformError::io("not a regular file");
}

// What an opened file is, when it is a regular file.
std::expected<struct stat, PlatformError> regular_file_status(const Fd& fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(not_regular(st));
  }
  return st;
}

// In a folder everyone may write but only owners may delete from (/tmp), another user may have
// planted the link: only the user's own links are followed there.
std::expected<void, PlatformError> refuse_planted_link(const fs::path& link,
                                                       const struct stat& link_st, uid_t user) {
  const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) {
    return {}; // the open through the link reports the problem
  }
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (shared && link_st.st_uid != user) {
    return std::unexpected(PlatformError::io(std::make_error_code(std::errc::permission_denied)));
  }
  return {};
}

// The file a dangling link names, created by the kernel following the link (its folders are
// never made) and written in place; a failure removes the new file again.
std::expected<void, PlatformError> create_through_link(const fs::path& link,
                                                       std::string_view content, FileMode mode) {
  const mode_t new_mode = mode == FileMode::Private ? PRIVATE_FILE_MODE : 0666;
  const int raw =
      ::open(link.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, new_mode);
  if (raw < 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  Fd fd(raw);
  const auto status = regular_file_status(fd);
  if (!status) {
    return std::unexpected(status.error());
  }
  const struct stat& st = *status;
  auto written = overwrite(fd, static_cast<std::uint64_t>(st.st_size), content);
  if (!written && st.st_size == 0) {
    // Removed only when the link still names the file made here.
    if (char* real = ::realpath(link.c_str(), nullptr)) {
      struct stat now {};
      if (::stat(real, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        ::unlink(real);
      }
      std::free(real);
    }
  }
  return written;
}

} // namespace

std::expected<void, PlatformError> write_through(const fs::path& path, std::string_view content,
                                                 NoTempFile fallback, FileMode mode,
                                                 const WriteAccess& access) {
  fs::path target = path;
  struct stat link_st {};
  if (::lstat(path.c_str(), &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
    if (auto refused = refuse_planted_link(path, link_st, access.user); !refused) {
      return refused;
    }
    // The kernel follows the link, with its own protection of links in shared folders.
    const int raw = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (raw < 0) {
      if (errno == ENOENT) {
        return create_through_link(path, content, mode);
      }
      return std::unexpected(PlatformError::io(last_error()));
    }
    Fd fd(raw);
    const auto status = regular_file_status(fd);
    if (!status) {
      return std::unexpected(status.error());
    }
    const struct stat& st = *status;
    // The new text goes beside the real file, which must still be the one opened.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
      return std::unexpected(PlatformError::io(last_error()));
    }
    target = real;
    std::free(real);
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      return std::unexpected(PlatformError::io("the file changed while it was saved",
                                               std::make_error_code(std::errc::text_file_busy)));
    }
  }
  // Renaming over a folder, FIFO or device would replace it; writing into one could block.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) {
      return std::unexpected(not_regular(existing));
    }
    // Replacing goes through the folder; the file's own permission decides, as it would for
    // a write in place.
    if (const int denied = access.write_error(target); denied != 0) {
      return std::unexpected(PlatformError::io(std::error_code(denied, std::generic_category())));
    }
  }
  return replace_file(target, content, fallback, mode);
}

std::expected<void, PlatformError> replace_file(const fs::path& target, std::string_view content,
                                                NoTempFile fallback, FileMode mode) {
  fs::path dir = target.parent_path();
  // Part of the name only: a target whose name is near the system's limit must still get a
  // temporary file.
  std::string base = target.filename().string().substr(0, 64);
  fs::path temp;
  int raw = -1;
  int create_error = EEXIST;
  const mode_t new_mode = mode == FileMode::Private ? PRIVATE_FILE_MODE : 0666;
  for (int attempt = 0; attempt < 16 && raw < 0 && create_error == EEXIST; ++attempt) {
    temp = dir / fmt::format(".{}.{}.tmp", base, unique_suffix());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, new_mode);
    create_error = raw < 0 ? errno : 0;
  }
  if (raw < 0) {
    struct stat existing {};
    if (fallback == NoTempFile::WriteInPlace && ::stat(target.c_str(), &existing) == 0 &&
        S_ISREG(existing.st_mode)) {
      return write_in_place(target, content);
    }
    return std::unexpected(
        PlatformError::io(std::error_code(create_error, std::generic_category())));
  }
  Fd fd(raw);
  auto fail = [&](PlatformError e) -> std::expected<void, PlatformError> {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(e));
  };
  struct stat old {};
  if (mode == FileMode::Private) {
    // Exactly 0600, whatever the umask or an older file's mode.
    ::fchmod(fd.get(), PRIVATE_FILE_MODE);
  } else if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // Keep the permissions (and, where allowed, the owner) of the file being replaced.
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      (void)!::fchown(fd.get(), old.st_uid, old.st_gid);
    }
    ::fchmod(fd.get(), old.st_mode & 07777);
  }
  if (auto written = write_all(fd.get(), content); !written) {
    return fail(written.error());
  }
  if (::fsync(fd.get()) != 0) {
    return fail(PlatformError::io(last_error()));
  }
  if (fd.close() != 0) {
    return fail(PlatformError::io(last_error()));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return fail(PlatformError::io(last_error()));
  }
  return {};
}

void append_json_string(std::string& out, std::string_view raw) {
  qn_json::append_quoted(out, qn_json::lossy_utf8(raw));
}

} // namespace qn_platform::file_util
