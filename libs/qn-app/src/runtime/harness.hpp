#pragma once

#include "runtime/gui.hpp"
#include "theme/fonts.hpp"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <qn_imgui_hooks.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_app::harness {

// A widget seen in the last frame: its id, its label as given (with any "##" part), its
// rectangle in window coordinates and the framework's item status flags.
struct Item {
  ImGuiID id = 0;
  std::string label;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int status_flags = 0;

  // The label as drawn: the part before "##".
  std::string_view visible_label() const;
  float center_x() const { return (x0 + x1) * 0.5f; }
  float center_y() const { return (y0 + y1) * 0.5f; }
};

// A GUI context without a window or a GPU. Tests give it a frame function and drive it
// with injected time, window size, mouse, keys and typed text, then look up widgets by label
// or id, click them, type into them and read the text drawn inside them.
class Harness final : public QnImGuiItemObserver {
public:
  using FrameFn = std::function<void(gui::Gui&)>;

  struct Options {
    std::pair<float, float> window_size = {1280.0f, 800.0f};
    // The program's embedded CJK and icon fonts instead of the framework's built-in font
    // (slower to build; needed to check glyphs).
    bool program_fonts = false;
    // Pixels per point of the pretended screen; the window size stays in screen coordinates.
    float content_scale = 1.0f;
    // The largest texture side of the pretended GPU.
    int max_texture_size = theme::fonts::DEFAULT_MAX_TEXTURE_SIZE;
    // The desktop's light or dark preference; none: unknown.
    const theme::SystemThemeSource* system_theme = nullptr;
  };

  Harness();
  explicit Harness(Options options);
  ~Harness() override;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  ImGuiContext* context() const { return context_; }
  theme::fonts::FontAtlas& fonts() { return *fonts_; }

  // Injected clock.
  gui::TimePoint now() const { return now_; }
  void advance(gui::Duration by) { now_ += by; }
  void set_window_size(float width, float height) { window_size_ = {width, height}; }
  // The window moved to a screen with another content scale.
  void set_content_scale(float scale);

  // Input for the next frames. The pointer moves at once; buttons, keys and characters go
  // through the window's input queue, which spreads them over frames as the window does.
  void move_mouse(float x, float y);
  void mouse_button(int button, bool down);
  // A click whose press and release arrive together, as a quick click or a touchpad tap
  // delivers them (the queue spreads them over two frames).
  void tap(float x, float y);
  // A press and release of a GLFW key, with the modifier keys held around it.
  void press_key(int key, gui::Modifiers modifiers = {});
  void key_event(int key, gui::InputQueue::KeyAction action, gui::Modifiers modifiers = {});
  void type_text(std::string_view utf8);
  void drop_file(std::string path, std::optional<std::string> bytes = std::nullopt);
  bool input_pending() const { return !input_.empty(); }
  // What happens while a blocking dialog holds the window: time passes (advance) and input
  // reaches the window (queued, and taken in when the dialog closes, as the window's event poll
  // takes it then).
  void during_dialogs(std::function<void(Harness&)> meanwhile);
  // The same, with the window system handing the input over late: each function is what one
  // event poll after the dialog takes in, and a further one waits to be taken in while any is
  // left. What the window's drain leaves behind comes in with the next frame's poll.
  void during_dialogs_over_polls(std::vector<std::function<void(Harness&)>> polls) {
    dialog_polls_ = std::move(polls);
  }

  // Runs one frame: the atlas is rebuilt first when needed, then the frame function runs
  // between the framework's NewFrame and Render. The clock is not moved.
  void frame(const FrameFn& fn);
  // Runs frames until the queued keys and characters are all delivered (at least one).
  void run_until_idle(const FrameFn& fn, int max_frames = 64);

  // Runs frames as the window's frame rule asks for them after the input queued so far: each
  // frame moves the injected clock by `frame_time`, and the clock jumps to a delayed repaint
  // that falls within `horizon` from now. Stops when the window would sleep past the horizon;
  // returns the number of frames drawn.
  int run_as_window(const FrameFn& fn, gui::Duration horizon = gui::Duration::zero(),
                    gui::Duration frame_time = std::chrono::milliseconds(16),
                    int max_frames = 2000);

  // What the last frame asked for.
  const gui::RepaintRequest& repaint_request() const { return gui_->repaint_request(); }
  // The key presses the last frame left unconsumed.
  std::vector<gui::KeyPress> unconsumed_presses() const;

  // Widgets of the last frame.
  const std::vector<Item>& items() const { return items_; }
  // The first item whose full or visible label equals `label`.
  std::optional<Item> find(std::string_view label) const;
  std::optional<Item> find_id(ImGuiID id) const;

  // Moves the mouse onto the item and clicks it (three frames: hover, press, release).
  // False when no item has that label.
  bool click(std::string_view label, const FrameFn& fn);
  // The same for an item already found.
  void click(const Item& item, const FrameFn& fn);
  // Clicks the item (a text field), types the text and delivers it.
  bool type_into(std::string_view label, std::string_view utf8, const FrameFn& fn);

  // The text drawn by the last frame inside the item's rectangle (or everywhere), decoded from
  // the glyphs in the draw data: lines top to bottom, spaces where the pen skipped ahead.
  // A character drawn with the fallback glyph comes back as that glyph's character.
  std::string text_of(const Item& item) const;
  std::string read_text(std::string_view label) const;
  std::string drawn_text() const;
  // text_of for only the glyphs that reach past the clip rectangle they are drawn with (cut
  // off on the screen).
  std::string clipped_text_of(const Item& item) const;

  // QnImGuiItemObserver
  void item_add(ImGuiID id, const ImRect& bb) override;
  void item_info(ImGuiID id, const char* label, int status_flags) override;

private:
  struct Glyph {
    char32_t code_point;
    float x0, y0, x1, y1; // drawn quad
    float pen_x, line_y, advance, space;
    bool clipped;
  };
  std::string text_in(float x0, float y0, float x1, float y1, bool only_clipped = false) const;
  void collect_glyphs();
  void dialog_closed();
  void take_in_one_poll();

  ImGuiContext* context_ = nullptr;
  std::unique_ptr<theme::fonts::FontAtlas> fonts_;
  std::unique_ptr<gui::Gui> gui_;
  gui::InputQueue input_;
  std::vector<std::function<void(Harness&)>> dialog_polls_;
  std::deque<std::function<void(Harness&)>> arriving_; // polls not yet taken in
  std::vector<gui::DroppedFile> dropped_;
  gui::TimePoint now_{};
  std::optional<gui::TimePoint> last_frame_;
  std::pair<float, float> window_size_;
  float content_scale_ = 1.0f;
  std::vector<Item> items_;
  std::vector<Item> building_;
  std::vector<Glyph> glyphs_;
};

} // namespace qn_app::harness
