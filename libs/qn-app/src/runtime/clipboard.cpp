#include "runtime/clipboard.hpp"

#include "runtime/log.hpp"
#include "runtime/selection_transfers.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <imgui.h>
#include <limits>
#include <string>
// Last: Xlib's macros (None, Bool, Status ...) must not meet the headers above.
#include <X11/Xlib.h>

// GLFW's native access to its X connection. Declared here rather than through glfw3native.h,
// which would pull in the headers of every X extension GLFW uses.
extern "C" Display* glfwGetX11Display(void);

namespace qn_app::runner {
namespace {

using qn_platform::ClipboardFailure;
using qn_platform::ClipboardFailureKind;

constexpr std::string_view TARGET = "qn_app";

// Process-wide, as Xlib allows no other. GLFW swaps in its own handler around the calls whose
// errors it checks and puts this one back afterwards.
int log_x_error(Display* display, XErrorEvent* error) {
  std::array<char, 256> description{};
  XGetErrorText(display, error->error_code, description.data(),
                static_cast<int>(description.size()));
  std::array<char, 16> resource{};
  std::snprintf(resource.data(), resource.size(), "%#lx", error->resourceid);
  const std::string request =
      std::to_string(error->request_code) + "." + std::to_string(error->minor_code);
  log::event(spdlog::level::warn, TARGET, "X 服务器报告协议错误，已忽略",
             {{"error", description.data()}, {"request", request}, {"resource", resource.data()}});
  return 0;
}

std::size_t largest_window_text(Display* display) {
  long units = XExtendedMaxRequestSize(display);
  if (units <= 0) {
    units = XMaxRequestSize(display);
  }
  return max_property_bytes(static_cast<std::size_t>(std::max(units, 0L)));
}

} // namespace

GlfwClipboard::GlfwClipboard(GLFWwindow* window)
    : window_(window), window_limit_(std::numeric_limits<std::size_t>::max()) {
  Display* display = glfwGetX11Display();
  glfwGetError(nullptr); // not on X11: GLFW's clipboard is the only one there is
  if (display != nullptr) {
    XSetErrorHandler(log_x_error);
    window_limit_ = largest_window_text(display);
    display_name_ = DisplayString(display);
  }
}

GlfwClipboard::~GlfwClipboard() {
  // The framework's context outlives the clipboard.
  if (framework_io_ != nullptr && ImGui::GetCurrentContext() != nullptr) {
    framework_io_->SetClipboardTextFn = framework_write_;
    framework_io_->GetClipboardTextFn = framework_read_;
    framework_io_->ClipboardUserData = framework_read_data_;
  }
  // The error handler stays: GLFW still talks to the server while it shuts down.
}

std::expected<void, ClipboardFailure> GlfwClipboard::set_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::ConversionFailure, {}});
  }
  if (route_for(text.size(), window_limit_) == ClipboardRoute::Window) {
    return set_window_text(text);
  }
  return offer_large_text(text);
}

std::expected<void, ClipboardFailure> GlfwClipboard::set_window_text(std::string_view text) {
  glfwGetError(nullptr); // an older error must not be taken for this call's
  const std::string owned(text);
  glfwSetClipboardString(window_, owned.c_str());
  const char* description = nullptr;
  switch (glfwGetError(&description)) {
  case GLFW_NO_ERROR:
    return {};
  case GLFW_FORMAT_UNAVAILABLE:
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::ContentNotAvailable, {}});
  case GLFW_NOT_INITIALIZED:
  case GLFW_API_UNAVAILABLE:
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::NotSupported, {}});
  default:
    return std::unexpected(
        ClipboardFailure{ClipboardFailureKind::Unknown, description != nullptr ? description : ""});
  }
}

std::expected<void, ClipboardFailure> GlfwClipboard::offer_large_text(std::string_view text) {
  if (owner_ == nullptr || owner_->broken()) {
    owner_.reset();
    auto opened = X11SelectionOwner::open(display_name_.c_str());
    if (!opened) {
      return std::unexpected(opened.error());
    }
    owner_ = std::move(*opened);
  }
  return owner_->offer(std::string(text));
}

void GlfwClipboard::serve_framework_copies(ImGuiIO& io) {
  framework_io_ = &io;
  framework_read_ = io.GetClipboardTextFn;
  framework_write_ = io.SetClipboardTextFn;
  framework_read_data_ = io.ClipboardUserData;
  io.ClipboardUserData = this;
  io.GetClipboardTextFn = [](void* self) -> const char* {
    const auto* clipboard = static_cast<GlfwClipboard*>(self);
    return clipboard->framework_read_ != nullptr
               ? clipboard->framework_read_(clipboard->framework_read_data_)
               : nullptr;
  };
  io.SetClipboardTextFn = [](void* self, const char* text) {
    if (auto done = static_cast<GlfwClipboard*>(self)->set_text(text != nullptr ? text : "");
        !done) {
      log::event(spdlog::level::warn, TARGET, "复制到剪贴板失败",
                 {{"error", qn_platform::clipboard_failure_text(done.error())}});
    }
  };
}

} // namespace qn_app::runner
