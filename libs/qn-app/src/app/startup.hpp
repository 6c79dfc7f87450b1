#pragma once
// Start-up: the command line, the single-instance lock, the window options and the window icon
// compiled into the program.

#include "runtime/gui.hpp"
#include "runtime/runner.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <qn_platform/clipboard.hpp>
#include <qn_platform/config.hpp>
#include <qn_platform/single_instance.hpp>
#include <span>
#include <string>
#include <vector>

namespace qn_app {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, as a launcher may
// leave them: otherwise the next file opened (the log's output, the X connection) would take
// its number and be read or written as a standard stream.
void open_closed_standard_streams();

// The 128 by 128 PNG window icon compiled into the program.
std::span<const unsigned char> embedded_window_icon();

// Decodes a PNG window icon: 8-bit RGBA as it is, 8-bit RGB widened with alpha 255; anything
// else, or bytes that do not decode, give no icon and a warning.
std::optional<runner::WindowIcon> decode_window_icon(std::span<const unsigned char> png);

// Whether a path's file name ends in .json, .json5 or .jsonc (any ASCII letter case); a name
// whose only full stop is its first character has no extension.
bool has_json_extension(const std::filesystem::path& path);

// A path the command line or a second start may open, made absolute: one with a JSON extension
// that names an existing regular file (links followed). None for folders, links to folders,
// dangling links, FIFOs and devices, and entries that cannot be examined.
std::optional<std::filesystem::path> openable_path(const std::filesystem::path& path);

// The arguments to open, in order, by openable_path; the others are dropped without a message.
std::vector<std::filesystem::path> file_arguments(std::span<const std::string> arguments);

// The paths a second start handed over that may be opened, by the command line's rules, at most
// MAX_HANDED_OVER_PATHS of them.
std::vector<std::filesystem::path> openable_paths(std::span<const std::filesystem::path> paths);

// The window as the saved state describes it: the position only when both coordinates are
// known, the saved size, maximised when it was, the minimum size and the icon.
runner::WindowOptions window_options(const qn_platform::config::WindowState& state,
                                     std::optional<runner::WindowIcon> icon);

// Builds the application once the window exists, hands it the single-instance lock and opens
// the command line's files.
std::unique_ptr<runner::Application>
app_creator(gui::Gui& gui, qn_platform::Clipboard& clipboard,
            std::optional<qn_platform::single_instance::InstanceGuard> guard,
            std::span<const std::filesystem::path> paths);

} // namespace qn_app
