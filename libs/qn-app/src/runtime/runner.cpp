#include "runtime/runner.hpp"

#include "runtime/clipboard.hpp"
#include "runtime/dialog_input.hpp"
#include "runtime/glfw_events.hpp"
#include "runtime/key_layout.hpp"
#include "runtime/layout_file.hpp"
#include "runtime/log.hpp"
#include "runtime/signals.hpp"
#include "theme/system_theme.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <system_error>

namespace qn_app::runner {

std::pair<int, int> clamp_inner_size(std::pair<int, int> size, std::pair<int, int> minimum) {
  return {std::max(size.first, minimum.first), std::max(size.second, minimum.second)};
}

void fit_to_monitors(WindowOptions& options, std::span<const ScreenArea> monitors) {
  if (monitors.empty()) {
    return;
  }
  const ScreenArea* largest = &monitors.front();
  for (const ScreenArea& m : monitors) {
    if (static_cast<long long>(m.width) * m.height >
        static_cast<long long>(largest->width) * largest->height) {
      largest = &m;
    }
  }
  auto& [width, height] = options.inner_size;
  width = std::max(std::min(width, largest->width), options.min_inner_size.first);
  height = std::max(std::min(height, largest->height), options.min_inner_size.second);

  if (options.outer_position) {
    const auto [x, y] = *options.outer_position;
    // The title bar: the window's top strip, as wide as the window.
    const long long bar_left = x, bar_right = static_cast<long long>(x) + width;
    const long long bar_top = y, bar_bottom = static_cast<long long>(y) + ASSUMED_TITLE_BAR_HEIGHT;
    const bool visible = std::any_of(monitors.begin(), monitors.end(), [&](const ScreenArea& m) {
      return bar_left < static_cast<long long>(m.x) + m.width && m.x < bar_right &&
             bar_top < static_cast<long long>(m.y) + m.height && m.y < bar_bottom;
    });
    if (!visible) {
      options.outer_position.reset();
    }
  }
}

std::pair<int, int> to_screen_units(std::pair<int, int> points, float content_scale) {
  if (!std::isfinite(content_scale) || content_scale <= 0.0f) {
    content_scale = 1.0f;
  }
  auto scaled = [&](int v) {
    return static_cast<int>(std::lround(static_cast<float>(v) * content_scale));
  };
  return {scaled(points.first), scaled(points.second)};
}

std::string debug_text(const RunnerError& error) {
  std::string kind;
  switch (error.kind) {
  case RunnerErrorKind::NoDisplay:
    kind = "NoDisplay";
    break;
  case RunnerErrorKind::NoOpenGl:
    kind = "NoOpenGl";
    break;
  case RunnerErrorKind::WindowCreation:
    kind = "WindowCreation";
    break;
  case RunnerErrorKind::Framework:
    kind = "Framework";
    break;
  }
  return kind + "(\"" + error.detail + "\")";
}

std::string framework_state_file(std::string_view app_name) {
  // The same folder the data purge removes.
  const std::optional<std::filesystem::path> folder = qn_platform::make_gui_state_dir(app_name);
  if (!folder) {
    return {};
  }
  return (*folder / "imgui.ini").string();
}

namespace {

std::string glfw_error_text() {
  const char* description = nullptr;
  glfwGetError(&description);
  return description != nullptr ? std::string(description) : std::string();
}

gui::Modifiers modifiers_of(int mods) {
  return gui::Modifiers{(mods & GLFW_MOD_ALT) != 0, (mods & GLFW_MOD_CONTROL) != 0,
                        (mods & GLFW_MOD_SHIFT) != 0, (mods & GLFW_MOD_SUPER) != 0};
}

// The layout's key for each physical key held down, so that its release and repeats name the
// key its press named even when the layout or Shift changes in between.
class LayoutKeys {
public:
  LayoutKeys() { held_as_.fill(NOT_HELD); }
  int logical(int key, int scancode, int action, int mods) {
    if (key < 0 || key > GLFW_KEY_LAST) {
      return key;
    }
    const auto k = static_cast<std::size_t>(key);
    int named = held_as_[k];
    if (action == GLFW_PRESS || named == NOT_HELD) {
      const char* name = glfwGetKeyName(key, scancode);
      const bool shift = (mods & GLFW_MOD_SHIFT) != 0;
      const std::optional<std::string> shifted =
          shift ? gui::shifted_character(scancode) : std::nullopt;
      named = gui::layout_key(
          key, {name != nullptr ? std::optional<std::string_view>(name) : std::nullopt, shifted},
          shift);
    }
    held_as_[k] = action == GLFW_RELEASE ? NOT_HELD : named;
    return named;
  }

private:
  static constexpr int NOT_HELD = -2;
  std::array<int, GLFW_KEY_LAST + 1> held_as_{};
};

// What the window callbacks feed; reached through the window's user pointer.
struct WindowState {
  LayoutKeys keys;
  GLFWwindow* window = nullptr;
  theme::fonts::FontAtlas* fonts = nullptr;
  gui::InputQueue input;
  std::vector<gui::DroppedFile> dropped;
  std::pair<int, int> min_points = MIN_INNER_SIZE;
  std::pair<int, int> min_size = MIN_INNER_SIZE; // in screen coordinates
  bool had_event = false;
};

WindowState& state_of(GLFWwindow* window) {
  return *static_cast<WindowState*>(glfwGetWindowUserPointer(window));
}

// What reached the window while a dialog held its thread was typed, clicked or scrolled for the
// dialog: it is taken in now and dropped, so that it is not replayed into the page. Wheel turns
// go to the framework directly and are put back as they were.
void drop_input_of_dialog(WindowState& state) {
  ImGuiIO& io = ImGui::GetIO();
  const float wheel = io.MouseWheel;
  const float wheel_h = io.MouseWheelH;
  GlfwEvents events;
  gui::drop_input_of_dialog(events, state.input);
  io.MouseWheel = wheel;
  io.MouseWheelH = wheel_h;
}

// The minimum size in the screen's units for its content scale. A window opened with another
// scale than its screen's (`opened_with`) is given its size in points anew.
void follow_content_scale(GLFWwindow* window, WindowState& state, float scale,
                          std::optional<float> opened_with, std::pair<int, int> points) {
  state.min_size = to_screen_units(state.min_points, scale);
  glfwSetWindowSizeLimits(window, state.min_size.first, state.min_size.second, GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  if (opened_with && std::fabs(*opened_with - scale) > 0.01f &&
      !glfwGetWindowAttrib(window, GLFW_MAXIMIZED)) {
    const auto [w, h] = clamp_inner_size(to_screen_units(points, scale), state.min_size);
    glfwSetWindowSize(window, w, h);
  }
}

void install_callbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    auto& s = state_of(w);
    s.input.push_key(s.keys.logical(key, scancode, action, mods),
                     static_cast<gui::InputQueue::KeyAction>(action), modifiers_of(mods));
    s.had_event = true;
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int code_point) {
    auto& s = state_of(w);
    s.fonts->cover_code_point(code_point); // in the atlas before the frame that shows it
    s.input.push_char(code_point);
    s.had_event = true;
  });
  // Buttons and moves go through the input queue, which spreads a press and its release over
  // two frames and keeps a click where it was made.
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
    auto& s = state_of(w);
    s.input.push_button(button, action == GLFW_PRESS);
    s.had_event = true;
  });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
    ImGui_ImplGlfw_ScrollCallback(w, x, y);
    state_of(w).had_event = true;
  });
  glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
    auto& s = state_of(w);
    s.input.push_move(static_cast<float>(x), static_cast<float>(y));
    s.had_event = true;
  });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    state_of(w).had_event = true;
  });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    state_of(w).had_event = true;
  });
  glfwSetDropCallback(window, [](GLFWwindow* w, int count, const char** paths) {
    auto& s = state_of(w);
    for (int i = 0; i < count; ++i) {
      s.fonts->cover_text(paths[i]);
      s.dropped.push_back(gui::DroppedFile{paths[i], std::nullopt});
    }
    s.had_event = true;
  });
  glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int width, int height) {
    auto& s = state_of(w);
    // Window managers may ignore the size limits; the minimum holds all the same.
    if (width > 0 && height > 0 && (width < s.min_size.first || height < s.min_size.second) &&
        !glfwGetWindowAttrib(w, GLFW_MAXIMIZED)) {
      const auto [cw, ch] = clamp_inner_size({width, height}, s.min_size);
      glfwSetWindowSize(w, cw, ch);
    }
    s.had_event = true;
  });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { state_of(w).had_event = true; });
  glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float x, float) {
    auto& s = state_of(w);
    s.fonts->set_content_scale(x); // the atlas is rasterised anew for the new density
    follow_content_scale(w, s, x, std::nullopt, {});
    s.had_event = true;
  });
}

// The framework works in points: the window's framebuffer holds content_scale pixels per point
// (on X11 the screen coordinates are pixels; elsewhere they may already be points). Works from
// the sizes the back end has just read: each size query is a round trip to the X server.
void to_points(ImGuiIO& io, float content_scale) {
  const ImVec2 window = io.DisplaySize;
  const ImVec2 pixels_per_unit = io.DisplayFramebufferScale;
  if (window.x <= 0 || window.y <= 0 || pixels_per_unit.x <= 0 || pixels_per_unit.y <= 0) {
    return; // minimised: the back end's values stand
  }
  io.DisplaySize = ImVec2(window.x * pixels_per_unit.x / content_scale,
                          window.y * pixels_per_unit.y / content_scale);
  io.DisplayFramebufferScale = ImVec2(content_scale, content_scale);
  if (ImGui::IsMousePosValid(&io.MousePos)) {
    const float fx = pixels_per_unit.x / content_scale;
    const float fy = pixels_per_unit.y / content_scale;
    io.MousePos = ImVec2(io.MousePos.x * fx, io.MousePos.y * fy);
  }
}

constexpr std::string_view TARGET = "qn_app";

// Clipboard reads go through here so that pasted characters reach the font atlas.
const char* read_clipboard(void* user_data) {
  auto* s = static_cast<WindowState*>(user_data);
  const char* text = glfwGetClipboardString(s->window);
  if (text != nullptr) {
    s->fonts->cover_text(text);
  }
  return text;
}

void write_clipboard(void* user_data, const char* text) {
  glfwSetClipboardString(static_cast<WindowState*>(user_data)->window, text);
}

std::vector<ScreenArea> monitor_work_areas() {
  std::vector<ScreenArea> areas;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    ScreenArea a;
    glfwGetMonitorWorkarea(monitors[i], &a.x, &a.y, &a.width, &a.height);
    if (a.width > 0 && a.height > 0) {
      areas.push_back(a);
    }
  }
  return areas;
}

void set_window_icon(GLFWwindow* window, const std::optional<WindowIcon>& icon) {
  if (icon && icon->width > 0 && icon->height > 0 &&
      icon->rgba.size() == static_cast<std::size_t>(icon->width) * icon->height * 4) {
    GLFWimage image{icon->width, icon->height, const_cast<unsigned char*>(icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
  }
}

struct OpenedWindow {
  GLFWwindow* window = nullptr;
  float opening_scale = 1.0f;   // the primary monitor's content scale at the start
  std::pair<int, int> min_size; // in screen coordinates
};

// The window, hidden, at the saved size and position made to fit the monitors there are now,
// with its icon and a current OpenGL 3.3 core context. Sizes are asked for in points; on X11 the
// window system counts pixels.
std::expected<OpenedWindow, RunnerError> open_window(std::string_view app_name,
                                                     const WindowOptions& options) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
  const std::string name(app_name);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, name.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, name.c_str());

  WindowOptions fitted = options;
  float opening_scale = 1.0f;
  if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
    float sx = 1.0f, sy = 1.0f;
    glfwGetMonitorContentScale(primary, &sx, &sy);
    opening_scale = sx;
  }
  fitted.inner_size = to_screen_units(options.inner_size, opening_scale);
  fitted.min_inner_size = to_screen_units(options.min_inner_size, opening_scale);
  fit_to_monitors(fitted, monitor_work_areas());
  const auto [width, height] = clamp_inner_size(fitted.inner_size, fitted.min_inner_size);
  GLFWwindow* window = glfwCreateWindow(width, height, fitted.title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    const int code = glfwGetError(nullptr);
    std::string detail = glfw_error_text();
    const bool no_gl = code == GLFW_VERSION_UNAVAILABLE || code == GLFW_API_UNAVAILABLE ||
                       code == GLFW_FORMAT_UNAVAILABLE;
    return std::unexpected(RunnerError{
        no_gl ? RunnerErrorKind::NoOpenGl : RunnerErrorKind::WindowCreation, std::move(detail)});
  }
  glfwSetWindowSizeLimits(window, fitted.min_inner_size.first, fitted.min_inner_size.second,
                          GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (fitted.outer_position) {
    // GLFW places the content area; the frame of the window lies around it.
    int left = 0, top = 0;
    glfwGetWindowFrameSize(window, &left, &top, nullptr, nullptr);
    glfwSetWindowPos(window, fitted.outer_position->first + left,
                     fitted.outer_position->second + top);
  }
  set_window_icon(window, options.icon);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  return OpenedWindow{window, opening_scale, fitted.min_inner_size};
}

struct GlfwSession {
  GlfwSession() = default;
  GlfwSession(const GlfwSession&) = delete;
  GlfwSession& operator=(const GlfwSession&) = delete;
  ~GlfwSession() {
    if (window != nullptr) {
      glfwDestroyWindow(window);
    }
    glfwTerminate();
  }
  GLFWwindow* window = nullptr;
};

// The atlas is rasterised for the window's pixel density, within the GPU's texture size.
void fit_atlas_to_window(theme::fonts::FontAtlas& fonts, GLFWwindow* window) {
  GLint max_texture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  if (max_texture > 0) {
    fonts.set_max_texture_size(max_texture);
  }
  float scale_x = 1.0f, scale_y = 1.0f;
  glfwGetWindowContentScale(window, &scale_x, &scale_y);
  fonts.set_content_scale(scale_x);
}

// The inner size in points: the window's size over the content scale.
std::optional<std::pair<float, float>> inner_size_in_points(GLFWwindow* window, float scale) {
  int w = 0, h = 0;
  glfwGetWindowSize(window, &w, &h);
  if (w <= 0 || h <= 0) {
    return std::nullopt;
  }
  return std::pair<float, float>{static_cast<float>(w) / scale, static_cast<float>(h) / scale};
}

// The framework's display size once it was converted to points.
std::optional<std::pair<float, float>> display_points(const ImGuiIO& io) {
  if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0) {
    return std::nullopt;
  }
  return std::pair<float, float>{io.DisplaySize.x, io.DisplaySize.y};
}

// Sleeps until input, a wake-up or the scheduler's next deadline; input starts the frames that
// follow it.
void wait_for_events(FrameScheduler& scheduler, WindowState& state,
                     std::atomic<bool>& system_theme_changed) {
  const Duration wait = scheduler.wait_time(gui::Clock::now());
  if (wait > Duration::zero()) {
    glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
  } else {
    glfwPollEvents();
  }
  if (state.had_event) {
    state.had_event = false;
    scheduler.input_arrived();
  }
  if (system_theme_changed.exchange(false)) {
    scheduler.request_repaint();
  }
}

// Rebuilds the font atlas when it asks for it (new characters, a new density) and hands the
// texture to the GPU anew; true when the frame uploads it.
bool refresh_font_texture(theme::fonts::FontAtlas& fonts, ImGuiIO& io, bool device_objects) {
  if (!fonts.needs_rebuild()) {
    return false;
  }
  if (!fonts.rebuild()) {
    log::event(spdlog::level::warn, TARGET, "字体图集无法生成，暂用界面框架的默认字体");
  }
  io.FontDefault = fonts.font(theme::TextStyle::Body);
  if (device_objects) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    if (!ImGui_ImplOpenGL3_CreateFontsTexture()) {
      log::event(spdlog::level::warn, TARGET, "字体纹理上传失败");
    }
  }
  return true;
}

// What a frame works with, alive for the whole frame loop.
struct FrameLoop {
  GLFWwindow* window;
  ImGuiIO& io;
  theme::fonts::FontAtlas& fonts;
  WindowState& state;
  gui::Gui& gui;
  Application& app;
  FrameScheduler& scheduler;
  const LayoutFile& layout;
  bool device_objects = false;
  std::uint64_t last_fingerprint = 0;
};

// One frame: the next batch of input, the application's update, drawing and the swap.
void draw_frame(FrameLoop& loop) {
  ImGuiIO& io = loop.io;
  const bool upload = refresh_font_texture(loop.fonts, io, loop.device_objects);
  ImGui_ImplOpenGL3_NewFrame(); // the first call uploads the atlas
  loop.device_objects = true;
  if (upload) {
    io.Fonts->ClearTexData(); // the GPU holds the texture now
  }
  ImGui_ImplGlfw_NewFrame();
  std::vector<gui::KeyPress> presses = loop.state.input.apply_batch(io);
  to_points(io, loop.fonts.content_scale()); // from the sizes the back end has just read
  std::vector<gui::DroppedFile> dropped = std::move(loop.state.dropped);
  loop.state.dropped.clear();
  const TimePoint now = gui::Clock::now();
  loop.gui.begin_frame(now, display_points(io), std::move(presses), std::move(dropped));
  ImGui::NewFrame();
  loop.app.update(loop.gui);
  ImGui::Render();

  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(loop.window, &fb_width, &fb_height);
  glViewport(0, 0, fb_width, fb_height);
  const auto clear = loop.app.clear_color();
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(loop.window);

  loop.scheduler.frame_drawn(now, frame_outcome(ImGui::GetDrawData(), loop.gui,
                                                !loop.state.input.empty(), upload,
                                                loop.last_fingerprint));
  // The layout is written while the program runs, a few seconds after a window moved.
  loop.layout.after_frame(loop.scheduler, now);
}

// Frames as the scheduler asks for them, and the auto-save, until the window is closed or the
// program is asked to end.
void run_frames(FrameLoop& loop, const signals::StopSignals& stop_signals,
                std::atomic<bool>& system_theme_changed) {
  auto ending = [&] { return glfwWindowShouldClose(loop.window) || stop_signals.requested(); };
  // A signal that closed a dialog may have had its wake-up taken by the dialog's event poll.
  while (!ending()) {
    wait_for_events(loop.scheduler, loop.state, system_theme_changed);
    if (ending()) {
      break;
    }
    const TimePoint now = gui::Clock::now();
    if (loop.scheduler.save_due(now)) {
      loop.app.save();
      loop.scheduler.saved(now);
    }
    if (loop.scheduler.frame_due(now)) {
      draw_frame(loop);
    }
  }
}

} // namespace

std::expected<void, RunnerError> run_native(std::string_view app_name, const WindowOptions& options,
                                            AppCreator creator) {
  if (glfwInit() != GLFW_TRUE) {
    return std::unexpected(RunnerError{RunnerErrorKind::NoDisplay, glfw_error_text()});
  }
  GlfwSession session;
  signals::StopSignals stop_signals([] { glfwPostEmptyEvent(); });
  auto opened = open_window(app_name, options);
  if (!opened) {
    return std::unexpected(std::move(opened.error()));
  }
  session.window = opened->window;
  GLFWwindow* window = session.window;

  IMGUI_CHECKVERSION();
  ImGuiContext* context = ImGui::CreateContext();
  struct ContextGuard {
    ImGuiContext* context;
    ~ContextGuard() { ImGui::DestroyContext(context); }
  } context_guard{context};
  ImGuiIO& io = ImGui::GetIO();
  // The framework opens no file itself; the layout goes through the program's state-file writer.
  io.IniFilename = nullptr;
  const LayoutFile layout(framework_state_file(app_name));
  layout.load();
  // A steady caret: a blinking one would need a repaint twice a second while idle.
  io.ConfigInputTextCursorBlink = false;

  theme::fonts::FontAtlas fonts(io.Fonts);
  fit_atlas_to_window(fonts, window);
  WindowState state;
  state.window = window;
  state.fonts = &fonts;
  state.min_points = options.min_inner_size;
  state.min_size = opened->min_size;
  follow_content_scale(window, state, fonts.content_scale(), opened->opening_scale,
                       options.inner_size);
  glfwSetWindowUserPointer(window, &state);

  if (!ImGui_ImplGlfw_InitForOpenGL(window, false)) {
    return std::unexpected(RunnerError{RunnerErrorKind::Framework, "GLFW back end"});
  }
  struct GlfwBackendGuard {
    ~GlfwBackendGuard() { ImGui_ImplGlfw_Shutdown(); }
  } glfw_backend_guard;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    return std::unexpected(RunnerError{RunnerErrorKind::NoOpenGl, "OpenGL 3 back end"});
  }
  struct GlBackendGuard {
    ~GlBackendGuard() { ImGui_ImplOpenGL3_Shutdown(); }
  } gl_backend_guard;
  install_callbacks(window);
  io.GetClipboardTextFn = read_clipboard;
  io.SetClipboardTextFn = write_clipboard;
  io.ClipboardUserData = &state;

  // The desktop's light or dark preference; a change wakes the window from its event wait.
  std::atomic<bool> system_theme_changed{false};
  theme::GsettingsThemeSource system_theme([&system_theme_changed] {
    system_theme_changed.store(true);
    glfwPostEmptyEvent();
  });
  gui::Gui gui(context, &fonts);
  gui.set_system_theme(&system_theme);
  gui.set_blocking_dialog_hooks(
      {stop_signals.stop_fd(), [&state] { drop_input_of_dialog(state); }});
  gui.begin_frame(gui::Clock::now(), inner_size_in_points(window, fonts.content_scale()), {}, {});
  GlfwClipboard clipboard(window);
  clipboard.serve_framework_copies(io);
  std::unique_ptr<Application> app = creator(gui, clipboard);
  if (!app) {
    return std::unexpected(RunnerError{RunnerErrorKind::Framework, "no application"});
  }
  glfwShowWindow(window);

  FrameScheduler scheduler(gui::Clock::now(), app->auto_save_interval());
  scheduler.add_request(gui.repaint_request());
  FrameLoop loop{window, io, fonts, state, gui, *app, scheduler, layout};
  run_frames(loop, stop_signals, system_theme_changed);
  app->save();
  app.reset();
  layout.save();
  return {};
}

} // namespace qn_app::runner
