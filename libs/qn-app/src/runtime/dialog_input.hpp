#pragma once

// Input that reaches the window while a blocking dialog (a file dialog) holds its thread was
// typed or clicked for the dialog and must never reach the page. The window system does not
// hand it over all at once: events may still be on their way from the server when the dialog
// closes, and the input method may give a key back only on a later poll. So the window first
// makes a round trip to the window system, after which everything delivered before the dialog
// closed has been received, then takes in events until none are left waiting, and drops what
// was typed or pressed. Releases and pointer moves stay, so that no key or button is left down.

#include "runtime/gui.hpp"

namespace qn_app::gui {

// The window system's events as the window takes them in.
class WindowEvents {
public:
  virtual ~WindowEvents() = default;
  // A round trip to the window system: afterwards every event it delivered to the window before
  // the call has been received (waiting to be taken in).
  virtual void round_trip() = 0;
  // Takes in the events received so far; the window's callbacks push them into its input queue.
  virtual void take_in() = 0;
  // Whether received events still wait to be taken in (one handed back by the input method).
  virtual bool events_waiting() = 0;
};

// The most rounds of taking in: an input method that keeps handing events back does not hold
// the window thread.
inline constexpr int MAX_DIALOG_DRAIN_ROUNDS = 64;

// Takes in everything that reached the window until the dialog closed and drops, from `queue`,
// the key presses, characters and button presses among it.
void drop_input_of_dialog(WindowEvents& events, InputQueue& queue);

} // namespace qn_app::gui
