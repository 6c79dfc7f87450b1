#include "runtime/dialog_input.hpp"

#include <GLFW/glfw3.h>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <imgui.h>
#include <string>
#include <vector>

namespace {

using qn_app::gui::InputQueue;
using A = InputQueue::KeyAction;
constexpr qn_app::gui::Modifiers CTRL{false, true, false, false};

// A window system that delivers the events of a dialog in several polls: nothing at all until a
// round trip when `needs_round_trip`, then one group per poll, telling that more wait while any
// group is left. The groups the drain leaves behind come in with the window's next poll.
class LateEvents final : public qn_app::gui::WindowEvents {
public:
  using Group = std::function<void(InputQueue&)>;
  LateEvents(InputQueue& queue, std::vector<Group> groups, bool needs_round_trip)
      : queue_(queue), groups_(groups.begin(), groups.end()), received_(!needs_round_trip) {}
  void round_trip() override { received_ = true; }
  void take_in() override {
    if (received_ && !groups_.empty()) {
      groups_.front()(queue_);
      groups_.pop_front();
    }
  }
  bool events_waiting() override { return received_ && !groups_.empty(); }
  void next_poll() {
    received_ = true;
    while (!groups_.empty()) {
      take_in();
    }
  }

private:
  InputQueue& queue_;
  std::deque<Group> groups_;
  bool received_;
};

// What the framework was given over the frames until the queue is empty.
struct Applied {
  std::vector<int> presses;
  std::u32string characters;
  bool ctrl_down = false;
  bool t_down = false;
  bool button_down = false;
  bool button_pressed = false;
};

Applied apply_all(InputQueue& queue) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Build();
  Applied applied;
  while (!queue.empty()) {
    for (const auto& press : queue.apply_batch(io)) {
      applied.presses.push_back(press.key);
    }
    for (ImWchar c : io.InputQueueCharacters) {
      applied.characters.push_back(static_cast<char32_t>(c));
    }
    io.InputQueueCharacters.resize(0);
    applied.button_pressed = applied.button_pressed || io.MouseDown[0];
  }
  applied.ctrl_down = io.KeysDown[GLFW_KEY_LEFT_CONTROL];
  applied.t_down = io.KeysDown[GLFW_KEY_T];
  applied.button_down = io.MouseDown[0];
  ImGui::DestroyContext(context);
  return applied;
}

void type_xyz(InputQueue& q) {
  for (char32_t c : std::u32string(U"xyz")) {
    q.push_key(GLFW_KEY_X + static_cast<int>(c - U'x'), A::Press, {});
    q.push_char(c);
    q.push_key(GLFW_KEY_X + static_cast<int>(c - U'x'), A::Release, {});
  }
}
void press_ctrl_t(InputQueue& q) {
  q.push_key(GLFW_KEY_LEFT_CONTROL, A::Press, {});
  q.push_key(GLFW_KEY_T, A::Press, CTRL);
}
void release_ctrl_t(InputQueue& q) {
  q.push_key(GLFW_KEY_T, A::Release, CTRL);
  q.push_key(GLFW_KEY_LEFT_CONTROL, A::Release, {});
}
void click(InputQueue& q) {
  q.push_move(40, 50);
  q.push_button(0, true);
  q.push_button(0, false);
}

// Typing, a shortcut and a click that reached the window during the dialog are dropped however
// late the window system hands them over; the keys and the button are up afterwards.
TEST(DialogInput, NothingTypedDuringTheDialogIsAppliedHoweverLateItIsTakenIn) {
  const struct {
    const char* name;
    std::vector<LateEvents::Group> groups;
    bool needs_round_trip;
  } cases[] = {
      {"all on the first poll",
       {[](InputQueue& q) {
         type_xyz(q);
         press_ctrl_t(q);
         release_ctrl_t(q);
         click(q);
       }},
       false},
      {"on the second and third poll",
       {[](InputQueue&) {}, type_xyz,
        [](InputQueue& q) {
          press_ctrl_t(q);
          release_ctrl_t(q);
          click(q);
        }},
       false},
      {"a press on one poll, its release on a later one",
       {press_ctrl_t, type_xyz, release_ctrl_t, click},
       false},
      {"received only after a round trip", {type_xyz, press_ctrl_t, release_ctrl_t, click}, true},
  };
  for (const auto& c : cases) {
    InputQueue queue;
    LateEvents events(queue, c.groups, c.needs_round_trip);
    qn_app::gui::drop_input_of_dialog(events, queue);
    events.next_poll(); // the window's next poll takes in whatever the drain left
    const Applied applied = apply_all(queue);
    EXPECT_TRUE(applied.presses.empty()) << c.name;
    EXPECT_TRUE(applied.characters.empty()) << c.name;
    EXPECT_FALSE(applied.button_pressed) << c.name;
    EXPECT_FALSE(applied.ctrl_down || applied.t_down || applied.button_down) << c.name;
  }
}

// What was queued before the dialog and what comes after the drain are the page's.
TEST(DialogInput, InputBeforeTheDialogAndAfterTheDrainStays) {
  InputQueue queue;
  queue.push_char(U'a');
  LateEvents events(queue, {type_xyz, press_ctrl_t}, false);
  qn_app::gui::drop_input_of_dialog(events, queue);
  release_ctrl_t(queue); // a release let go after the dialog
  queue.push_char(U'b');
  const Applied applied = apply_all(queue);
  EXPECT_EQ(applied.characters, U"ab");
  EXPECT_TRUE(applied.presses.empty());
  EXPECT_FALSE(applied.ctrl_down || applied.t_down);
}

// An input method that keeps handing events back does not hold the window thread forever.
TEST(DialogInput, TheDrainEndsWhenEventsNeverStopWaiting) {
  struct Endless final : qn_app::gui::WindowEvents {
    int polls = 0;
    void round_trip() override {}
    void take_in() override { ++polls; }
    bool events_waiting() override { return true; }
  } endless;
  InputQueue queue;
  qn_app::gui::drop_input_of_dialog(endless, queue);
  EXPECT_EQ(endless.polls, qn_app::gui::MAX_DIALOG_DRAIN_ROUNDS);
}

} // namespace
