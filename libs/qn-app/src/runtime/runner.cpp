#include "runtime/runner.hpp"

#include "runtime/clipboard.hpp"
#include "runtime/log.hpp"
#include "theme/system_theme.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <atomic>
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

FrameScheduler::FrameScheduler(TimePoint start, Duration save_interval)
    : save_interval_(save_interval > Duration::zero() ? save_interval : Duration(30s)),
      last_save_(start) {}

void FrameScheduler::input_arrived() {
  pending_frames_ = std::max(pending_frames_, 2);
}

void FrameScheduler::request_repaint() {
  pending_frames_ = std::max(pending_frames_, 1);
}

void FrameScheduler::request_repaint_at(TimePoint at) {
  repaint_at_ = std::min(repaint_at_, at);
}

void FrameScheduler::add_request(const gui::RepaintRequest& request) {
  if (request.immediate) {
    request_repaint();
  }
  if (request.at) {
    request_repaint_at(*request.at);
  }
}

bool FrameScheduler::frame_due(TimePoint now) const {
  return pending_frames_ > 0 || (repaint_at_ != TimePoint::max() && now >= repaint_at_);
}

void FrameScheduler::frame_drawn(TimePoint now) {
  pending_frames_ = std::max(pending_frames_ - 1, 0);
  if (repaint_at_ != TimePoint::max() && now >= repaint_at_) {
    repaint_at_ = TimePoint::max();
  }
}

bool FrameScheduler::save_due(TimePoint now) const {
  return now - last_save_ >= save_interval_;
}

void FrameScheduler::saved(TimePoint now) {
  last_save_ = now;
}

Duration FrameScheduler::wait_time(TimePoint now) const {
  if (frame_due(now) || save_due(now)) {
    return Duration::zero();
  }
  TimePoint until = last_save_ + save_interval_;
  until = std::min(until, repaint_at_);
  return std::max(until - now, Duration::zero());
}

std::string framework_state_file(std::string_view app_name) {
  // The same folder the data purge removes.
  const std::optional<std::filesystem::path> folder = qn_platform::gui_state_dir(app_name);
  if (!folder) {
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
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

// What the window callbacks feed; reached through the window's user pointer.
struct WindowState {
  GLFWwindow* window = nullptr;
  theme::fonts::FontAtlas* fonts = nullptr;
  gui::InputQueue input;
  std::vector<gui::DroppedFile> dropped;
  std::pair<int, int> min_size = MIN_INNER_SIZE;
  bool had_event = false;
};

WindowState& state_of(GLFWwindow* window) {
  return *static_cast<WindowState*>(glfwGetWindowUserPointer(window));
}

void install_callbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int mods) {
    auto& s = state_of(w);
    s.input.push_key(key, static_cast<gui::InputQueue::KeyAction>(action), modifiers_of(mods));
    s.had_event = true;
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int code_point) {
    auto& s = state_of(w);
    s.fonts->cover_code_point(code_point); // in the atlas before the frame that shows it
    s.input.push_char(code_point);
    s.had_event = true;
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
    state_of(w).had_event = true;
  });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
    ImGui_ImplGlfw_ScrollCallback(w, x, y);
    state_of(w).had_event = true;
  });
  glfwSetCursorPosCallback(window,
                           [](GLFWwindow* w, double, double) { state_of(w).had_event = true; });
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

} // namespace

std::expected<void, RunnerError> run_native(std::string_view app_name, const WindowOptions& options,
                                            AppCreator creator) {
  if (glfwInit() != GLFW_TRUE) {
    return std::unexpected(RunnerError{RunnerErrorKind::NoDisplay, glfw_error_text()});
  }
  GlfwSession session;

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
  {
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
    fit_to_monitors(fitted, areas);
  }
  const auto [width, height] = clamp_inner_size(fitted.inner_size, fitted.min_inner_size);
  session.window = glfwCreateWindow(width, height, fitted.title.c_str(), nullptr, nullptr);
  if (session.window == nullptr) {
    const int code = glfwGetError(nullptr);
    std::string detail = glfw_error_text();
    const bool no_gl = code == GLFW_VERSION_UNAVAILABLE || code == GLFW_API_UNAVAILABLE ||
                       code == GLFW_FORMAT_UNAVAILABLE;
    return std::unexpected(RunnerError{
        no_gl ? RunnerErrorKind::NoOpenGl : RunnerErrorKind::WindowCreation, std::move(detail)});
  }
  GLFWwindow* window = session.window;
  glfwSetWindowSizeLimits(window, options.min_inner_size.first, options.min_inner_size.second,
                          GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (fitted.outer_position) {
    // GLFW places the content area; the frame of the window lies around it.
    int left = 0, top = 0;
    glfwGetWindowFrameSize(window, &left, &top, nullptr, nullptr);
    glfwSetWindowPos(window, fitted.outer_position->first + left,
                     fitted.outer_position->second + top);
  }
  if (options.icon && options.icon->width > 0 && options.icon->height > 0 &&
      options.icon->rgba.size() ==
          static_cast<std::size_t>(options.icon->width) * options.icon->height * 4) {
    GLFWimage image{options.icon->width, options.icon->height,
                    const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &image);
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  // Outlives the context, which writes the file when it is destroyed.
  const std::string ini_file = framework_state_file(app_name);
  ImGuiContext* context = ImGui::CreateContext();
  struct ContextGuard {
    ImGuiContext* context;
    ~ContextGuard() { ImGui::DestroyContext(context); }
  } context_guard{context};
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = ini_file.empty() ? nullptr : ini_file.c_str();
  // A steady caret: a blinking one would need a repaint twice a second while idle.
  io.ConfigInputTextCursorBlink = false;

  theme::fonts::FontAtlas fonts(io.Fonts);
  {
    GLint max_texture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    if (max_texture > 0) {
      fonts.set_max_texture_size(max_texture);
    }
    float scale_x = 1.0f, scale_y = 1.0f;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    fonts.set_content_scale(scale_x);
  }
  WindowState state;
  state.window = window;
  state.fonts = &fonts;
  state.min_size = options.min_inner_size;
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

  auto inner_size = [&]() -> std::optional<std::pair<float, float>> {
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) {
      return std::nullopt;
    }
    return std::pair<float, float>{static_cast<float>(w), static_cast<float>(h)};
  };

  // The desktop's light or dark preference; a change wakes the window from its event wait.
  std::atomic<bool> system_theme_changed{false};
  theme::GsettingsThemeSource system_theme([&system_theme_changed] {
    system_theme_changed.store(true);
    glfwPostEmptyEvent();
  });
  gui::Gui gui(context, &fonts);
  gui.set_system_theme(&system_theme);
  gui.begin_frame(gui::Clock::now(), inner_size(), {}, {});
  GlfwClipboard clipboard(window);
  clipboard.serve_framework_copies(io);
  std::unique_ptr<Application> app = creator(gui, clipboard);
  if (!app) {
    return std::unexpected(RunnerError{RunnerErrorKind::Framework, "no application"});
  }
  glfwShowWindow(window);

  FrameScheduler scheduler(gui::Clock::now(), app->auto_save_interval());
  scheduler.add_request(gui.repaint_request());
  bool device_objects = false;
  while (!glfwWindowShouldClose(window)) {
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
    if (glfwWindowShouldClose(window)) {
      break;
    }
    TimePoint now = gui::Clock::now();
    if (scheduler.save_due(now)) {
      app->save();
      scheduler.saved(now);
    }
    if (!scheduler.frame_due(now)) {
      continue;
    }

    bool upload = false;
    if (fonts.needs_rebuild()) {
      if (!fonts.rebuild()) {
        log::event(spdlog::level::warn, TARGET, "字体图集无法生成，暂用界面框架的默认字体");
      }
      io.FontDefault = fonts.font(theme::TextStyle::Body);
      upload = true;
      if (device_objects) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        if (!ImGui_ImplOpenGL3_CreateFontsTexture()) {
          log::event(spdlog::level::warn, TARGET, "字体纹理上传失败");
        }
      }
    }
    ImGui_ImplOpenGL3_NewFrame(); // the first call uploads the atlas
    device_objects = true;
    if (upload) {
      io.Fonts->ClearTexData(); // the GPU holds the texture now
    }
    ImGui_ImplGlfw_NewFrame();
    to_points(io, fonts.content_scale()); // from the sizes the back end has just read
    std::vector<gui::KeyPress> presses = state.input.apply_batch(io);
    std::vector<gui::DroppedFile> dropped = std::move(state.dropped);
    state.dropped.clear();
    now = gui::Clock::now();
    gui.begin_frame(now, inner_size(), std::move(presses), std::move(dropped));
    ImGui::NewFrame();
    app->update(gui);
    ImGui::Render();

    int fb_width = 0, fb_height = 0;
    glfwGetFramebufferSize(window, &fb_width, &fb_height);
    glViewport(0, 0, fb_width, fb_height);
    const auto clear = app->clear_color();
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);

    scheduler.frame_drawn(now);
    scheduler.add_request(gui.repaint_request());
    // Events left for later frames, or characters that reached the atlas during this frame,
    // need one more frame right away.
    if (!state.input.empty() || fonts.needs_rebuild()) {
      scheduler.request_repaint();
    }
  }
  app->save();
  app.reset();
  return {};
}

} // namespace qn_app::runner
