/*
 * Prepares the process and opens the window. run first guards the standard streams, installs
 * logging and sets the JSON heap to keep freed memory for reuse. It then handles --purge-data,
 * which purges the user data and ends the run. Next it filters the file arguments, checks the
 * state folder and takes the single-instance lock. If another instance holds the lock, this start
 * hands its paths over and exits. Otherwise it builds the window options from the saved window
 * state and the embedded icon, and runs the native loop. app_creator then passes the lock guard
 * and the paths into the App.
 */
#include "app/startup.hpp"

#include "app/app.hpp"
#include "model/tool_kind.hpp"
#include "qn_app/app.hpp"
#include "qn_json/heap.hpp"
#include "qn_platform/folders.hpp"
#include "runtime/log.hpp"
#include "runtime/runner.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stb_image.h>
#include <string>
#include <system_error>
#include <unistd.h>

extern "C" {
extern const unsigned char qn_embedded_window_icon[];
extern const unsigned char qn_embedded_window_icon_end[];
}

namespace qn_app {

namespace {
constexpr std::string_view TARGET = "qn_app";
namespace fs = std::filesystem;
namespace si = qn_platform::single_instance;
} // namespace

void open_closed_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // F_GETFD fails with EBADF only for a closed descriptor. Any other outcome, including a
    // different errno, leaves the descriptor as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free number: this one, as those below it are open by now.
    const int opened = ::open("/dev/null", O_RDWR);
    // When open fails, the descriptor simply stays closed. When it returned fd itself, there is
    // nothing left to move.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

std::optional<runner::WindowIcon> decode_window_icon(std::span<const unsigned char> png) {
  // stb takes the buffer length as an int, so the span size is narrowed here.
  const int size = static_cast<int>(png.size());
  int width = 0, height = 0, channels = 0;
  if (png.empty() || stbi_info_from_memory(png.data(), size, &width, &height, &channels) == 0) {
    log::event(spdlog::level::warn, TARGET, "窗口图标读取失败",
               {{"error", stbi_failure_reason() ? stbi_failure_reason() : "unknown"}});
    return std::nullopt;
  }
  // A 16-bit PNG passes stbi_info but is rejected below. For example, 16-bit RGBA is logged with
  // bit_depth 16 and gives no icon.
  const int bit_depth = stbi_is_16_bit_from_memory(png.data(), size) ? 16 : 8;
  if ((channels != 3 && channels != 4) || bit_depth != 8) {
    log::event(spdlog::level::warn, TARGET, "窗口图标像素格式不受支持，跳过设置",
               {{"color_type", channels == 1   ? "Grayscale"
                               : channels == 2 ? "GrayscaleAlpha"
                               : channels == 3 ? "Rgb"
                                               : "Rgba"},
                {"bit_depth", std::to_string(bit_depth)}});
    return std::nullopt;
  }
  // RGB pixels are widened with alpha 255.
  unsigned char* pixels = stbi_load_from_memory(png.data(), size, &width, &height, &channels, 4);
  if (pixels == nullptr) {
    log::event(spdlog::level::warn, TARGET, "窗口图标解码失败",
               {{"error", stbi_failure_reason() ? stbi_failure_reason() : "unknown"}});
    return std::nullopt;
  }
  runner::WindowIcon icon{
      width, height, std::vector<unsigned char>(pixels, pixels + std::size_t(width) * height * 4)};
  stbi_image_free(pixels);
  return icon;
}

std::span<const unsigned char> embedded_window_icon() {
  // The length is the distance between the start and end symbols of the embedded bytes.
  return {qn_embedded_window_icon,
          static_cast<std::size_t>(qn_embedded_window_icon_end - qn_embedded_window_icon)};
}

bool has_json_extension(const fs::path& path) {
  const std::string ext = file_extension_lower(path);
  return ext == "json" || ext == "json5" || ext == "jsonc";
}

std::optional<fs::path> openable_path(const fs::path& path) {
  // The extension is tested before touching the filesystem, so arguments without a JSON extension
  // cause no disk access.
  if (path.empty() || !has_json_extension(path)) {
    return std::nullopt;
  }
  // Links are followed: a link to a folder is a folder, a dangling link names nothing.
  // Only regular files: reading a FIFO or a device would block the window or never end.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) {
    return std::nullopt;
  }
  // Kept as tab paths and recent files, a path must name the same file wherever the program
  // later runs.
  fs::path absolute = fs::absolute(path, ec);
  // If absolute fails, the path is kept as given rather than dropped.
  return ec ? path : std::move(absolute);
}

std::vector<fs::path> file_arguments(std::span<const std::string> arguments) {
  std::vector<fs::path> kept;
  for (const std::string& argument : arguments) {
    if (auto path = openable_path(fs::path(argument))) {
      kept.push_back(std::move(*path));
    }
  }
  return kept;
}

std::vector<fs::path> openable_paths(std::span<const fs::path> paths) {
  std::vector<fs::path> kept;
  // The cap applies to the handed-over paths before filtering. Paths past the limit are ignored
  // even when earlier ones fail the checks.
  for (const fs::path& path : paths.first(std::min(paths.size(), si::MAX_HANDED_OVER_PATHS))) {
    if (auto openable = openable_path(path)) {
      kept.push_back(std::move(*openable));
    }
  }
  return kept;
}

runner::WindowOptions window_options(const qn_platform::config::WindowState& state,
                                     std::optional<runner::WindowIcon> icon) {
  // Sizes and positions come sane from the loader (finite, within 100,000).
  auto whole = [](float v) { return static_cast<int>(std::lround(v)); };
  runner::WindowOptions options;
  options.title = std::string(qn_platform::PRODUCT_NAME);
  if (state.x && state.y) {
    options.outer_position = std::pair{whole(*state.x), whole(*state.y)};
  }
  options.inner_size = {whole(state.width), whole(state.height)};
  options.min_inner_size = runner::MIN_INNER_SIZE;
  options.maximized = state.maximized;
  options.icon = std::move(icon);
  return options;
}

std::unique_ptr<runner::Application> app_creator(gui::Gui& gui, qn_platform::Clipboard& clipboard,
                                                 std::optional<si::InstanceGuard> guard,
                                                 std::span<const fs::path> paths) {
  std::unique_ptr<App> app = App::create(gui, clipboard);
  app->instance_guard = std::move(guard);
  app->open_paths(paths, gui);
  return app;
}

int run(int argc, char** argv) {
  open_closed_standard_streams();
  log::install_stdout_logger(log::LogFilter::from_env_value(std::getenv(log::FILTER_VARIABLE)));
  qn_json::keep_freed_heap_for_reuse();

  std::vector<std::string> arguments;
  // argv[0], the program itself, is skipped.
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
  }
  for (const std::string& argument : arguments) {
    // --purge-data anywhere on the line wins over any files. The run returns 0 whether or not the
    // purge succeeded, and no window opens.
    if (argument == "--purge-data") {
      auto purged = qn_platform::purge_user_data(qn_platform::PRODUCT_NAME);
      if (purged) {
        log::event(spdlog::level::info, TARGET, "用户数据已彻底清理");
      } else {
        log::event(spdlog::level::err, TARGET, "用户数据清理失败",
                   {{"error", purged.error().display()}});
      }
      return 0;
    }
  }
  // The paths are gathered before the lock is taken, so a second start can forward them.
  std::vector<fs::path> paths = file_arguments(arguments);

  // With no per-user folder, state lives in a folder of the user's own under the temporary
  // folder; when another user holds that name, nothing is read or kept there.
  const fs::path state_folder = qn_platform::data_dir();
  // An untrusted folder only produces a warning; start-up goes on.
  if (auto trusted = qn_platform::check_state_location(state_folder); !trusted) {
    log::event(spdlog::level::warn, TARGET, "用户数据目录不可信，本次运行不保存状态",
               {{"path", state_folder.string()}, {"error", trusted.error().message()}});
  }

  std::optional<si::InstanceGuard> guard;
  auto lock = si::acquire(si::MUTEX_NAME);
  // When the lock cannot even be created, guard stays empty and this instance runs alongside any
  // others.
  if (!lock) {
    log::event(spdlog::level::warn, TARGET, "单实例锁创建失败，按多实例模式继续启动",
               {{"error", lock.error().display()}});
  } else if (!lock->acquired()) {
    // Forwarding happens only when there are paths. The second start exits with 0 whether or not
    // the hand-over worked.
    if (!paths.empty()) {
      auto forwarded = si::forward_paths(si::pending_open_path(), paths);
      if (!forwarded) {
        log::event(spdlog::level::warn, TARGET, "二次启动参数转发失败",
                   {{"error", forwarded.error().display()}});
      }
    }
    return 0;
  } else {
    guard = std::move(lock->guard);
  }

  // Folders and files an older version left open to others become the user's alone.
  qn_platform::narrow_state_modes(qn_platform::PRODUCT_NAME);

  const qn_platform::config::WindowState state =
      qn_platform::config::load_window_state(qn_platform::config::window_state_path());
  const runner::WindowOptions options =
      window_options(state, decode_window_icon(embedded_window_icon()));
  // The creator lambda captures guard and paths by reference. It moves guard out, so the lock ends
  // up in the App's instance_guard.
  auto result =
      runner::run_native(qn_platform::PRODUCT_NAME, options,
                         [&guard, &paths](gui::Gui& gui, qn_platform::Clipboard& clipboard) {
                           return app_creator(gui, clipboard, std::move(guard), paths);
                         });
  // A failed run writes the runner's error text to stderr and exits with 1.
  if (!result) {
    const std::string line = "Error: " + runner::debug_text(result.error()) + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  return 0;
}

} // namespace qn_app
