#pragma once
// The system clipboard through the window: GLFW owns the selection on X11, so the clipboard is
// made by the runner once the window exists and lives as long as it.

#include <qn_platform/clipboard.hpp>

struct GLFWwindow;

namespace qn_app::runner {

class GlfwClipboard final : public qn_platform::Clipboard {
public:
  explicit GlfwClipboard(GLFWwindow* window) : window_(window) {}
  // A text holding a NUL character cannot be handed over whole and is refused as not
  // convertible rather than cut short.
  std::expected<void, qn_platform::ClipboardFailure> set_text(std::string_view text) override;

private:
  GLFWwindow* window_;
};

} // namespace qn_app::runner
