#pragma once
// The open and save dialogs. On Linux they are `zenity --file-selection`, started without a
// shell and waited for on the calling (window) thread. A dialog that cannot be shown (no zenity,
// no display) counts as cancelled; nothing is logged either way.
//
// `stop_fd`, when not -1, is a descriptor that becomes readable when the program is to end:
// the dialog's program is then ended and the dialog counts as cancelled.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn_platform {

struct DialogFilter {
  std::string_view name;
  std::vector<std::string_view> extensions;
};

// "JSON" (json, json5, jsonc, txt), then "All files" (*).
const std::vector<DialogFilter>& dialog_filters();

// What a Save dialog offers besides its title.
struct SaveDialog {
  // The name the dialog starts with.
  std::string_view default_name;
  // The folder it opens in; empty leaves that to the system.
  std::filesystem::path folder;
  // The type of the document saved, as the first filter with "All files" after it; none gives
  // dialog_filters().
  std::optional<DialogFilter> own_type;
};

std::optional<std::filesystem::path> pick_open_file(std::string_view title, int stop_fd = -1);
std::optional<std::filesystem::path> pick_save_file(std::string_view title,
                                                    const SaveDialog& dialog, int stop_fd = -1);
std::optional<std::filesystem::path>
pick_save_file(std::string_view title, std::string_view default_name, int stop_fd = -1);

} // namespace qn_platform
