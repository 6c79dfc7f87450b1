#pragma once
// File helpers shared by the platform modules: bounded reads that never block on special
// files, and whole-file replacement through a uniquely named temporary file.

#include "qn_json/unicode.hpp"
#include "qn_platform/error.hpp"
#include "qn_platform/files.hpp"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qn_platform::file_util {

inline constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

// The error of the last failed system call.
inline std::error_code last_error() {
  return {errno, std::generic_category()};
}

// A descriptor closed when it goes.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) {
        ::close(fd_);
      }
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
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

// Calls `visit` with each entry of the opened folder `dir` ("." and ".." too). The listing gets
// a descriptor of its own, so `dir` may be an O_PATH one and stays open; a folder that cannot be
// listed gives no call.
void for_each_entry(int dir, const std::function<void(const dirent&)>& visit);

// Reads a regular file whole. Opens without blocking (a FIFO or device is refused with Io, not
// waited on) and reads at most `limit` + 1 bytes: a larger file gives FileTooLarge. A missing
// file gives Io whose io_code() is errc::no_such_file_or_directory.
// A path holding a NUL byte is refused (EINVAL): the system would open the name before it.
std::expected<std::string, PlatformError> read_file(const std::filesystem::path& path,
                                                    std::uint64_t limit = NO_LIMIT);

// The modes of the program's own files and folders: nobody else may read them.
inline constexpr mode_t PRIVATE_FILE_MODE = 0600;

// Creates the missing folders of a path, each with mode 0700; folders that exist stay as they
// are. Io when a step is not a folder or cannot be made.
std::expected<void, PlatformError> make_private_dirs(const std::filesystem::path& dir);

// Reads an opened file whole (its status in `st`) as read_file does.
std::expected<std::string, PlatformError> read_fd(int fd, const struct stat& st,
                                                  std::uint64_t limit = NO_LIMIT);

// Why an entry of the program's folders (its status taken without following a link) is not a file
// of `owner`'s own: a link, not a regular file, another user's, or more than one name (a hard link
// another user may have made to a file of theirs or of the user's). Empty when it is.
std::string foreign_file_reason(const struct stat& st, uid_t owner);

// A file opened by open_own_file, with its status.
struct OwnFile {
  Fd fd;
  struct stat st;
};

// Why open_own_file gave no file: the errno, with the reason when the entry was refused (a link,
// or what foreign_file_reason names; the errno is then EACCES). `refused` is empty for a plain
// failure of the system call.
struct OwnFileError {
  int code;
  std::string refused;
};

// Opens `name` in the folder `dir` (AT_FDCWD: a path) with `flags`, never following a link in its
// last step nor waiting on a FIFO or device, when it is a file of `owner`'s own by
// foreign_file_reason. A file made with O_CREAT is 0600.
std::expected<OwnFile, OwnFileError> open_own_file(int dir, const char* name, int flags,
                                                   uid_t owner);

// Whether an Io error means the file does not exist.
bool is_not_found(const PlatformError& error) noexcept;

// What replace_file does when no temporary file can be made beside the target.
enum class NoTempFile : std::uint8_t {
  Fail,
  // Overwrite the existing target in place: room for the whole content is reserved first, so a
  // full disk fails before the old content changes.
  WriteInPlace,
};

// The mode a replaced file gets.
enum class FileMode : std::uint8_t {
  // The replaced file's mode (and owner, where allowed); a new file as the umask says.
  KeepOld,
  // Always 0600: the program's own state.
  Private,
};

// Whether the temporary file is first made without a name (O_TMPFILE). Never: as on a file system
// that cannot (FUSE, some network file systems); for tests.
enum class UnnamedFiles : std::uint8_t {
  Try,
  Never,
};

// Writes the content to a new file beside the target, flushes it and renames it over the target,
// so readers see the old file or the new one, never a partial one. The new file has no name until
// it is complete where the file system allows (a save killed midway leaves nothing behind), else a
// unique one (".<name>.<pid>.<hex>.tmp"), 0600 until complete; such files that killed saves of the
// same name left, whose process no longer runs, are removed first. A link named as the target is
// replaced, not followed. The folder must exist. On failure the temporary file is removed and the
// target is untouched.
std::expected<void, PlatformError> replace_file(const std::filesystem::path& target,
                                                std::string_view content,
                                                NoTempFile fallback = NoTempFile::Fail,
                                                FileMode mode = FileMode::Private,
                                                UnnamedFiles unnamed = UnnamedFiles::Try);

// Which symbolic links on the way to a file are followed.
enum class LinkTrust : std::uint8_t {
  // A user's document: the user's and root's links anywhere, anyone's in a folder of the user's
  // own that only the user may write.
  OthersInPrivateFolders,
  // The program's own state: the user's and root's links only. Its folders are narrowed at start,
  // so a private folder is no proof that the link was made while it was private.
  OwnOnly,
};

// Replaces a file whose path may hold symbolic links. The path is walked one name at a time and
// every link on the way is examined before it is followed: one that someone else may have planted
// (owned by neither `access.user` nor root, and by `trust` not to be followed where it lies) is
// refused with REFUSED_LINK_TEXT ("Permission denied"), whatever the kernel's own link protection
// says. No folder is ever made: a missing folder on the way (also one a link names) fails with
// "not found"; a missing last name is a new file in the folder the walk reached. The file found is
// replaced through a temporary file beside it. An existing file the user may not write is refused
// with that error, as an in-place write would be; a target that is not a regular file, and a path
// holding a NUL byte, are refused with Io.
std::expected<void, PlatformError>
write_through(const std::filesystem::path& path, std::string_view content, NoTempFile fallback,
              FileMode mode, const WriteAccess& access,
              LinkTrust trust = LinkTrust::OthersInPrivateFolders,
              UnnamedFiles unnamed = UnnamedFiles::Try);

// Reads a file as read_file does, walking the path as write_through does: a link someone else may
// have planted is refused. With OwnOnly, a file owned by neither the user nor root (a hard link
// another user planted) is refused too ("Permission denied"). A missing file gives "not found".
std::expected<std::string, PlatformError> read_through(const std::filesystem::path& path,
                                                       std::uint64_t limit,
                                                       const WriteAccess& access, LinkTrust trust);

// A name part that no other process or call uses: the process id and random hex digits.
std::string unique_suffix();

// Writes everything, retrying short writes and interrupted calls.
std::expected<void, PlatformError> write_all(int fd, std::string_view content);

// Appends a JSON string literal with the standard escapes; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

} // namespace qn_platform::file_util
