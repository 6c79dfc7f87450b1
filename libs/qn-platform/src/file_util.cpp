#include "file_util.hpp"

#include "qn_json/unicode.hpp"
#include "qn_json/writer.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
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

} // namespace

std::expected<std::string, PlatformError> read_file(const fs::path& path, std::uint64_t limit) {
  int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (raw < 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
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
  out.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  // Reads until end of file; a file that grew past the size seen above still stops at the
  // limit plus one byte.
  for (;;) {
    if (filled == out.size()) {
      if (out.size() > limit) {
        break;
      }
      std::size_t grow = out.size() < 4096 ? 4096 : out.size() / 2;
      if (limit != kNoLimit && out.size() + grow > limit + 1) {
        grow = static_cast<std::size_t>(limit + 1 - out.size());
      }
      out.resize(out.size() + grow);
    }
    ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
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

std::expected<void, PlatformError> replace_file(const fs::path& target, std::string_view content) {
  fs::path dir = target.parent_path();
  std::string base = target.filename().string();
  fs::path temp;
  int raw = -1;
  for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
    temp = dir / fmt::format(".{}.{}.tmp", base, unique_suffix());
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (raw < 0 && errno != EEXIST) {
      return std::unexpected(PlatformError::io(last_error()));
    }
  }
  if (raw < 0) {
    return std::unexpected(PlatformError::io(std::make_error_code(std::errc::file_exists)));
  }
  Fd fd(raw);
  auto fail = [&](PlatformError e) -> std::expected<void, PlatformError> {
    ::unlink(temp.c_str());
    return std::unexpected(std::move(e));
  };
  // Keep the permissions the user gave the file being replaced.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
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
