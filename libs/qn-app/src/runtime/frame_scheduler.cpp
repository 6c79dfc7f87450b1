/*
 * Decides when the window draws and saves from three pieces of state: the frames still owed, the
 * earliest delayed repaint, and the time of the last save. Input and repaint requests raise the
 * owed count or pull the repaint time earlier. frame_drawn spends one owed frame and clears a
 * repaint time that has passed; its two-argument form then adds what the drawn frame reported.
 * wait_time is the sleep until the earlier of the next repaint and the next save. draw_fingerprint
 * and frame_outcome build that report by comparing each frame's digest with the one before.
 */
#include "runtime/frame_scheduler.hpp"

#include <algorithm>
#include <cstring>
#include <imgui.h>

namespace qn_app::runner {

// A zero or negative interval falls back to 30 seconds; with zero, save_due would hold on every
// call.
FrameScheduler::FrameScheduler(TimePoint start, Duration save_interval)
    : save_interval_(save_interval > Duration::zero() ? save_interval : Duration(30s)),
      last_save_(start) {}

void FrameScheduler::input_arrived() {
  // max rather than assignment: input that arrives while more frames are already owed keeps them.
  // Resetting frames_since_input_ reopens the span in which changing frames may ask for more.
  pending_frames_ = std::max(pending_frames_, MIN_SETTLE_FRAMES);
  frames_since_input_ = 0;
}

void FrameScheduler::request_repaint() {
  pending_frames_ = std::max(pending_frames_, 1);
}

void FrameScheduler::request_repaint_at(TimePoint at) {
  // Only the earliest pending time is held. With nothing pending the field is max, so the first
  // request always wins.
  repaint_at_ = std::min(repaint_at_, at);
}

void FrameScheduler::add_request(const gui::RepaintRequest& request) {
  if (request.immediate) {
    request_repaint();
  }
  if (request.at) {
    request_repaint_at(*request.at);
  }
}

bool FrameScheduler::frame_due(TimePoint now) const {
  return pending_frames_ > 0 || (repaint_at_ != TimePoint::max() && now >= repaint_at_);
}

void FrameScheduler::frame_drawn(TimePoint now) {
  // Clamped at zero: a frame drawn only for a timed repaint, with no frames owed, does not drive
  // the count negative.
  pending_frames_ = std::max(pending_frames_ - 1, 0);
  if (repaint_at_ != TimePoint::max() && now >= repaint_at_) {
    repaint_at_ = TimePoint::max();
  }
  // Capped so that the counter stays bounded through a long idle run.
  frames_since_input_ = std::min(frames_since_input_ + 1, MAX_SETTLE_FRAMES);
}

void FrameScheduler::frame_drawn(TimePoint now, const FrameOutcome& outcome) {
  // At most MAX_SETTLE_FRAMES frames follow changes after an input.
  const bool settling = frames_since_input_ + 1 < MAX_SETTLE_FRAMES;
  frame_drawn(now);
  add_request(outcome.request);
  if (outcome.more_input || (outcome.changed && settling)) {
    request_repaint();
  }
}

bool FrameScheduler::save_due(TimePoint now) const {
  return now - last_save_ >= save_interval_;
}

void FrameScheduler::saved(TimePoint now) {
  last_save_ = now;
}

Duration FrameScheduler::wait_time(TimePoint now) const {
  if (frame_due(now) || save_due(now)) {
    return Duration::zero();
  }
  TimePoint until = last_save_ + save_interval_;
  until = std::min(until, repaint_at_);
  return std::max(until - now, Duration::zero());
}

namespace {

// FNV-1a over 64-bit words: fast enough for the few hundred kilobytes a frame draws.
struct Digest {
  std::uint64_t h = 14695981039346656037ull;
  void add(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    // Whole 8-byte words are read through memcpy, so an unaligned buffer is still read word by
    // word; the 0 to 7 bytes left over are mixed in one at a time.
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p + i, 8);
      h = (h ^ w) * 1099511628211ull;
    }
    for (; i < size; ++i) {
      h = (h ^ p[i]) * 1099511628211ull;
    }
  }
  template <class T> void add_value(const T& v) { add(&v, sizeof(v)); }
};

} // namespace

std::uint64_t draw_fingerprint(const ImDrawData* data) {
  Digest d;
  // Missing or invalid draw data gives the bare starting digest, so two such frames compare as
  // equal.
  if (data == nullptr || !data->Valid) {
    return d.h;
  }
  // The display size and the list count go in too, so a resize changes the digest even when the
  // buffers alone would not.
  d.add_value(data->DisplaySize.x);
  d.add_value(data->DisplaySize.y);
  d.add_value(data->CmdListsCount);
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    d.add(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.size_in_bytes()));
    d.add(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.size_in_bytes()));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      d.add_value(cmd.ClipRect);
      d.add_value(cmd.TextureId);
      d.add_value(cmd.VtxOffset);
      d.add_value(cmd.IdxOffset);
      d.add_value(cmd.ElemCount);
    }
  }
  return d.h;
}

FrameOutcome frame_outcome(const ImDrawData* drawn, const gui::Gui& gui, bool input_waiting,
                           bool atlas_rebuilt, std::uint64_t& last_fingerprint) {
  FrameOutcome outcome;
  const std::uint64_t fingerprint = draw_fingerprint(drawn);
  // On the first call this compares against whatever the caller seeded last_fingerprint with.
  outcome.changed = fingerprint != last_fingerprint;
  last_fingerprint = fingerprint;
  outcome.request = gui.repaint_request();
  // An atlas that still needs building, or was rebuilt for this frame, asks for another frame just
  // as waiting input does.
  outcome.more_input = input_waiting || gui.fonts().needs_rebuild() || atlas_rebuilt;
  return outcome;
}

} // namespace qn_app::runner
