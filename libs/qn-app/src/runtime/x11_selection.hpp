#pragma once
// The CLIPBOARD selection owned for texts too large for one X property: a connection and an
// unmapped window of its own, served by a thread, which answers TARGETS, UTF8_STRING, STRING
// and TEXT and hands large texts over incrementally (INCR). GLFW cannot do that: it writes every
// answer as one property, and the server refuses a request above its size limit. The connection
// is independent of GLFW's, so its protocol errors come back as values here and never reach
// Xlib's process-wide error handler.

#include <expected>
#include <memory>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace qn_app::runner {

class X11SelectionOwner {
public:
  // Connects to the named display (null: $DISPLAY) and starts the serving thread.
  static std::expected<std::unique_ptr<X11SelectionOwner>, qn_platform::ClipboardFailure>
  open(const char* display_name);

  X11SelectionOwner(const X11SelectionOwner&) = delete;
  X11SelectionOwner& operator=(const X11SelectionOwner&) = delete;
  // Stops the thread; transfers still running end with the connection.
  ~X11SelectionOwner();

  // Takes the selection with the text; gives the failure when the selection could not be had.
  std::expected<void, qn_platform::ClipboardFailure> offer(std::string text);
  // The connection to the server was lost: nothing can be offered through this owner any more.
  bool broken() const;

private:
  struct Impl;
  explicit X11SelectionOwner(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace qn_app::runner
