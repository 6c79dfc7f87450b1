/*
 * After a blocking dialog closes, it drains the window's events for at most
 * MAX_DIALOG_DRAIN_ROUNDS rounds, then drops typing queued since the starting size.
 */
#include "runtime/dialog_input.hpp"

namespace qn_app::gui {

void drop_input_of_dialog(WindowEvents& events, InputQueue& queue) {
  const std::size_t before = queue.size();
  events.round_trip();
  events.take_in();
  for (int round = 1; round < MAX_DIALOG_DRAIN_ROUNDS && events.events_waiting(); ++round) {
    events.take_in();
  }
  queue.drop_typing_from(before);
}

} // namespace qn_app::gui
