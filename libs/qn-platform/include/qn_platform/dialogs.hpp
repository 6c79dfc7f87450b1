#pragma once
// The open and save dialogs. On Linux they are `zenity --file-selection`, started without a
// shell and waited for on the calling (window) thread. A dialog that cannot be shown (no zenity,
// no display) counts as cancelled; nothing is logged either way.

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

std::optional<std::filesystem::path> pick_open_file(std::string_view title);
std::optional<std::filesystem::path> pick_save_file(std::string_view title,
                                                    std::string_view default_name);

} // namespace qn_platform
