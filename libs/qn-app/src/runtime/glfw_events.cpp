#include "runtime/glfw_events.hpp"

#include <GLFW/glfw3.h>
// Last: Xlib's macros (None, Bool, Status ...) must not meet the headers above.
#include <X11/Xlib.h>

// GLFW's native access to its X connection (see clipboard.cpp).
extern "C" Display* glfwGetX11Display(void);

namespace qn_app::runner {

GlfwEvents::GlfwEvents() : display_(glfwGetX11Display()) {
  glfwGetError(nullptr); // not on X11
}

void GlfwEvents::round_trip() {
  if (display_ != nullptr) {
    // The server answers only after sending every event it generated before; Xlib queues them
    // on the way to the answer.
    XSync(static_cast<Display*>(display_), False);
  }
}

void GlfwEvents::take_in() {
  glfwPollEvents();
}

bool GlfwEvents::events_waiting() {
  return display_ != nullptr && XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
}

} // namespace qn_app::runner
