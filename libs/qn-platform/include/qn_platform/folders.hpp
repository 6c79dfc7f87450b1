#pragma once
// The program's folders under the user's profile, the data purge, and the folder of the GUI
// framework's own state. On Linux the roaming application-data folder is $XDG_DATA_HOME (else
// $HOME/.local/share) and the local one $XDG_CACHE_HOME (else $HOME/.cache); an empty or
// relative value counts as unset. When either cannot be had, all three program folders lie in a
// folder of the user's own under the temporary folder ("quillnest-<uid>"), which is used only
// while it is private to the user. Nothing is cached; the folder getters create nothing.

#include "qn_platform/error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qn_platform {

inline constexpr std::string_view MAKER_NAME = "korvex";
inline constexpr std::string_view PRODUCT_NAME = "Quillnest";
inline constexpr std::string_view FALLBACK_NAME = "quillnest";
// The only mode a folder of the program's state may have when it lies in a shared place.
inline constexpr mode_t PRIVATE_DIR_MODE = 0700;

struct ProjectFolders {
  std::filesystem::path data;
  std::filesystem::path config;
  std::filesystem::path cache;
};

// The roaming and local application-data folders, when they can be had.
std::optional<std::filesystem::path> roaming_app_data_dir();
std::optional<std::filesystem::path> local_app_data_dir();

// The stand-in for the known folders: "quillnest-<uid>" in the temporary folder.
std::filesystem::path fallback_dir();

ProjectFolders project_folders();
std::filesystem::path data_dir();
std::filesystem::path config_dir();
std::filesystem::path cache_dir();

// The GUI framework's state folder: the roaming folder joined with the application name and
// "data"; none when the roaming folder cannot be had.
std::optional<std::filesystem::path> gui_state_dir(std::string_view app_name);

// gui_state_dir, made when missing with every new folder 0700 like the program's own folders;
// none when the roaming folder cannot be had or the folder cannot be made.
std::optional<std::filesystem::path> make_gui_state_dir(std::string_view app_name);

// Whether a folder is private to `owner`: a real folder (the last step is no link), owned by
// `owner`, with mode 0700. With `create`, a missing folder is made with that mode first; without,
// a missing folder passes (there is nothing in it to trust). Io with a reason otherwise.
std::expected<void, PlatformError> ensure_private_dir(const std::filesystem::path& dir, uid_t owner,
                                                      bool create);

// Before the program reads or writes a path of its own state: when the path lies in the
// fallback folder, that folder must be private to the user (made when missing, with `create`).
// Paths elsewhere pass unchecked. Io when the folder cannot be trusted: nothing may be kept there.
std::expected<void, PlatformError> check_state_location(const std::filesystem::path& path,
                                                        bool create = true);
std::expected<void, PlatformError> check_state_location(const std::filesystem::path& path,
                                                        bool create, uid_t owner);

// One folder of the program's state: the steps below `base` are the program's own (`base` is the
// user's known folder or the checked fallback folder, taken as it is named). With `holds_files`,
// the program keeps files directly in it.
struct StateFolder {
  std::filesystem::path base;
  std::filesystem::path steps;
  bool holds_files = false;
};

// Every folder the program and the GUI framework (state of `app_name`) keep state in, each one
// after the folders it lies in: the maker and product folders, data, data/state, config, cache,
// cache/history and the GUI framework's folder. In the fallback folder only while that folder is
// private to the user.
std::vector<StateFolder> state_folders(std::string_view app_name);

// Narrows what an earlier run, or an older version, left wider: each folder owned by `owner`
// becomes 0700, and each regular file owned by `owner` directly in a folder that holds files
// loses its group and other bits (0644 and 0666 become 0600; the owner's bits stay). No link is
// followed: a step that is a link ends that folder's walk, and a link inside a folder is left as
// it is; so is a file with more than one hard link (it may be a file of the user's elsewhere).
// Anything owned by another user is left as it is, and so is everything in their folders. Costs one
// directory read and one status call per file of a folder that holds files, plus an open and a mode
// change for each file narrowed; missing folders cost nothing. Never fails.
void narrow_state_folders(std::span<const StateFolder> folders, uid_t owner);

// At start: narrow_state_folders on state_folders(app_name) for the user.
void narrow_state_modes(std::string_view app_name);

// Deletes the config, data and cache folders and, when the known folders can be had, the GUI
// framework's state folder of `app_name`.
std::expected<void, PlatformError> purge_user_data(std::string_view app_name);

// Removes each folder with its contents, in order. A missing folder is skipped; the first other
// failure stops with Io and leaves the folders after it untouched.
std::expected<void, PlatformError> remove_dirs(std::span<const std::filesystem::path> dirs);

} // namespace qn_platform
