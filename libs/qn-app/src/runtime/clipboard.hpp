#pragma once
// The system clipboard on X11. The CLIPBOARD selection is served by our own connection to the X
// server and a thread of its own rather than by GLFW, which puts a whole text into one property
// and so cannot hand over a text above the server's request size (the server refuses it, and
// Xlib's default error handler would end the program). Texts too large for one request go in
// pieces (the INCR transfer of the ICCCM). The window's own pastes read through GLFW, which asks
// this owner like any other program does. X protocol errors of the window's connection are
// logged instead of ending the program.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <thread>

struct GLFWwindow;

namespace qn_app::runner {

// A text above this many bytes goes in pieces even where the server would take more at once.
inline constexpr std::size_t SELECTION_CHUNK_MAX = 1U << 20;
// A piecewise transfer whose reader does nothing for this long is given up.
inline constexpr int SELECTION_TRANSFER_TIMEOUT_MS = 30'000;
// How long a copy waits for the serving thread to take the selection.
inline constexpr int SELECTION_OFFER_TIMEOUT_MS = 5'000;

// Owns the CLIPBOARD selection on a connection of its own and serves it from its own thread.
class SelectionOwner {
public:
  // Connects to the display named by DISPLAY; `ready()` tells whether that worked.
  SelectionOwner();
  ~SelectionOwner();
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  bool ready() const noexcept { return thread_.joinable(); }
  // Takes the selection with this text; the failure says why it could not.
  std::expected<void, qn_platform::ClipboardFailure> offer(std::string text);

private:
  struct Server;
  void run();

  std::unique_ptr<Server> server_;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::mutex mutex_;
  std::condition_variable answered_;
  // The text waiting to be offered, the answer for it, and the stop flag: under the mutex.
  std::optional<std::string> pending_;
  std::optional<std::expected<void, qn_platform::ClipboardFailure>> answer_;
  std::uint64_t offers_ = 0;
  bool stopping_ = false;
  // The connection broke: nothing more is served.
  bool broken_ = false;
  std::thread thread_;
};

// Logs X protocol errors of every Xlib connection (the window's included) instead of ending the
// program. GLFW puts the default handler back after some of its calls, so it is installed again
// before each copy.
void install_x_error_handler();

class GlfwClipboard final : public qn_platform::Clipboard {
public:
  explicit GlfwClipboard(GLFWwindow* window);
  // A text holding a NUL character cannot be handed over whole and is refused as not
  // convertible rather than cut short.
  std::expected<void, qn_platform::ClipboardFailure> set_text(std::string_view text) override;

private:
  GLFWwindow* window_;
  SelectionOwner owner_;
};

} // namespace qn_app::runner
