#pragma once
// The window's events as GLFW takes them in, for the drain after a blocking dialog.

#include "runtime/dialog_input.hpp"

namespace qn_app::runner {

class GlfwEvents final : public gui::WindowEvents {
public:
  GlfwEvents();
  // On X11 an XSync; elsewhere nothing (GLFW reaches the window system only through its poll).
  void round_trip() override;
  void take_in() override;
  // Events Xlib has queued but GLFW has not taken in, such as a key the input method put back.
  bool events_waiting() override;

private:
  void* display_ = nullptr; // Xlib's Display, when on X11
};

} // namespace qn_app::runner
