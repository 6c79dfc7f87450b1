#pragma once
// One window at a time: the named lock and the second-start hand-over file. On Linux the lock is
// an flock on a file named after the lock name and the user id in $XDG_RUNTIME_DIR (else the
// temporary folder); it dies with the process, so a crash leaves no stale lock.

#include "qn_platform/error.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qn_platform::single_instance {

inline constexpr std::string_view MUTEX_NAME = "com.korvex.quillnest";
// The most paths one hand-over carries; a list waiting to be taken holds no more either.
inline constexpr std::size_t MAX_HANDED_OVER_PATHS = 1000;

struct InstanceOutcome;

// The held lock. Moving hands it over; destruction releases it.
class InstanceGuard {
public:
  InstanceGuard(InstanceGuard&& other) noexcept;
  InstanceGuard& operator=(InstanceGuard&& other) noexcept;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard();

  const std::filesystem::path& lock_path() const noexcept { return path_; }

private:
  InstanceGuard(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
  friend std::expected<InstanceOutcome, PlatformError> acquire(std::string_view name);
};

struct InstanceOutcome {
  enum class Kind { Acquired, AlreadyRunning };
  Kind kind = Kind::AlreadyRunning;
  // Held when kind is Acquired.
  std::optional<InstanceGuard> guard;

  bool acquired() const noexcept { return kind == Kind::Acquired; }
};

// The lock file for a lock name: "<name>-<uid>.lock" in $XDG_RUNTIME_DIR, else the temporary
// folder.
std::filesystem::path lock_file_path(std::string_view name);

// Takes the lock: Acquired with the guard, AlreadyRunning when another open lock holds it, or
// SingleInstance when no lock can be had (a lock file owned by another user included). The
// user's own lock file is narrowed to 0600 when it is wider.
std::expected<InstanceOutcome, PlatformError> acquire(std::string_view name);

// The hand-over file: the data folder's state/pending-open.json.
std::filesystem::path pending_open_path();

// Adds the paths, made absolute, to the list waiting in the hand-over file (one compact JSON
// array of path texts, see path_text.hpp), under a lock that the taker also holds; the list
// keeps at most MAX_HANDED_OVER_PATHS paths. An empty list touches nothing. A waiting list that is
// not the user's own file of one name is not added to but replaced; a lock file that is not
// gives Io (Permission denied) rather than a wait another user could make endless.
std::expected<void, PlatformError> forward_paths(const std::filesystem::path& pending_path,
                                                 std::span<const std::filesystem::path> paths);

// Takes the hand-over list (empty when there is none, or while a writer holds its lock), at most
// MAX_HANDED_OVER_PATHS paths, their bytes as they were handed over; problems only log warnings.
// A path that is not absolute, or whose text decodes to a NUL byte, is left out with a warning.
// A list, or a lock file beside it, that is a link, another user's or a file with more than one
// name is ignored and left as it is (another user may have planted it while the folder was open
// to them).
std::vector<std::filesystem::path> take_pending_paths(const std::filesystem::path& pending_path);

} // namespace qn_platform::single_instance

namespace qn_platform {
using single_instance::InstanceGuard;
using single_instance::InstanceOutcome;
} // namespace qn_platform
