#pragma once

#include "theme/fonts.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ImGuiContext;
struct ImGuiIO;

namespace qn_app::theme {
class FramePalette;
}

namespace qn_app::gui {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool super = false;
  bool operator==(const Modifiers&) const = default;
};

// A key press of this frame (GLFW key code), with the modifiers held at the time; auto-repeat
// presses carry `repeat`.
struct KeyPress {
  int key = 0;
  Modifiers modifiers;
  bool repeat = false;
};

// The modifiers a shortcut asks for. Alt and Shift it asks for must be down, others may be
// either; Ctrl must be down exactly when it asks for it.
struct KeyPattern {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
};
bool matches(const KeyPress& press, int key, const KeyPattern& pattern);

// A file dropped on the window: its path, and its bytes when the system handed bytes instead
// of a file (never the case with GLFW, which hands paths).
struct DroppedFile {
  std::string path;
  std::optional<std::string> bytes;
};

// Keyboard and mouse-button events as the window system delivers them, handed to the framework
// in batches so that nothing is lost or merged when several arrive in one poll. The framework
// sees input only as the state at the start of a frame, so a batch ends before:
// - a second change of a key or a button (a press and its release, or two taps, take one
//   frame each, and a key repeat is a press of its own);
// - a change of a modifier after a key was pressed in the batch, and a key pressed with other
//   modifiers than an earlier one (each press sees the modifiers it was typed with);
// - a typed character after an editing key (the framework reads characters before keys);
// - keyboard input after a button change and the other way round, and a pointer move after a
//   button change (a click lands where it was made).
class InputQueue {
public:
  enum class KeyAction : std::uint8_t { Release = 0, Press = 1, Repeat = 2 };

  void push_key(int key, KeyAction action, Modifiers modifiers);
  void push_char(char32_t code_point);
  void push_button(int button, bool down);
  // The pointer moved to (x, y), in the window's screen coordinates.
  void push_move(float x, float y);
  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }

  // Drops the key presses and repeats, the characters and the button presses queued from
  // `index` on. Releases and pointer moves stay, so that no key or button is left down.
  void drop_typing_from(std::size_t index);

  // Applies the next batch to the framework's input (keys down, modifiers, characters, mouse
  // buttons and, after a move, the pointer) and returns the key presses of that batch. A Tab
  // pressed with Ctrl is left up for the framework, whose window switcher would otherwise take
  // it before the shortcuts run. The framework's own key repeat is switched off: a held key
  // repeats only through the repeat events of the window system, so a long frame never turns
  // a held key into presses that were not typed.
  std::vector<KeyPress> apply_batch(ImGuiIO& io);

private:
  enum class Kind : std::uint8_t { Key, Char, Button, Move };
  struct Event {
    Kind kind = Kind::Key;
    int key = 0; // key code, or mouse button
    KeyAction action = KeyAction::Press;
    Modifiers modifiers;
    char32_t code_point = 0;
    float x = 0, y = 0;
  };
  struct Batch;
  // Whether the event must wait for the next batch.
  static bool ends_batch(const Event& e, const Batch& batch);
  void apply(const Event& e, ImGuiIO& io, Batch& batch, std::vector<KeyPress>& presses);
  bool moves_pending() const;

  std::deque<Event> events_;
  static constexpr int BUTTON_COUNT = 5;
  std::array<bool, BUTTON_COUNT> buttons_down_{};
  float pointer_x_ = 0, pointer_y_ = 0;
};

// What a frame asked of the runner: a repaint right away, or at a time.
struct RepaintRequest {
  bool immediate = false;
  std::optional<TimePoint> at;
};

// What the window does around a dialog that holds its thread (a file dialog) until it closes.
struct BlockingDialogHooks {
  // Readable once the program is asked to end: the dialog is then closed at once. -1: none.
  int stop_fd = -1;
  // Runs when the dialog has closed: the window takes in the input that reached it meanwhile
  // and drops what was typed or clicked, which was meant for the dialog.
  std::function<void()> closed;
};

// The GUI context of one frame: the framework context, this frame's time, window size,
// key presses and dropped files, the fonts and the repaint requests. The native runner and
// the headless harness both drive the application through it.
class Gui {
public:
  Gui(ImGuiContext* context, theme::fonts::FontAtlas* fonts);
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  ImGuiContext* context() const { return context_; }
  theme::fonts::FontAtlas& fonts() const { return *fonts_; }
  // The start of this frame, the same for everything drawn in it.
  TimePoint now() const { return now_; }
  // The clock as it reads at this instant: later than now() when something in the frame held
  // the window thread (a file dialog).
  TimePoint read_clock() const { return clock_ ? clock_() : Clock::now(); }

  // The light and dark styles and the preference between them (theme::apply fills them).
  theme::Visuals& visuals() { return visuals_; }
  const theme::Visuals& visuals() const { return visuals_; }
  // Where the desktop's light or dark preference comes from; none: unknown.
  void set_system_theme(const theme::SystemThemeSource* source) { system_theme_ = source; }
  // Works out the theme in use from the preference and the desktop's answer.
  void resolve_theme();

  // The window's inner size in points; none before the window has a size.
  std::optional<std::pair<float, float>> inner_size() const { return inner_size_; }

  // The key presses of this frame not consumed yet, oldest first.
  std::span<const KeyPress> key_presses() const { return presses_; }
  // Removes the first press of `key` matching `pattern` and hides it from the widgets of
  // this frame; true when one was found.
  bool consume_key(int key, const KeyPattern& pattern);

  // Files dropped on the window since the previous frame.
  std::span<const DroppedFile> dropped_files() const { return dropped_; }

  // Around a dialog that holds the window thread: what it watches to close early, and what
  // follows its closing (see BlockingDialogHooks).
  int dialog_stop_fd() const { return dialog_hooks_.stop_fd; }
  void blocking_dialog_closed() const;

  void request_repaint();
  void request_repaint_after(Duration delay);
  const RepaintRequest& repaint_request() const { return repaint_; }

  // Driver side: set up before the frame function runs; also installs the style of the theme
  // in use.
  void begin_frame(TimePoint now, std::optional<std::pair<float, float>> inner_size,
                   std::vector<KeyPress> presses, std::vector<DroppedFile> dropped);
  // The clock read_clock reads (the steady clock when none is set).
  void set_clock(std::function<TimePoint()> clock) { clock_ = std::move(clock); }
  void set_blocking_dialog_hooks(BlockingDialogHooks hooks) { dialog_hooks_ = std::move(hooks); }

private:
  ImGuiContext* context_;
  theme::fonts::FontAtlas* fonts_;
  // Accent outlines and text-field fills, laid on as the framework adds each item.
  std::unique_ptr<theme::FramePalette> frame_palette_;
  theme::Visuals visuals_;
  const theme::SystemThemeSource* system_theme_ = nullptr;
  TimePoint now_{};
  std::function<TimePoint()> clock_;
  BlockingDialogHooks dialog_hooks_;
  std::optional<std::pair<float, float>> inner_size_;
  std::vector<KeyPress> presses_;
  std::vector<DroppedFile> dropped_;
  RepaintRequest repaint_;
};

} // namespace qn_app::gui
