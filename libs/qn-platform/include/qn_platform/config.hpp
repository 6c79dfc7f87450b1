#pragma once
// The settings file (`settings.json` in the config folder) and the window-state file
// (`state/window.json` in the data folder): the records, their defaults, the reading rules and
// the two-space pretty file form. Reading never fails: a missing, unreadable or malformed file
// gives the defaults.

#include "qn_platform/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn_platform::config {

struct EditorSettings {
  bool show_line_numbers = true;
  bool word_wrap = false;
  std::uint8_t tab_size = 2;
  friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

struct HistorySettings {
  bool enabled = true;
  std::size_t max_records = 500;
  friend bool operator==(const HistorySettings&, const HistorySettings&) = default;
};

// Members in file order; the member initialisers are the defaults.
struct Settings {
  std::uint32_t schema_version = 1;
  std::string locale = "zh-CN";
  std::string theme = "system";
  float font_scale = 1.0f;
  std::uint8_t indent_size = 2;
  bool sort_keys = false;
  // The paths' bytes, exactly (written to the file as path texts, path_text.hpp).
  std::vector<std::string> recent_files;
  std::size_t max_recent_files = 10;
  EditorSettings editor;
  HistorySettings history;
  friend bool operator==(const Settings&, const Settings&) = default;
};

struct WindowState {
  float width = 1280.0f;
  float height = 800.0f;
  bool maximized = false;
  std::optional<float> x;
  std::optional<float> y;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Magnitude above which a loaded window size or position counts as garbage.
inline constexpr float MAX_WINDOW_COORDINATE = 100'000.0f;

std::filesystem::path settings_path();
std::filesystem::path window_state_path();

Settings load_settings();
Settings load_settings_from(const std::filesystem::path& path);
std::expected<void, PlatformError> save_settings(const Settings& settings);
std::expected<void, PlatformError> save_settings_to(const std::filesystem::path& path,
                                                    const Settings& settings);

WindowState load_window_state(const std::filesystem::path& path);
std::expected<void, PlatformError> save_window_state(const std::filesystem::path& path,
                                                     const WindowState& state);

// Any file of the program's own state, as bytes; the settings and the window state go through
// these too, and so does the state the GUI framework keeps for the program. Private to the user:
// folders 0700, the file 0600, replaced whole through a temporary file renamed over it, so a hard
// link at the path is replaced, never written through. A link the user made (into a dotfiles
// folder) is followed; one owned by neither the user nor root is refused (RefusedLink) and
// left as it is, and reading refuses a file owned by neither too. A missing file gives Io "not
// found"; in the fallback folder both need that folder private to the user.
std::expected<std::string, PlatformError> read_state_bytes(const std::filesystem::path& path);
std::expected<void, PlatformError> write_state_bytes(const std::filesystem::path& path,
                                                     std::string_view bytes);

// The reading rules on a text: an object (by key) or an array (by position); unknown keys
// ignored; a number that does not fit its member's type (out of range, a float that turns
// infinite) leaves that member at its default; a repeated key, a value of the wrong type, too
// many items or trailing text reject the whole text with a reason. The schema-version rule (0 reads
// as 1) is applied by load_settings_from, not here.
std::expected<Settings, std::string> parse_settings(std::string_view text);
std::expected<WindowState, std::string> parse_window_state(std::string_view text);

// The file form without the final line feed: two-space pretty JSON in member order. A float
// that is not finite is written as its member's default (a position as null, none).
std::string settings_to_json(const Settings& settings);
std::string window_state_to_json(const WindowState& state);

// The shortest text that reads back as the same 32-bit float, always with a fraction or an
// exponent ("1.15", "1.0", "1e+20"); "null" when not finite.
std::string format_float(float value);

} // namespace qn_platform::config

namespace qn_platform {
using config::EditorSettings;
using config::HistorySettings;
using config::Settings;
using config::WindowState;
} // namespace qn_platform
