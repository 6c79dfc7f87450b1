#pragma once
// The system clipboard through the window: GLFW owns the selection on X11, so the clipboard is
// made by the runner once the window exists and lives as long as it. GLFW hands a text over as
// one X property, which the server refuses above its request size; such texts are offered by a
// selection owner of our own that transfers them in pieces.

#include "runtime/x11_selection.hpp"

#include <cstddef>
#include <memory>
#include <qn_platform/clipboard.hpp>
#include <string>

struct GLFWwindow;
struct ImGuiIO;

namespace qn_app::runner {

class GlfwClipboard final : public qn_platform::Clipboard {
public:
  // Also installs an X error handler that logs: a refused request must not end the program,
  // which Xlib's default handler does.
  explicit GlfwClipboard(GLFWwindow* window);
  GlfwClipboard(const GlfwClipboard&) = delete;
  GlfwClipboard& operator=(const GlfwClipboard&) = delete;
  ~GlfwClipboard() override;

  // A text holding a NUL character cannot be handed over whole and is refused as not
  // convertible rather than cut short.
  std::expected<void, qn_platform::ClipboardFailure> set_text(std::string_view text) override;

  // The GUI framework's own copies (the text editor's Ctrl+C) take the same road as the
  // program's; its reads keep going to the function installed before.
  void serve_framework_copies(ImGuiIO& io);

private:
  std::expected<void, qn_platform::ClipboardFailure> set_window_text(std::string_view text);
  std::expected<void, qn_platform::ClipboardFailure> offer_large_text(std::string_view text);

  GLFWwindow* window_;
  // The largest text GLFW can hand over: one property in one request.
  std::size_t window_limit_;
  std::string display_name_;
  std::unique_ptr<X11SelectionOwner> owner_; // made at the first large copy

  ImGuiIO* framework_io_ = nullptr;
  const char* (*framework_read_)(void*) = nullptr;
  void (*framework_write_)(void*, const char*) = nullptr;
  void* framework_read_data_ = nullptr;
};

} // namespace qn_app::runner
