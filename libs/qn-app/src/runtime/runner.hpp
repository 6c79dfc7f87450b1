#pragma once

#include "runtime/frame_scheduler.hpp"
#include "runtime/gui.hpp"

#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <qn_platform/clipboard.hpp>
#include <qn_platform/folders.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_app::runner {

using gui::Duration;
using gui::TimePoint;
using namespace std::chrono_literals;

// The smallest inner size the window may have, in points.
inline constexpr std::pair<int, int> MIN_INNER_SIZE = {900, 600};

// An RGBA window icon, 8 bits per channel, rows top to bottom.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};

struct WindowOptions {
  std::string title{qn_platform::PRODUCT_NAME};
  std::optional<std::pair<int, int>> outer_position; // only when known
  std::pair<int, int> inner_size = {1280, 800};
  std::pair<int, int> min_inner_size = MIN_INNER_SIZE;
  bool maximized = false;
  std::optional<WindowIcon> icon;
};

// A size in points as screen coordinates at a content scale (pixels per point on X11, where
// screen coordinates are pixels); a scale that is not a positive number counts as 1.
std::pair<int, int> to_screen_units(std::pair<int, int> points, float content_scale);

// The inner size the window opens with: the asked size, at least the minimum.
std::pair<int, int> clamp_inner_size(std::pair<int, int> size, std::pair<int, int> minimum);

// A monitor's work area in screen coordinates.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The height assumed for the window system's title bar before the window exists.
inline constexpr int ASSUMED_TITLE_BAR_HEIGHT = 30;

// Saved geometry made to fit the monitors there are now: a position at which none of the
// title bar would lie on any monitor is dropped (the window system places the window), and a
// size beyond the largest monitor's work area is reduced to it, never below the minimum size.
// Without any monitor nothing changes.
void fit_to_monitors(WindowOptions& options, std::span<const ScreenArea> monitors);

enum class RunnerErrorKind : std::uint8_t {
  NoDisplay,      // the window system could not be reached
  NoOpenGl,       // no OpenGL 3.3 core context (or its loader failed)
  WindowCreation, // the window itself could not be made
  Framework,      // the GUI framework's back ends could not start
};

struct RunnerError {
  RunnerErrorKind kind;
  std::string detail; // the window system's own description, when it gave one
};

// Debug form of an error, as printed after "Error: " when the runner fails.
std::string debug_text(const RunnerError& error);

// What the runner drives: one call per frame, a save every auto-save interval and at
// shut-down. The object is dropped when the window has closed.
class Application {
public:
  virtual ~Application() = default;
  virtual void update(gui::Gui& gui) = 0;
  virtual void save() {}
  virtual Duration auto_save_interval() const { return 30s; }
  // The colour the window is cleared with before drawing (RGBA, 0..1).
  virtual std::array<float, 4> clear_color() const {
    return {8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f};
  }
};

// Builds the application once the window and the GUI context exist; the window's clipboard
// outlives the application.
using AppCreator = std::function<std::unique_ptr<Application>(gui::Gui&, qn_platform::Clipboard&)>;

// The GUI framework's own state file: "imgui.ini" in the folder the platform names for it
// (`qn_platform::gui_state_dir`), created first; empty when there is no such folder, and the
// layout is then kept for the run only. The program reads and writes it (`LayoutFile`).
std::string framework_state_file(std::string_view app_name);

// Opens the window, runs the frame loop until the window is closed, saves once more and drops
// the application. Failures of the window system or of OpenGL come back as an error.
std::expected<void, RunnerError> run_native(std::string_view app_name, const WindowOptions& options,
                                            AppCreator creator);

} // namespace qn_app::runner
