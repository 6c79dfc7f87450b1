#include "file_util.hpp"

#include "qn_json/unicode.hpp"
#include "qn_json/writer.hpp"
#include "qn_platform/folders.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qn_platform::file_util {

namespace fs = std::filesystem;

namespace {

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

std::expected<std::string, PlatformError> read_fd(int fd, const struct stat& st,
                                                  std::uint64_t limit) {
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
    ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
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

namespace {

bool holds_nul(const fs::path& path) {
  return path.native().find('\0') != std::string::npos;
}

} // namespace

std::expected<std::string, PlatformError> read_file(const fs::path& path, std::uint64_t limit) {
  // The system would open the name before the NUL byte.
  if (holds_nul(path)) {
    return std::unexpected(PlatformError::io(std::make_error_code(std::errc::invalid_argument)));
  }
  std::optional<Fd> fd;
  auto opened = open_file(path, O_RDONLY, fd);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  return read_fd(fd->get(), *opened, limit);
}

std::string foreign_file_reason(const struct stat& st, uid_t owner) {
  if (S_ISLNK(st.st_mode)) {
    return "a link, not a file of its own";
  }
  if (!S_ISREG(st.st_mode)) {
    return "not a regular file";
  }
  if (st.st_uid != owner) {
    return fmt::format("owned by user {}", st.st_uid);
  }
  if (st.st_nlink != 1) {
    return fmt::format("{} names (hard links), not one", st.st_nlink);
  }
  return {};
}

std::expected<OwnFile, OwnFileError> open_own_file(int dir, const char* name, int flags,
                                                   uid_t owner) {
  const int raw = ::openat(dir, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                           PRIVATE_FILE_MODE);
  if (raw < 0) {
    const int code = errno;
    if (code == ELOOP) {
      return std::unexpected(OwnFileError{EACCES, "a link, not a file of its own"});
    }
    return std::unexpected(OwnFileError{code, {}});
  }
  OwnFile file{Fd(raw), {}};
  if (::fstat(raw, &file.st) != 0) {
    return std::unexpected(OwnFileError{errno, {}});
  }
  if (std::string why = foreign_file_reason(file.st, owner); !why.empty()) {
    return std::unexpected(OwnFileError{EACCES, std::move(why)});
  }
  return file;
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

void for_each_entry(int dir, const std::function<void(const dirent&)>& visit) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) {
    return;
  }
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    visit(*entry);
  }
  ::closedir(entries);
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

PlatformError not_regular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? PlatformError::io(std::make_error_code(std::errc::is_a_directory))
                             : PlatformError::io("not a regular file");
}

std::expected<void, PlatformError> write_in_place(int dir, const std::string& name,
                                                  std::string_view content) {
  const int raw =
      ::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (raw < 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  if (!S_ISREG(st.st_mode)) {
    return std::unexpected(not_regular(st));
  }
  return overwrite(fd, static_cast<std::uint64_t>(st.st_size), content);
}

// The mode the umask gives a new file (0666 less its bits), read without changing the umask,
// which other threads may be using; 0600 when the system does not tell.
mode_t new_file_mode() {
  auto status = read_file("/proc/self/status", 64 * 1024);
  constexpr std::string_view KEY = "\nUmask:";
  const std::size_t at = status ? status->find(KEY) : std::string::npos;
  if (at == std::string::npos) {
    return PRIVATE_FILE_MODE;
  }
  unsigned mask = 0;
  if (std::sscanf(status->c_str() + at + KEY.size(), "%o", &mask) != 1) {
    return PRIVATE_FILE_MODE;
  }
  return static_cast<mode_t>(0666 & ~mask);
}

// Writes the content, flushes it and only then gives the file the mode (and owner) it is to
// have: a named file is made 0600 (`made_private`) and stays so until it is complete, so a file
// left by a killed save shows nobody else the text.
std::expected<void, PlatformError> fill(const Fd& fd, std::string_view content, FileMode mode,
                                        const struct stat* replaced, bool made_private) {
  if (auto written = write_all(fd.get(), content); !written) {
    return written;
  }
  if (::fsync(fd.get()) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  if (mode == FileMode::Private) {
    // Exactly 0600, whatever the umask or an older file's mode.
    ::fchmod(fd.get(), PRIVATE_FILE_MODE);
  } else if (replaced != nullptr) {
    // Keep the permissions (and, where allowed, the owner) of the file being replaced.
    if (replaced->st_uid != ::geteuid() || replaced->st_gid != ::getegid()) {
      (void)!::fchown(fd.get(), replaced->st_uid, replaced->st_gid);
    }
    ::fchmod(fd.get(), replaced->st_mode & 07777);
  } else if (made_private) {
    // A new document gets what the umask gives any new file.
    ::fchmod(fd.get(), new_file_mode());
  }
  return {};
}

std::string temp_name(const std::string& base) {
  return fmt::format(".{}.{}.tmp", base, unique_suffix());
}

// The process id in a temporary file name of temp_name's form for `base`
// (".<base>.<pid>.<16 hex digits>.tmp"); none for any other name.
std::optional<pid_t> temp_name_pid(std::string_view name, std::string_view base) {
  constexpr std::size_t HEX_DIGITS = 16;
  constexpr std::string_view END = ".tmp";
  if (!name.starts_with('.') || name.substr(1, base.size()) != base ||
      name.substr(1 + base.size(), 1) != "." || !name.ends_with(END)) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(base.size() + 2);
  rest.remove_suffix(END.size());
  const std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 9 || rest.size() - dot - 1 != HEX_DIGITS) {
    return std::nullopt;
  }
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  const std::string_view pid = rest.substr(0, dot);
  const std::string_view hex = rest.substr(dot + 1);
  if (!std::all_of(pid.begin(), pid.end(), is_digit) ||
      !std::all_of(hex.begin(), hex.end(), is_hex)) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool process_runs(pid_t pid) {
  return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes the temporary files that saves of `base` in this folder left when they were killed
// where the file system makes no file without a name: the user's own regular files of
// temp_name's form whose process no longer runs. A running save's file stays, and so does
// anything of another user's.
void remove_stale_temporaries(int dir, const std::string& base) {
  const uid_t user = ::geteuid();
  for_each_entry(dir, [&](const dirent& entry) {
    const std::optional<pid_t> pid = temp_name_pid(entry.d_name, base);
    struct stat st {};
    if (pid && !process_runs(*pid) &&
        ::fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == user) {
      ::unlinkat(dir, entry.d_name, 0);
    }
  });
}

// Links a finished file made without a name into the folder under a unique name. None when the
// system allows neither way of doing so (no capability for an empty path, no /proc).
std::optional<std::string> link_in(int dir, const Fd& fd, const std::string& base) {
  const std::string own = fmt::format("/proc/self/fd/{}", fd.get());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = temp_name(base);
    if (::linkat(fd.get(), "", dir, temp.c_str(), AT_EMPTY_PATH) == 0) {
      return temp;
    }
    if (errno != EEXIST) {
      // Without the capability an empty path needs: through the process's own descriptor.
      if (::linkat(AT_FDCWD, own.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return temp;
      }
      if (errno != EEXIST) {
        return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

// Closes the finished temporary file and renames it over `name`; on failure it is removed.
std::expected<void, PlatformError> rename_over(int dir, const std::string& temp,
                                               const std::string& name, Fd& fd) {
  if (fd.close() != 0 || ::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    const std::error_code error = last_error();
    ::unlinkat(dir, temp.c_str(), 0);
    return std::unexpected(PlatformError::io(error));
  }
  return {};
}

// Writes the content to a new file in the opened folder and renames it over `name` there; see
// replace_file. The file has no name until it is complete (O_TMPFILE), so a save killed midway
// leaves nothing behind; only where the file system cannot make such a file, or link it in, is
// it written under its unique name from the start, 0600 until complete, after the files that
// killed saves of the same name left there were removed.
std::expected<void, PlatformError> replace_in(int dir, const std::string& name,
                                              std::string_view content, NoTempFile fallback,
                                              FileMode mode, UnnamedFiles unnamed_files) {
  // Part of the name only: a target whose name is near the system's limit must still get a
  // temporary file.
  const std::string base = name.substr(0, 64);
  const mode_t new_mode = mode == FileMode::Private ? PRIVATE_FILE_MODE : 0666;
  struct stat old {};
  const bool replaces =
      ::fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  const struct stat* replaced = replaces ? &old : nullptr;

  if (const int unnamed = unnamed_files == UnnamedFiles::Try
                              ? ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, new_mode)
                              : -1;
      unnamed >= 0) {
    Fd fd(unnamed);
    if (auto filled = fill(fd, content, mode, replaced, false); !filled) {
      return filled;
    }
    if (std::optional<std::string> temp = link_in(dir, fd, base)) {
      return rename_over(dir, *temp, name, fd);
    }
  }

  remove_stale_temporaries(dir, base);
  std::string temp;
  int raw = -1;
  int create_error = EEXIST;
  for (int attempt = 0; attempt < 16 && raw < 0 && create_error == EEXIST; ++attempt) {
    temp = temp_name(base);
    // Private until complete: fill gives the file its mode once the text is in.
    raw = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                   PRIVATE_FILE_MODE);
    create_error = raw < 0 ? errno : 0;
  }
  if (raw < 0) {
    if (fallback == NoTempFile::WriteInPlace && replaces) {
      return write_in_place(dir, name, content);
    }
    return std::unexpected(
        PlatformError::io(std::error_code(create_error, std::generic_category())));
  }
  Fd fd(raw);
  if (auto filled = fill(fd, content, mode, replaced, true); !filled) {
    ::unlinkat(dir, temp.c_str(), 0);
    return filled;
  }
  return rename_over(dir, temp, name, fd);
}

PlatformError io_error(int code) {
  return PlatformError::io(std::error_code(code, std::generic_category()));
}

PlatformError refused_link_error() {
  return PlatformError::refused_link(std::string(REFUSED_LINK_TEXT));
}

// As many links as the kernel follows in one path.
constexpr int MAX_LINKS = 40;

// Where a write lands: the real folder it goes into, opened, with its path (no link in it) for
// the access checks, and the name in that folder.
struct Landing {
  Fd dir;
  fs::path folder;
  std::string name;
};

// Moves the walk to the folder a path or a link text starts from.
std::expected<void, PlatformError> start_at(const std::string& text, Landing& at) {
  const bool absolute = !text.empty() && text.front() == '/';
  std::error_code ec;
  at.folder = absolute ? fs::path("/") : fs::current_path(ec);
  if (ec) {
    at.folder = ".";
  }
  const int raw = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  at.dir = Fd(raw);
  return {};
}

// Puts the names of a path text in front of the names still to walk (`todo` is walked from its
// back). A text that ends in "/" names a folder: it ends in ".".
void push_names(const std::string& text, std::vector<std::string>& todo) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('/', begin), text.size());
    if (end > begin) {
      names.emplace_back(text.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  if (!text.empty() && text.back() == '/') {
    names.emplace_back(".");
  }
  todo.insert(todo.end(), names.rbegin(), names.rend());
}

// A link that someone else may have planted: one owned by neither the user nor root that lies
// in a folder where another user may make links (one with a group or other write bit, sticky or
// not), in a folder owned by another user (its owner may always make links there, whatever its
// mode, and root may write everywhere) or in one the user cannot write. In the program's own
// folders only the user's and root's links count: a folder narrowed at start may have been open
// when the link was made. The kernel's own link protection may be off; this holds regardless.
bool planted(const Landing& at, const struct stat& link, const WriteAccess& access,
             LinkTrust trust) {
  if (link.st_uid == access.user || link.st_uid == 0) {
    return false;
  }
  if (trust == LinkTrust::OwnOnly) {
    return true;
  }
  struct stat folder {};
  if (::fstat(at.dir.get(), &folder) != 0) {
    return true;
  }
  const bool open_to_others = (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return open_to_others || folder.st_uid != access.user || access.write_error(at.folder) != 0;
}

// The link's text, read from the opened link itself.
std::expected<std::string, PlatformError> link_text(const Fd& link, const struct stat& st) {
  std::string text(static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(link.get(), "", text.data(), text.size());
    if (n < 0) {
      return std::unexpected(PlatformError::io(last_error()));
    }
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2); // the link grew since it was examined
  }
}

// Walks the path one name at a time, as the kernel would, but examines every link on the way
// before following it, and never makes a folder. Gives the folder and name the write lands on:
// a missing last name is a new file; every other missing name fails with "not found".
std::expected<Landing, PlatformError> resolve_target(const fs::path& path,
                                                     const WriteAccess& access, LinkTrust trust) {
  // The system would open the name before a NUL byte.
  if (holds_nul(path)) {
    return std::unexpected(io_error(EINVAL));
  }
  const std::string& text = path.native();
  if (text.empty()) {
    return std::unexpected(io_error(ENOENT));
  }
  Landing at{Fd(-1), {}, {}};
  if (auto started = start_at(text, at); !started) {
    return std::unexpected(started.error());
  }
  std::vector<std::string> todo;
  push_names(text, todo);
  int links = 0;
  while (!todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    const bool last = todo.empty();
    const int raw = ::openat(at.dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0) {
      if (errno == ENOENT && last) {
        at.name = std::move(name);
        return at;
      }
      return std::unexpected(PlatformError::io(last_error()));
    }
    Fd step(raw);
    struct stat st {};
    if (::fstat(step.get(), &st) != 0) {
      return std::unexpected(PlatformError::io(last_error()));
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > MAX_LINKS) {
        return std::unexpected(io_error(ELOOP));
      }
      if (planted(at, st, access, trust)) {
        return std::unexpected(refused_link_error());
      }
      auto target = link_text(step, st);
      if (!target) {
        return std::unexpected(target.error());
      }
      if (target->empty()) {
        return std::unexpected(io_error(ENOENT));
      }
      if (target->front() == '/') {
        if (auto started = start_at(*target, at); !started) {
          return std::unexpected(started.error());
        }
      }
      push_names(*target, todo);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (last) {
        return std::unexpected(io_error(EISDIR));
      }
      // The folder's path follows the walk: "." stays, ".." goes up, as the kernel went.
      if (name == "..") {
        at.folder = at.folder.is_absolute() ? at.folder.parent_path() : at.folder / name;
      } else if (name != ".") {
        at.folder /= name;
      }
      at.dir = std::move(step);
      continue;
    }
    if (!last) {
      return std::unexpected(io_error(ENOTDIR));
    }
    at.name = std::move(name);
    return at;
  }
  return std::unexpected(io_error(ENOENT));
}

} // namespace

std::expected<void, PlatformError> write_through(const fs::path& path, std::string_view content,
                                                 NoTempFile fallback, FileMode mode,
                                                 const WriteAccess& access, LinkTrust trust,
                                                 UnnamedFiles unnamed) {
  auto landing = resolve_target(path, access, trust);
  if (!landing) {
    return std::unexpected(landing.error());
  }
  const int dir = landing->dir.get();
  const std::string& name = landing->name;
  // Renaming over a folder, FIFO or device would replace it; writing into one could block.
  struct stat existing {};
  if (::fstatat(dir, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(existing.st_mode)) {
      return std::unexpected(not_regular(existing));
    }
    // Replacing goes through the folder; the file's own permission decides, as it would for
    // a write in place.
    if (const int denied = access.write_error(landing->folder / name); denied != 0) {
      return std::unexpected(io_error(denied));
    }
  }
  return replace_in(dir, name, content, fallback, mode, unnamed);
}

std::expected<std::string, PlatformError> read_through(const fs::path& path, std::uint64_t limit,
                                                       const WriteAccess& access, LinkTrust trust) {
  auto landing = resolve_target(path, access, trust);
  if (!landing) {
    return std::unexpected(landing.error());
  }
  const int raw = ::openat(landing->dir.get(), landing->name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (raw < 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  Fd fd(raw);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  // A hard link another user made to a file of theirs.
  if (trust == LinkTrust::OwnOnly && st.st_uid != access.user && st.st_uid != 0) {
    return std::unexpected(PlatformError::io("Permission denied: a file owned by another user",
                                             std::make_error_code(std::errc::permission_denied)));
  }
  return read_fd(fd.get(), st, limit);
}

std::expected<void, PlatformError> replace_file(const fs::path& target, std::string_view content,
                                                NoTempFile fallback, FileMode mode,
                                                UnnamedFiles unnamed) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int raw = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  Fd dir(raw);
  return replace_in(dir.get(), target.filename().native(), content, fallback, mode, unnamed);
}

void append_json_string(std::string& out, std::string_view raw) {
  qn_json::append_quoted(out, qn_json::lossy_utf8(raw));
}

} // namespace qn_platform::file_util
