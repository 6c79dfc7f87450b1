/*
 * Tests for a harness that runs frames of a GUI closure with injected window size, time, keys,
 * mouse taps and dropped files, then reads back what the widgets saw. Most tests pass the same
 * frame closure to every harness call, so clicks and typing run as real frames of that closure.
 * Events queued in one poll are spread over later frames, one meaningful step per frame, and the
 * cases check frame by frame that none is merged or lost. run_until_idle drains whatever is still
 * queued.
 */
#include "runtime/harness.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_stdlib.h>

namespace {

using namespace std::chrono_literals;
using qn_app::gui::Gui;
using qn_app::gui::KeyPattern;
using qn_app::gui::KeyPress;
using qn_app::gui::Modifiers;
using qn_app::harness::Harness;

// A small form: a button that counts, a text field and a label.
struct Form {
  // State lives in the struct rather than the closure, so it survives the many frames that click
  // and type_into run.
  int clicks = 0;
  std::string text;
  void operator()(Gui&) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("form");
    // ImGui hides the text after "##" from display, so the shown label is "Count" while the full
    // label and its id are "Count##count".
    if (ImGui::Button("Count##count")) {
      ++clicks;
    }
    ImGui::InputText("##field", &text);
    ImGui::End();
  }
};

TEST(Harness, ClicksAButtonFoundByItsLabel) {
  Harness h;
  Form form;
  auto fn = [&](Gui& g) { form(g); };
  h.frame(fn);
  // find matches on the shown text and reports the full label; read_text returns only the shown
  // part.
  ASSERT_TRUE(h.find("Count"));
  EXPECT_EQ(h.find("Count")->label, "Count##count");
  EXPECT_TRUE(h.find_id(h.find("Count")->id));
  EXPECT_EQ(h.read_text("Count"), "Count");
  // Both spellings reach the same button, so clicks ends at 2; an unknown label returns false and
  // clicks nothing.
  EXPECT_TRUE(h.click("Count", fn));
  EXPECT_TRUE(h.click("Count##count", fn));
  EXPECT_EQ(form.clicks, 2);
  EXPECT_FALSE(h.click("No such button", fn));
}

TEST(Harness, TypesIntoATextFieldWithCharactersAboveTheBasicPlane) {
  Harness h;
  Form form;
  auto fn = [&](Gui& g) { form(g); };
  h.frame(fn);
  // 32-bit characters: a clef above U+FFFF comes back byte for byte.
  const std::string typed = "ab 中文 \xF0\x9D\x84\x9E";
  ASSERT_TRUE(h.type_into("##field", typed, fn));
  EXPECT_EQ(form.text, typed);
  // Backspace removes the whole character, not half of a surrogate pair.
  h.press_key(GLFW_KEY_BACKSPACE);
  // The press and its release reach the field over separate frames, so run_until_idle is needed
  // rather than one frame.
  h.run_until_idle(fn);
  EXPECT_EQ(form.text, "ab 中文 ");
}

TEST(Harness, InjectedTimeAndWindowSizeReachTheFrame) {
  Harness h;
  std::optional<std::pair<float, float>> seen_size;
  qn_app::gui::TimePoint seen_now{};
  float delta = 0;
  auto fn = [&](Gui& g) {
    seen_size = g.inner_size();
    seen_now = g.now();
    delta = ImGui::GetIO().DeltaTime;
    g.request_repaint_after(200ms);
  };
  h.set_window_size(1024, 700);
  h.frame(fn);
  // The 500ms between the two frames shows up as an ImGui DeltaTime of 0.5.
  h.advance(500ms);
  h.frame(fn);
  EXPECT_EQ(seen_size, (std::pair<float, float>{1024, 700}));
  EXPECT_EQ(seen_now, h.now());
  EXPECT_FLOAT_EQ(delta, 0.5f);
  ASSERT_TRUE(h.repaint_request().at);
  // The repeat request is measured from the injected time of the frame that made it and is not
  // immediate.
  EXPECT_EQ(*h.repaint_request().at, h.now() + 200ms);
  EXPECT_FALSE(h.repaint_request().immediate);
}

// From the table, Ctrl must match the pattern exactly, while Shift and Alt must be held when asked
// for and are free otherwise. For example, all three held matches p_ctrl, but Ctrl alone fails
// p_none.
TEST(KeyPattern, MatchesLogically) {
  const Modifiers none{}, ctrl{false, true, false}, ctrl_shift{false, true, true},
      shift_alt{true, false, true}, all{true, true, true}, shift{false, false, true};
  const KeyPattern p_ctrl{false, true, false}, p_ctrl_shift{false, true, true},
      p_shift_alt{true, false, true}, p_none{};
  const struct {
    Modifiers held;
    KeyPattern pattern;
    bool match;
  } cases[] = {
      {ctrl, p_ctrl, true},
      {ctrl_shift, p_ctrl, true}, // Shift not asked: either
      {ctrl, p_ctrl_shift, false},
      {ctrl_shift, p_ctrl_shift, true},
      {shift_alt, p_shift_alt, true},
      {all, p_shift_alt, false}, // Ctrl must be up
      {all, p_ctrl, true},
      {none, p_none, true},
      {shift, p_none, true},
      {ctrl, p_none, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qn_app::gui::matches(KeyPress{GLFW_KEY_S, c.held, false}, GLFW_KEY_S, c.pattern),
              c.match);
  }
  // A different key never matches, whatever the modifiers are.
  EXPECT_FALSE(qn_app::gui::matches(KeyPress{GLFW_KEY_O, ctrl, false}, GLFW_KEY_S, p_ctrl));
}

// What the widgets of each frame saw of one key, the Ctrl modifier and the left button.
struct Seen {
  bool down = false;
  bool pressed = false; // with repeats, as text fields ask
  bool ctrl = false;
  bool mouse_down = false;
  bool clicked = false;
  // Counts modifier presses too, so Ctrl then S in one frame gives 2.
  std::size_t presses = 0; // in the shortcut queue
  bool operator==(const Seen&) const = default;
};

// Records one Seen per frame with no new events in between, which lets the queued events drain one
// step at a time.
std::vector<Seen> frames_seen(Harness& h, int key, int frames) {
  std::vector<Seen> seen;
  auto fn = [&](Gui& g) {
    const ImGuiIO& io = ImGui::GetIO();
    seen.push_back(Seen{io.KeysDown[key], ImGui::IsKeyPressed(key, true), io.KeyCtrl,
                        io.MouseDown[0], ImGui::IsMouseClicked(0), g.key_presses().size()});
  };
  for (int i = 0; i < frames; ++i) {
    h.frame(fn);
  }
  return seen;
}

TEST(KeyInput, EventsOfOnePollAreSpreadOverFramesWithoutLosingAny) {
  using A = qn_app::gui::InputQueue::KeyAction;
  static constexpr int K = GLFW_KEY_BACKSPACE;
  static constexpr Modifiers CTRL{false, true, false, false};
  const Seen idle{};
  const Seen press{true, true, false, false, false, 1};
  const Seen release{};
  const struct {
    const char* name;
    std::function<void(Harness&)> events;
    std::vector<Seen> seen;
  } cases[] = {
      {"press and release together", [](Harness& h) { h.press_key(K); }, {press, release, idle}},
      {"two taps of one key",
       [](Harness& h) {
         h.press_key(K);
         h.press_key(K);
       },
       {press, release, press, release, idle}},
      {"a release and the next press",
       [](Harness& h) {
         h.key_event(K, A::Release);
         h.key_event(K, A::Press);
         h.key_event(K, A::Release);
       },
       {release, press, release}},
      {"Ctrl released before its key",
       [](Harness& h) {
         h.key_event(GLFW_KEY_LEFT_CONTROL, A::Press);
         h.key_event(K, A::Press, CTRL);
         h.key_event(GLFW_KEY_LEFT_CONTROL, A::Release);
         h.key_event(K, A::Release);
       },
       {Seen{true, true, true, false, false, 2}, release, idle}},
      {"a key typed without Ctrl after one typed with it",
       [](Harness& h) {
         h.key_event(GLFW_KEY_A, A::Press, CTRL);
         h.key_event(K, A::Press);
       },
       {Seen{false, false, true, false, false, 1}, press}},
      {"a repeat event is a fresh press",
       [](Harness& h) {
         h.key_event(K, A::Press);
         h.key_event(K, A::Repeat);
         h.key_event(K, A::Repeat);
         h.key_event(K, A::Release);
       },
       {press, press, press, release}},
      {"a click whose press and release come together",
       [](Harness& h) { h.tap(10, 10); },
       {Seen{false, false, false, true, true, 0}, idle, idle}},
      {"a double click in one poll",
       [](Harness& h) {
         h.tap(10, 10);
         h.tap(10, 10);
       },
       {Seen{false, false, false, true, true, 0}, idle, Seen{false, false, false, true, true, 0},
        idle}},
  };
  for (const auto& c : cases) {
    Harness h;
    c.events(h);
    // Each case gets a fresh harness. input_pending being false shows every event was delivered
    // within the expected frames.
    EXPECT_EQ(frames_seen(h, K, static_cast<int>(c.seen.size())), c.seen) << c.name;
    EXPECT_FALSE(h.input_pending()) << c.name;
  }
}

TEST(KeyInput, CharactersAfterAnEditingKeyWaitForTheNextFrame) {
  Harness h;
  Form form;
  auto fn = [&](Gui& g) { form(g); };
  h.frame(fn);
  ASSERT_TRUE(h.type_into("##field", "abc", fn));
  // Backspace, x, Backspace, Backspace, y in one poll: every one of them counts.
  h.press_key(GLFW_KEY_BACKSPACE);
  h.type_text("x");
  h.press_key(GLFW_KEY_BACKSPACE);
  h.press_key(GLFW_KEY_BACKSPACE);
  h.type_text("y");
  h.run_until_idle(fn);
  EXPECT_EQ(form.text, "ay");
}

TEST(KeyInput, ALongFrameRepeatsNoHeldKey) {
  Harness h;
  using A = qn_app::gui::InputQueue::KeyAction;
  h.key_event(GLFW_KEY_V, A::Press);
  std::vector<Seen> seen = frames_seen(h, GLFW_KEY_V, 1);
  // The key stays down through a frame of two seconds, and through many short ones.
  h.advance(2s);
  const std::vector<Seen> long_frame = frames_seen(h, GLFW_KEY_V, 1);
  for (int i = 0; i < 50; ++i) {
    h.advance(50ms);
    seen.push_back(frames_seen(h, GLFW_KEY_V, 1).front());
  }
  EXPECT_TRUE(seen.front().pressed);
  EXPECT_TRUE(long_frame.front().down);
  EXPECT_FALSE(long_frame.front().pressed);
  // Of the first frame and the 50 short ones that follow, only the first reports a press.
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& s) { return s.pressed; }), 1);
  // Only the window system's repeats repeat it.
  h.key_event(GLFW_KEY_V, A::Repeat);
  EXPECT_TRUE(frames_seen(h, GLFW_KEY_V, 1).front().pressed);
}

TEST(KeyInput, ConsumingTakesTheFirstMatchAndHidesItFromWidgets) {
  Harness h;
  std::vector<bool> consumed;
  bool s_seen_by_widgets = true;
  std::size_t left = 0;
  auto fn = [&](Gui& g) {
    // The pattern asks for Ctrl and Shift. The first match is taken out of the queue and out of
    // what IsKeyPressed reports.
    consumed.push_back(g.consume_key(GLFW_KEY_S, {false, true, true}));
    s_seen_by_widgets = ImGui::IsKeyPressed(GLFW_KEY_S);
    left = g.key_presses().size();
  };
  h.press_key(GLFW_KEY_S, {false, true, true});
  h.frame(fn);
  EXPECT_EQ(consumed, (std::vector<bool>{true}));
  EXPECT_FALSE(s_seen_by_widgets);
  EXPECT_EQ(left, 2u); // the Ctrl and Shift presses themselves stay
  h.run_until_idle(fn);
  // Once the single press is consumed, later frames find nothing to match.
  EXPECT_FALSE(consumed.back());
}

TEST(DroppedFiles, ArriveWithTheNextFrameOnly) {
  Harness h;
  std::vector<std::string> seen;
  auto fn = [&](Gui& g) {
    for (const auto& f : g.dropped_files()) {
      seen.push_back(f.path);
    }
  };
  // Paths arrive in order, only in the frame after the drop, so the second frame adds nothing and
  // each appears once.
  h.drop_file("/tmp/a.json");
  h.drop_file("/tmp/资料.json");
  h.frame(fn);
  h.frame(fn);
  EXPECT_EQ(seen, (std::vector<std::string>{"/tmp/a.json", "/tmp/资料.json"}));
}

} // namespace
