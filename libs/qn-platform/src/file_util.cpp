#include "file_util.hpp"

#include "qn_json/unicode.hpp"
#include "qn_json/writer.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

std::expected<std::string, PlatformError> read_file(const fs::path& path, std::uint64_t limit) {
  std::optional<Fd> fd;
  auto opened = open_file(path, O_RDONLY, fd);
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

namespace {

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
  // Every block the new content needs is reserved before the first byte of the old one is
  // overwritten: a full disk or a file-size limit fails here with the file as it was.
  if (content.size() > static_cast<std::uint64_t>(st.st_size)) {
    int rc = ::posix_fallocate(fd->get(), 0, static_cast<off_t>(content.size()));
    if (rc != 0) {
      return std::unexpected(PlatformError::io(std::error_code(rc, std::generic_category())));
    }
  }
  // Freshly opened: the writes start at the file's first byte.
  if (auto written = write_all(fd->get(), content); !written) {
    return written;
  }
  if (::ftruncate(fd->get(), static_cast<off_t>(content.size())) != 0 || ::fsync(fd->get()) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  if (fd->close() != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  return {};
}

} // namespace

std::expected<void, PlatformError> replace_file(const fs::path& target, std::string_view content,
                                                NoTempFile fallback) {
  fs::path dir = target.parent_path();
  // Part of the name only: a target whose name is near the system's limit must still get a
  // temporary file.
  std::string base = target.filename().string().substr(0, 64);
  fs::path temp;
  int raw = -1;
  int create_error = EEXIST;
  for (int attempt = 0; attempt < 16 && raw < 0 && create_error == EEXIST; ++attempt) {
    temp = dir / fmt::format(".{}.{}.tmp", base, unique_suffix());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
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
  // Keep the permissions (and, where allowed, the owner) of the file being replaced.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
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

std::string lossy_utf8(const fs::path& path) {
  return qn_json::lossy_utf8(path.native());
}

} // namespace qn_platform::file_util
