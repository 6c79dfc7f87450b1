// The GUI framework's layout file: read and written by the program like its own state files,
// never opened by the framework, and a link another user planted at its path is left alone.

#include "runtime/frame_scheduler.hpp"
#include "runtime/harness.hpp"
#include "runtime/layout_file.hpp"
#include "runtime/runner.hpp"
#include "user_env.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qn_app::gui::Duration;
using qn_app::gui::Gui;
using qn_app::harness::Harness;
using qn_app::runner::FrameOutcome;
using qn_app::runner::FrameScheduler;
using qn_app::runner::LayoutFile;
using testing::HasSubstr;
using testing::Not;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One frame of a fresh context: the layout is loaded before the first window, a window is placed,
// and the layout the context then holds is given back after being saved.
std::string frame_with_layout(const LayoutFile& layout) {
  Harness h;
  std::string held;
  h.frame([&](Gui&) {
    layout.load();
    ImGui::SetNextWindowPos({123, 45}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Probe");
    ImGui::End();
    held = ImGui::SaveIniSettingsToMemory();
    layout.save();
  });
  return held;
}

TEST(LayoutFile, TheLayoutIsKeptInAPrivateFileAndReadBack) {
  UserEnv env;
  const fs::path file = qn_app::runner::framework_state_file("Quillnest");
  ASSERT_EQ(file, env.root() / "roaming/Quillnest/data/imgui.ini");
  const LayoutFile layout(file);
  EXPECT_THAT(frame_with_layout(layout), HasSubstr("[Window][Probe]\nPos=123,45"));
  EXPECT_THAT(read(file), HasSubstr("[Window][Probe]\nPos=123,45"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));

  // A position of the file's wins over the window's first-use one.
  std::ofstream(file, std::ios::trunc) << "[Window][Probe]\nPos=300,200\nSize=50,60\n";
  EXPECT_THAT(frame_with_layout(layout), HasSubstr("[Window][Probe]\nPos=300,200"));
  EXPECT_THAT(read(file), HasSubstr("Pos=300,200"));
}

// Another user replaced the layout file by a link to a file of the user's while the folder was
// open to them: the file it names is neither read into the layout nor overwritten, and the link
// stays. Root gives the link away.
TEST(LayoutFile, ALinkAnotherUserPlantedAtThePathIsNeitherReadNorWrittenThrough) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a link of another user";
  }
  UserEnv env;
  const fs::path file = qn_app::runner::framework_state_file("Quillnest");
  const fs::path important = env.root() / "home/important.txt";
  fs::create_directories(important.parent_path());
  const std::string kept = "[Window][Probe]\nPos=666,666\n";
  std::ofstream(important) << kept;
  fs::create_symlink(important, file);
  ASSERT_EQ(::lchown(file.c_str(), 4202, 4202), 0);

  const std::string held = frame_with_layout(LayoutFile(file));
  EXPECT_THAT(held, Not(HasSubstr("666")));
  EXPECT_THAT(held, HasSubstr("Pos=123,45"));
  EXPECT_EQ(read(important), kept);
  EXPECT_TRUE(fs::is_symlink(file));
}

// Frames as the window runner draws them after the input queued so far, each followed by the
// runner's step after a frame, until the window would sleep past `horizon`.
void run_window(Harness& h, const Harness::FrameFn& fn, FrameScheduler& scheduler,
                const LayoutFile& layout, Duration horizon) {
  scheduler.input_arrived();
  const qn_app::gui::TimePoint end = h.now() + horizon;
  std::uint64_t last_fingerprint = 0;
  for (int frames = 0; frames < 2000;) {
    if (!scheduler.frame_due(h.now())) {
      const Duration wait = scheduler.wait_time(h.now());
      if (h.now() + wait > end) {
        return;
      }
      h.advance(wait);
      continue;
    }
    h.frame(fn);
    ++frames;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    FrameOutcome outcome;
    const std::uint64_t fingerprint = qn_app::runner::draw_fingerprint(ImGui::GetDrawData());
    outcome.changed = fingerprint != last_fingerprint;
    last_fingerprint = fingerprint;
    outcome.request = h.repaint_request();
    outcome.more_input = h.input_pending();
    scheduler.frame_drawn(h.now(), outcome);
    layout.after_frame(scheduler, h.now());
    ImGui::SetCurrentContext(previous);
    h.advance(std::chrono::milliseconds(16));
  }
}

// A window moved while the program runs: the window, idle after the move, wakes when the
// framework's delay has passed and writes the layout file, so a kill -9 later loses nothing.
// Before the delay nothing is written.
TEST(LayoutFile, TheRunnerWritesTheLayoutSecondsAfterAWindowMovedWhileItIdles) {
  UserEnv env;
  const fs::path file = qn_app::runner::framework_state_file("Quillnest");
  const LayoutFile layout(file);
  Harness h;
  {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    layout.load();
    ImGui::SetCurrentContext(previous);
  }
  const Harness::FrameFn fn = [](Gui&) {
    ImGui::SetNextWindowPos({100, 100}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({200, 100}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Probe");
    ImGui::End();
  };
  FrameScheduler scheduler(h.now(), std::chrono::hours(24));
  run_window(h, fn, scheduler, layout, std::chrono::seconds(10));
  fs::remove(file);

  // A drag by the title bar, 200 to the right and 100 down.
  h.move_mouse(150, 108);
  run_window(h, fn, scheduler, layout, Duration::zero());
  h.mouse_button(0, true);
  run_window(h, fn, scheduler, layout, Duration::zero());
  h.move_mouse(350, 208);
  run_window(h, fn, scheduler, layout, Duration::zero());
  h.mouse_button(0, false);
  run_window(h, fn, scheduler, layout, std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(file));
  run_window(h, fn, scheduler, layout, std::chrono::seconds(10));
  ASSERT_TRUE(fs::exists(file));
  EXPECT_THAT(read(file), HasSubstr("[Window][Probe]\nPos=300,200"));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
}

} // namespace
