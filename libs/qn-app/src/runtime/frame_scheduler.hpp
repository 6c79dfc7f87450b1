#pragma once
// When the window draws: after input, until the frames settle; at the repaints frames ask for;
// never while idle.

#include "runtime/gui.hpp"

#include <chrono>
#include <cstdint>

struct ImDrawData;

namespace qn_app::runner {

using gui::Duration;
using gui::TimePoint;
using namespace std::chrono_literals;

// The framework resolves hover, layout and sizes a frame late: after input at least this many
// frames are drawn.
inline constexpr int MIN_SETTLE_FRAMES = 3;
// A frame that shows something other than the frame before asks for one more, but only this
// many frames after the last input: something that changes in every frame cannot keep an idle
// window busy.
inline constexpr int MAX_SETTLE_FRAMES = 60;

// What one drawn frame tells the scheduler.
struct FrameOutcome {
  // It shows something other than the frame before.
  bool changed = false;
  // What the frame asked for.
  gui::RepaintRequest request;
  // Events wait for later frames, or the font atlas must be built again (characters new to it
  // reached it during the frame, or it was rebuilt for this frame).
  bool more_input = false;
};

// When to draw and when to save, given input, repaint requests and the clock. The window
// sleeps (wait_time) until one of them is due, so an idle window costs nothing.
class FrameScheduler {
public:
  FrameScheduler(TimePoint start, Duration save_interval);

  // Input arrived: draw now and go on until the frames settle (at least MIN_SETTLE_FRAMES).
  void input_arrived();
  // The requests a frame made.
  void add_request(const gui::RepaintRequest& request);
  void request_repaint();
  void request_repaint_at(TimePoint at);

  bool frame_due(TimePoint now) const;
  // A frame was drawn at `now`.
  void frame_drawn(TimePoint now);
  // The same with what the frame changed and asked for.
  void frame_drawn(TimePoint now, const FrameOutcome& outcome);
  bool save_due(TimePoint now) const;
  void saved(TimePoint now);

  // How long to sleep: zero when a frame or a save is due, else until the earlier of the
  // next requested repaint and the next save.
  Duration wait_time(TimePoint now) const;

private:
  Duration save_interval_;
  TimePoint last_save_;
  int pending_frames_ = MIN_SETTLE_FRAMES; // the first frames settle like after input
  int frames_since_input_ = 0;
  TimePoint repaint_at_ = TimePoint::max(); // max: no delayed repaint pending
};

// A digest of everything a frame draws (vertices, indices, clip rectangles, textures): equal
// digests of two frames mean that they look the same.
std::uint64_t draw_fingerprint(const ImDrawData* data);

// What a drawn frame tells the scheduler: whether it looks other than the frame before (whose
// fingerprint `last_fingerprint` holds, and then this frame's), its repaint requests, and whether
// events (`input_waiting`) or a new font atlas wait for another frame (an atlas rebuilt for this
// frame gets one more, which shows it settled).
FrameOutcome frame_outcome(const ImDrawData* drawn, const gui::Gui& gui, bool input_waiting,
                           bool atlas_rebuilt, std::uint64_t& last_fingerprint);

} // namespace qn_app::runner
