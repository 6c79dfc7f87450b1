#include "runtime/clipboard.hpp"

#include <GLFW/glfw3.h>
#include <string>

namespace qn_app::runner {

std::expected<void, qn_platform::ClipboardFailure> GlfwClipboard::set_text(std::string_view text) {
  using qn_platform::ClipboardFailure;
  using qn_platform::ClipboardFailureKind;
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::ConversionFailure, {}});
  }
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
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::Unknown,
                                            description != nullptr ? description : ""});
  }
}

} // namespace qn_app::runner
