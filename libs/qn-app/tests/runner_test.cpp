/*
 * Tests for the native runner: the frame scheduler that decides when to draw and when to save, the
 * size helpers, error text, where the framework state file goes, window icon decoding and starting
 * without a display. The scheduler tests keep the clock still or move it by hand, and drive the
 * scheduler through frame_due, frame_drawn, wait_time, save_due and saved in the order a main loop
 * would. EnvGuard puts back any environment variable a test changes, so later tests see the
 * environment as it was.
 */
#include "app/startup.hpp"
#include "runtime/runner.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <stb_image_write.h>

namespace {

using namespace std::chrono_literals;
using qn_app::gui::TimePoint;
using qn_app::runner::FrameOutcome;
using qn_app::runner::FrameScheduler;

// Draws the frames a scheduler asks for at `now` (the clock does not move); each frame's
// outcome comes from `outcome(i)`. Returns the number drawn (at most `limit`).
template <class Outcome>
int draw_due_frames(FrameScheduler& s, TimePoint now, Outcome outcome, int limit = 1000) {
  // The limit keeps a scheduler that never stops asking for frames from hanging the test; callers
  // compare the count against it.
  int drawn = 0;
  while (drawn < limit && s.frame_due(now)) {
    s.frame_drawn(now, outcome(drawn));
    ++drawn;
  }
  return drawn;
}

// The default outcome is what the tests use for a frame that looks like the one before and asks
// for nothing more.
FrameOutcome unchanged(int) {
  return {};
}

TEST(FrameScheduler, IdleWindowSleepsUntilTheNextSave) {
  const TimePoint t0{};
  FrameScheduler s(t0, 30s);
  // The first frames settle like frames after input.
  EXPECT_EQ(draw_due_frames(s, t0, unchanged), qn_app::runner::MIN_SETTLE_FRAMES);
  EXPECT_FALSE(s.frame_due(t0));
  // With no frame pending, the wait runs to the next save, 30 s after construction; at t0 + 10 s,
  // 20 s are left.
  EXPECT_EQ(s.wait_time(t0), 30s);
  EXPECT_EQ(s.wait_time(t0 + 10s), 20s);
  EXPECT_FALSE(s.save_due(t0 + 29999ms));
  EXPECT_TRUE(s.save_due(t0 + 30s));
  EXPECT_EQ(s.wait_time(t0 + 30s), 0s);
  // Saving needs no frame.
  EXPECT_FALSE(s.frame_due(t0 + 30s));
  // Saving restarts the save interval, so the next save falls due at 60 s.
  s.saved(t0 + 30s);
  EXPECT_EQ(s.wait_time(t0 + 30s), 30s);
  EXPECT_TRUE(s.save_due(t0 + 60s));
}

TEST(FrameScheduler, InputDrawsUntilAFrameChangesNothing) {
  const TimePoint t0{};
  const int min = qn_app::runner::MIN_SETTLE_FRAMES;
  const struct {
    int changing; // frames after the input that each look other than the one before
    int drawn;
  } cases[] = {{0, min}, {1, min}, {min - 1, min}, {min, min + 1}, {10, 11}};
  for (const auto& c : cases) {
    FrameScheduler s(t0, 30s);
    draw_due_frames(s, t0, unchanged);
    s.input_arrived();
    EXPECT_EQ(s.wait_time(t0 + 1s), 0s);
    const int drawn = draw_due_frames(s, t0 + 1s, [&](int i) {
      return FrameOutcome{i < c.changing, {}, false};
    });
    EXPECT_EQ(drawn, c.drawn) << c.changing;
    // After settling, the wait returns to the save deadline: 30 s less the 1 s already gone.
    EXPECT_EQ(s.wait_time(t0 + 1s), 29s);
  }
}

TEST(FrameScheduler, AFrameThatAlwaysChangesStopsBeingFollowed) {
  const TimePoint t0{};
  FrameScheduler s(t0, 30s);
  s.input_arrived();
  const int drawn = draw_due_frames(s, t0, [](int) { return FrameOutcome{true, {}, false}; });
  // Frames that never stop changing are cut off at MAX_SETTLE_FRAMES, so a busy page cannot draw
  // forever.
  EXPECT_EQ(drawn, qn_app::runner::MAX_SETTLE_FRAMES);
  EXPECT_FALSE(s.frame_due(t0));
  // New input starts a new run.
  s.input_arrived();
  EXPECT_TRUE(s.frame_due(t0));
}

TEST(FrameScheduler, WaitingInputAndRequestsOfTheFrameAskForMoreFrames) {
  const TimePoint t0{};
  FrameScheduler s(t0, 30s);
  draw_due_frames(s, t0, unchanged);
  s.input_arrived();
  // Events left in the queue (or a font atlas to build) keep the window drawing, whatever
  // the frames look like; so does a frame's own request.
  int waiting = 5;
  // waiting counts 4, 3, 2, 1, 0: the first four frames report queued input, the fifth asks for an
  // immediate frame and the sixth asks for nothing, which ends the run at 6.
  const int drawn = draw_due_frames(s, t0, [&](int) {
    FrameOutcome o;
    o.more_input = --waiting > 0;
    o.request.immediate = waiting == 0;
    return o;
  });
  EXPECT_EQ(drawn, 6);
  // A frame past the settling run that asks for a repaint later.
  s.frame_drawn(t0, FrameOutcome{false, {false, t0 + 30ms}, false});
  EXPECT_FALSE(s.frame_due(t0 + 29ms));
  EXPECT_TRUE(s.frame_due(t0 + 30ms));
}

TEST(FrameScheduler, DelayedRepaintsWakeAtTheEarliestDeadline) {
  const TimePoint t0{};
  FrameScheduler s(t0, 30s);
  draw_due_frames(s, t0, unchanged);
  s.add_request({false, t0 + 250ms});
  s.add_request({false, t0 + 200ms});
  s.add_request({false, t0 + 5s});
  // Of the three pending deadlines, the earliest (200 ms) sets the wait.
  EXPECT_EQ(s.wait_time(t0), 200ms);
  EXPECT_FALSE(s.frame_due(t0 + 199ms));
  EXPECT_TRUE(s.frame_due(t0 + 200ms));
  s.frame_drawn(t0 + 200ms);
  // The deadline that was reached is spent; later requests must be made again by the frame.
  EXPECT_FALSE(s.frame_due(t0 + 200ms));
  // Drawing dropped the 250 ms and 5 s requests as well, so only the save at 30 s is left: 29800
  // ms away.
  EXPECT_EQ(s.wait_time(t0 + 200ms), 29800ms);
  // An immediate request draws at once.
  s.add_request({true, std::nullopt});
  EXPECT_EQ(s.wait_time(t0 + 300ms), 0s);
  s.frame_drawn(t0 + 300ms);
  EXPECT_FALSE(s.frame_due(t0 + 300ms));
  // A delay past the next save still wakes for the save first.
  s.request_repaint_at(t0 + 40s);
  // The 40 s deadline lies past the save at 30 s, so from t0 + 1 s the wait is 29 s.
  EXPECT_EQ(s.wait_time(t0 + 1s), 29s);
}

TEST(FrameScheduler, RepaintLoopOfThirtyMillisecondsKeepsDrawing) {
  // A window that waits for a job asks for a repaint 30 ms after every frame.
  TimePoint now{};
  FrameScheduler s(now, 30s);
  draw_due_frames(s, now, unchanged);
  s.request_repaint_at(now + 30ms);
  int frames = 0;
  for (int step = 0; step < 100; ++step) {
    // Advancing the clock by exactly the wait lands each step on the 30 ms deadline the previous
    // frame asked for.
    now += s.wait_time(now);
    if (s.save_due(now)) {
      s.saved(now);
    }
    if (s.frame_due(now)) {
      ++frames;
      s.frame_drawn(now, FrameOutcome{false, {false, now + 30ms}, false});
    }
  }
  EXPECT_EQ(frames, 100);
  // 100 frames 30 ms apart end at 3 s, before the first save is due.
  EXPECT_EQ(now, TimePoint{} + 100 * 30ms);
}

TEST(Runner, SizesInPointsScaleWithTheScreen) {
  using qn_app::runner::to_screen_units;
  const struct {
    float scale;
    std::pair<int, int> screen;
  } cases[] = {{1.0f, {900, 600}},         {1.5f, {1350, 900}}, {2.0f, {1800, 1200}},
               {1.25f, {1125, 750}},       {0.0f, {900, 600}},  {-2.0f, {900, 600}},
               {std::nanf(""), {900, 600}}};
  for (const auto& c : cases) {
    EXPECT_EQ(to_screen_units(qn_app::runner::MIN_INNER_SIZE, c.scale), c.screen) << c.scale;
  }
}

TEST(Runner, InnerSizeIsAtLeastTheMinimum) {
  using qn_app::runner::clamp_inner_size;
  EXPECT_EQ(clamp_inner_size({500, 300}, {900, 600}), (std::pair{900, 600}));
  // Each side is raised to its minimum on its own: 1000×300 becomes 1000×600.
  EXPECT_EQ(clamp_inner_size({1000, 300}, {900, 600}), (std::pair{1000, 600}));
  EXPECT_EQ(clamp_inner_size({1400, 900}, {900, 600}), (std::pair{1400, 900}));
}

TEST(Runner, ErrorsPrintTheirDebugForm) {
  using namespace qn_app::runner;
  // The form is the kind's name, then the message quoted in parentheses, even when the message is
  // empty.
  EXPECT_EQ(debug_text({RunnerErrorKind::NoDisplay, "X11: Failed to open display"}),
            "NoDisplay(\"X11: Failed to open display\")");
  EXPECT_EQ(debug_text({RunnerErrorKind::NoOpenGl, ""}), "NoOpenGl(\"\")");
}

class EnvGuard {
public:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) {
      old_ = v;
    }
  }
  // A variable that was unset at construction is removed again rather than left as an empty
  // string.
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Runner, FrameworkStateFileFollowsTheRoamingFolder) {
  namespace fs = std::filesystem;
  EnvGuard data("XDG_DATA_HOME");
  EnvGuard home("HOME");
  // Naming the folder after the process id keeps parallel test processes apart. It is removed
  // before use and again at the end.
  const fs::path root = fs::temp_directory_path() / ("qn-runner-test-" + std::to_string(getpid()));
  fs::remove_all(root);

  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // The file lies under <XDG_DATA_HOME>/<app>/data, and the call creates that folder.
  EXPECT_EQ(qn_app::runner::framework_state_file("Quillnest"),
            (root / "data/Quillnest/data/imgui.ini").string());
  EXPECT_TRUE(fs::is_directory(root / "data/Quillnest/data"));

  // Empty or relative values count as unset.
  for (const char* value : {"", "relative/dir"}) {
    setenv("XDG_DATA_HOME", value, 1);
    setenv("HOME", (root / "home").c_str(), 1);
    // Without a usable XDG_DATA_HOME, the path falls back to HOME/.local/share.
    EXPECT_EQ(qn_app::runner::framework_state_file("Quillnest"),
              (root / "home/.local/share/Quillnest/data/imgui.ini").string());
  }
  fs::remove_all(root);
}

TEST(WindowIcon, EmbeddedIconIs128By128Rgba) {
  auto icon = qn_app::decode_window_icon(qn_app::embedded_window_icon());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 128);
  EXPECT_EQ(icon->height, 128);
  // Four bytes per pixel: 128 × 128 × 4.
  EXPECT_EQ(icon->rgba.size(), 128u * 128u * 4u);
}

std::vector<unsigned char> png_of(int w, int h, int channels,
                                  const std::vector<unsigned char>& px) {
  std::vector<unsigned char> out;
  // stb writes the PNG in pieces through the callback; each piece is appended to out. The row
  // stride is w * channels.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<unsigned char>*>(ctx);
        v->insert(v->end(), static_cast<unsigned char*>(data),
                  static_cast<unsigned char*>(data) + size);
      },
      &out, w, h, channels, px.data(), w * channels);
  return out;
}

TEST(WindowIcon, RgbIsWidenedAndOtherFormatsOrGarbageGiveNoIcon) {
  auto rgb = qn_app::decode_window_icon(png_of(2, 1, 3, {10, 20, 30, 40, 50, 60}));
  ASSERT_TRUE(rgb);
  // Each RGB pixel gets an alpha of 255 appended.
  EXPECT_EQ(rgb->rgba, (std::vector<unsigned char>{10, 20, 30, 255, 40, 50, 60, 255}));
  // A one-channel image is refused rather than widened.
  EXPECT_FALSE(qn_app::decode_window_icon(png_of(2, 1, 1, {10, 20})));
  const std::vector<unsigned char> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(qn_app::decode_window_icon(garbage));
  EXPECT_FALSE(qn_app::decode_window_icon({}));
}

} // namespace

namespace {

TEST(Runner, WithoutADisplayTheRunnerReportsAnErrorAndBuildsNothing) {
  EnvGuard display("DISPLAY");
  EnvGuard wayland("WAYLAND_DISPLAY");
  // With neither display variable set, no windowing backend can connect; the guards restore both
  // afterwards.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  bool created = false;
  // The factory must never run when no window could be made, which created checks.
  auto result =
      qn_app::runner::run_native("Quillnest", {}, [&](qn_app::gui::Gui&, qn_platform::Clipboard&) {
        created = true;
        return std::unique_ptr<qn_app::runner::Application>();
      });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, qn_app::runner::RunnerErrorKind::NoDisplay);
  EXPECT_FALSE(created);
}

} // namespace
