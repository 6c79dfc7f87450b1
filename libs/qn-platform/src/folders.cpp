#include "qn_platform/folders.hpp"

#include "qn_platform/log.hpp"

#include <cstdlib>
#include <string>
#include <system_error>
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

} // namespace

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
    fs::path base = temp_dir() / FALLBACK_NAME;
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
