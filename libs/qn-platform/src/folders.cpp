#include "qn_platform/folders.hpp"

#include "file_util.hpp"
#include "qn_platform/log.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qn_platform {

namespace fs = std::filesystem;

namespace {

// An environment variable holding an absolute path; empty or relative values count as unset.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return std::nullopt;
  }
  return fs::path(value);
}

fs::path temp_dir() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  if (ec || p.empty()) {
    return fs::path("/tmp");
  }
  return p;
}

PlatformError untrusted(const fs::path& dir, std::string_view why) {
  return PlatformError::io(fmt::format("{}: {}", dir.string(), why),
                           std::make_error_code(std::errc::permission_denied));
}

// Whether `path` is `base` or lies inside it, comparing names only.
bool lies_in(const fs::path& path, const fs::path& base) {
  const fs::path p = path.lexically_normal();
  const fs::path b = base.lexically_normal();
  const auto b_end = std::mismatch(b.begin(), b.end(), p.begin(), p.end()).first;
  // A trailing separator normalises to an empty last name.
  return b_end == b.end() || (std::next(b_end) == b.end() && b_end->empty());
}

} // namespace

fs::path fallback_dir() {
  return temp_dir() / fmt::format("{}-{}", FALLBACK_NAME, ::geteuid());
}

std::expected<void, PlatformError> ensure_private_dir(const fs::path& dir, uid_t owner,
                                                      bool create) {
  bool made = false;
  if (create) {
    if (::mkdir(dir.c_str(), PRIVATE_DIR_MODE) == 0) {
      made = true;
    } else if (errno != EEXIST) {
      return std::unexpected(PlatformError::io(file_util::last_error()));
    }
  }
  // Checked on what was opened, without following a link in the last step: another user who
  // made the name first cannot swap what is checked for what is used.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT && !create) {
      return {};
    }
    if (code == ELOOP || code == ENOTDIR) {
      return std::unexpected(untrusted(dir, "not a folder of its own"));
    }
    return std::unexpected(PlatformError::io(std::error_code(code, std::generic_category())));
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  // A umask may have narrowed the mode of a folder made just now.
  if (ok && made && st.st_uid == owner && (st.st_mode & 07777) != PRIVATE_DIR_MODE) {
    ok = ::fchmod(fd, PRIVATE_DIR_MODE) == 0 && ::fstat(fd, &st) == 0;
  }
  const int code = errno;
  ::close(fd);
  if (!ok) {
    return std::unexpected(PlatformError::io(std::error_code(code, std::generic_category())));
  }
  if (!S_ISDIR(st.st_mode)) {
    return std::unexpected(untrusted(dir, "not a folder of its own"));
  }
  if (st.st_uid != owner) {
    return std::unexpected(untrusted(dir, fmt::format("owned by user {}", st.st_uid)));
  }
  if ((st.st_mode & 07777) != PRIVATE_DIR_MODE) {
    return std::unexpected(untrusted(dir, fmt::format("mode {:o}, not 700", st.st_mode & 07777)));
  }
  return {};
}

std::expected<void, PlatformError> check_state_location(const fs::path& path, bool create) {
  return check_state_location(path, create, ::geteuid());
}

std::expected<void, PlatformError> check_state_location(const fs::path& path, bool create,
                                                        uid_t owner) {
  const fs::path base = fallback_dir();
  if (!lies_in(path, base)) {
    return {};
  }
  return ensure_private_dir(base, owner, create);
}

std::optional<fs::path> roaming_app_data_dir() {
  if (auto xdg = absolute_env("XDG_DATA_HOME")) {
    return xdg;
  }
  if (auto home = absolute_env("HOME")) {
    return *home / ".local" / "share";
  }
  return std::nullopt;
}

std::optional<fs::path> local_app_data_dir() {
  if (auto xdg = absolute_env("XDG_CACHE_HOME")) {
    return xdg;
  }
  if (auto home = absolute_env("HOME")) {
    return *home / ".cache";
  }
  return std::nullopt;
}

ProjectFolders project_folders() {
  auto roaming = roaming_app_data_dir();
  auto local = local_app_data_dir();
  if (!roaming || !local) {
    const fs::path base = fallback_dir();
    return {base / "data", base / "config", base / "cache"};
  }
  fs::path roaming_base = *roaming / MAKER_NAME / PRODUCT_NAME;
  fs::path local_base = *local / MAKER_NAME / PRODUCT_NAME;
  return {roaming_base / "data", roaming_base / "config", local_base / "cache"};
}

fs::path data_dir() {
  return project_folders().data;
}
fs::path config_dir() {
  return project_folders().config;
}
fs::path cache_dir() {
  return project_folders().cache;
}

std::optional<fs::path> gui_state_dir(std::string_view app_name) {
  auto roaming = roaming_app_data_dir();
  if (!roaming) {
    return std::nullopt;
  }
  return *roaming / app_name / "data";
}

std::optional<fs::path> make_gui_state_dir(std::string_view app_name) {
  std::optional<fs::path> dir = gui_state_dir(app_name);
  if (!dir || !file_util::make_private_dirs(*dir)) {
    return std::nullopt;
  }
  return dir;
}

std::vector<StateFolder> state_folders(std::string_view app_name) {
  std::vector<StateFolder> out;
  const auto roaming = roaming_app_data_dir();
  const auto local = local_app_data_dir();
  if (roaming && local) {
    const fs::path product = fs::path(MAKER_NAME) / PRODUCT_NAME;
    out = {{*roaming, MAKER_NAME, false},
           {*roaming, product, false},
           {*roaming, product / "data", true},
           {*roaming, product / "data" / "state", true},
           {*roaming, product / "config", true},
           {*local, MAKER_NAME, false},
           {*local, product, false},
           {*local, product / "cache", false},
           {*local, product / "cache" / "history", true}};
  } else if (check_state_location(fallback_dir(), false)) {
    const fs::path base = fallback_dir();
    out = {{base, "data", true},
           {base, fs::path("data") / "state", true},
           {base, "config", true},
           {base, "cache", false},
           {base, fs::path("cache") / "history", true}};
  }
  if (roaming) {
    out.push_back({*roaming, app_name, false});
    out.push_back({*roaming, fs::path(app_name) / "data", true});
  }
  return out;
}

namespace {

// The folder at the end of the steps, opened without following a link on any step; -1 when a
// step is missing, a link, no folder, or a folder of another user (all in it is theirs).
int open_state_folder(const StateFolder& folder, uid_t owner) {
  int fd = ::open(folder.base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (auto step = folder.steps.begin(); fd >= 0 && step != folder.steps.end(); ++step) {
    // The last step is read and changed; the others are only passed through.
    const int access = std::next(step) == folder.steps.end() ? O_RDONLY : O_PATH;
    const int next = ::openat(fd, step->c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != owner)) {
      ::close(fd);
      fd = -1;
    }
  }
  return fd;
}

// A regular file of the owner's that others may use, or that runs as someone else. A file with
// more than one name is left alone: another user may have linked a file of the owner's from
// elsewhere into a folder that was open to them.
bool needs_narrowing(const struct stat& st, uid_t owner) {
  return S_ISREG(st.st_mode) && st.st_uid == owner && st.st_nlink == 1 && (st.st_mode & 07077) != 0;
}

// One regular file of the owner's, narrowed through a descriptor of the file itself.
void narrow_file(int dir, const char* name, uid_t owner) {
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) {
    // A file its owner may not read; the call refuses a link instead of following it.
    if (errno == EACCES && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        needs_narrowing(st, owner)) {
      (void)!::fchmodat(dir, name, st.st_mode & 0700, AT_SYMLINK_NOFOLLOW);
    }
    return;
  }
  if (::fstat(fd, &st) == 0 && needs_narrowing(st, owner)) {
    (void)!::fchmod(fd, st.st_mode & 0700);
  }
  ::close(fd);
}

void narrow_files_in(int dir, uid_t owner) {
  file_util::for_each_entry(dir, [&](const dirent& entry) {
    // Links, folders and the rest are known from the listing without a call of their own.
    if (entry.d_type != DT_REG && entry.d_type != DT_UNKNOWN) {
      return;
    }
    struct stat st {};
    if (::fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        needs_narrowing(st, owner)) {
      narrow_file(dir, entry.d_name, owner);
    }
  });
}

} // namespace

void narrow_state_folders(std::span<const StateFolder> folders, uid_t owner) {
  for (const StateFolder& folder : folders) {
    const int fd = open_state_folder(folder, owner);
    if (fd < 0) {
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      // The folder first: once it is private, nobody else can swap what lies in it.
      if ((st.st_mode & 07777) != PRIVATE_DIR_MODE) {
        (void)!::fchmod(fd, PRIVATE_DIR_MODE);
      }
      if (folder.holds_files) {
        narrow_files_in(fd, owner);
      }
    }
    ::close(fd);
  }
}

void narrow_state_modes(std::string_view app_name) {
  narrow_state_folders(state_folders(app_name), ::geteuid());
}

std::expected<void, PlatformError> purge_user_data(std::string_view app_name) {
  ProjectFolders folders = project_folders();
  std::vector<fs::path> dirs{folders.config, folders.data, folders.cache};
  // The GUI framework's folder joins the list only when the program's folders are the normal
  // ones; otherwise the fallback folders under the temporary folder are purged alone.
  if (roaming_app_data_dir() && local_app_data_dir()) {
    if (auto gui = gui_state_dir(app_name)) {
      dirs.push_back(*gui);
    }
  }
  return remove_dirs(dirs);
}

std::expected<void, PlatformError> remove_dirs(std::span<const fs::path> dirs) {
  for (const fs::path& dir : dirs) {
    // Folders in a shared place that are not the user's own are never walked into.
    if (auto trusted = check_state_location(dir, false); !trusted) {
      return std::unexpected(trusted.error());
    }
    std::error_code ec;
    fs::file_status st = fs::symlink_status(dir, ec);
    if (st.type() == fs::file_type::not_found) {
      continue;
    }
    if (ec) {
      return std::unexpected(PlatformError::io(ec));
    }
    fs::remove_all(dir, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory) {
        continue;
      }
      return std::unexpected(PlatformError::io(ec));
    }
    std::string text = dir.string();
    log::event(spdlog::level::info, log::ROOT, "已删除用户数据目录", {{"path", text}});
  }
  return {};
}

} // namespace qn_platform
