/*
 * Turns window-system input into per-frame framework input and holds the per-frame state the
 * application reads. InputQueue keeps events in arrival order. apply_batch takes events from the
 * front until ends_batch finds one that must wait, so each frame sees at most one change of any
 * key or button. It then writes buttons, pointer and modifiers and returns the batch's key
 * presses. Gui::begin_frame takes those presses, the dropped files and the size, installs the
 * theme's style and clears the repaint request. During the frame, consume_key removes presses that
 * ran shortcuts, and the request_repaint calls fill the request the scheduler later reads.
 */
#include "runtime/gui.hpp"

#include "theme/frame_palette.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>

namespace qn_app::gui {

bool matches(const KeyPress& press, int key, const KeyPattern& pattern) {
  if (press.key != key) {
    return false;
  }
  // Alt and Shift count only when asked for, so Ctrl+Shift+S matches a Ctrl+S pattern. Ctrl must
  // agree either way, so Ctrl+S never matches a plain S pattern. Super is never checked.
  if (pattern.alt && !press.modifiers.alt) {
    return false;
  }
  if (pattern.shift && !press.modifiers.shift) {
    return false;
  }
  return press.modifiers.ctrl == pattern.ctrl;
}

namespace {

// Keys whose press types a character (and does nothing else in a text field).
bool is_printable_key(int key) {
  // Two contiguous GLFW ranges (space to grave accent, and keypad 0 to keypad equal), plus WORLD_1
  // and WORLD_2.
  return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) ||
         (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL) || key == GLFW_KEY_WORLD_1 ||
         key == GLFW_KEY_WORLD_2;
}

bool is_modifier_key(int key) {
  return key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL ||
         key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT || key == GLFW_KEY_LEFT_ALT ||
         key == GLFW_KEY_RIGHT_ALT || key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER;
}

// Larger than any time a key is held: the framework then never repeats a key by itself.
constexpr float NO_FRAMEWORK_REPEAT = 1e30f;

} // namespace

struct InputQueue::Batch {
  std::vector<int> changed_keys; // keys pressed, released or repeated in the batch
  std::array<bool, BUTTON_COUNT> changed_buttons{};
  std::optional<Modifiers> press_modifiers; // of the batch's key presses
  bool keyboard = false;
  bool button = false;
  bool editing_key = false;
  bool moved = false;
};

void InputQueue::push_key(int key, KeyAction action, Modifiers modifiers) {
  Event e;
  e.kind = Kind::Key;
  e.key = key;
  e.action = action;
  e.modifiers = modifiers;
  events_.push_back(e);
}

void InputQueue::push_char(char32_t code_point) {
  Event e;
  e.kind = Kind::Char;
  e.code_point = code_point;
  events_.push_back(e);
}

void InputQueue::push_button(int button, bool down) {
  // Buttons outside 0 to BUTTON_COUNT-1 are dropped here, so apply and ends_batch can index their
  // arrays without a check.
  if (button < 0 || button >= BUTTON_COUNT) {
    return;
  }
  Event e;
  e.kind = Kind::Button;
  e.key = button;
  e.action = down ? KeyAction::Press : KeyAction::Release;
  events_.push_back(e);
}

void InputQueue::push_move(float x, float y) {
  Event e;
  e.kind = Kind::Move;
  e.x = x;
  e.y = y;
  events_.push_back(e);
}

void InputQueue::drop_typing_from(std::size_t index) {
  if (index >= events_.size()) {
    return;
  }
  // Typing means every character and every key or button change except a release; moves never
  // count.
  const auto typed = [](const Event& e) {
    switch (e.kind) {
    case Kind::Key:
    case Kind::Button:
      return e.action != KeyAction::Release;
    case Kind::Char:
      return true;
    case Kind::Move:
      return false;
    }
    return false;
  };
  // remove_if keeps the order of what stays, so releases and moves still arrive in sequence.
  // Events before index are left untouched.
  events_.erase(
      std::remove_if(events_.begin() + static_cast<std::ptrdiff_t>(index), events_.end(), typed),
      events_.end());
}

bool InputQueue::moves_pending() const {
  return std::any_of(events_.begin(), events_.end(),
                     [](const Event& e) { return e.kind == Kind::Move; });
}

bool InputQueue::ends_batch(const Event& e, const Batch& batch) {
  switch (e.kind) {
  case Kind::Char:
    // The framework reads characters before keys. A character after, for example, a Backspace in
    // the same batch would be typed first, so it waits.
    return batch.button || batch.editing_key;
  case Kind::Key: {
    if (batch.button) {
      return true;
    }
    // A key already changed in this batch waits. A press and its release in one poll take two
    // frames, so the framework sees the key down in one of them.
    if (std::find(batch.changed_keys.begin(), batch.changed_keys.end(), e.key) !=
        batch.changed_keys.end()) {
      return true;
    }
    // Modifier keys gather freely before the first non-modifier press: Ctrl down, then S down,
    // share a batch. Once a press has fixed the batch's modifiers, a further modifier change
    // waits.
    if (is_modifier_key(e.key)) {
      return batch.press_modifiers.has_value();
    }
    return e.action != KeyAction::Release && batch.press_modifiers &&
           *batch.press_modifiers != e.modifiers;
  }
  case Kind::Button:
    // Keyboard input and button changes never share a batch, and a button that already changed in
    // this batch waits.
    return batch.keyboard || batch.changed_buttons[static_cast<std::size_t>(e.key)];
  case Kind::Move:
    return batch.button;
  }
  return true;
}

void InputQueue::apply(const Event& e, ImGuiIO& io, Batch& batch, std::vector<KeyPress>& presses) {
  // The length of KeysDown. Codes outside it still enter changed_keys and presses but never touch
  // the framework's key array.
  constexpr int key_count = static_cast<int>(IM_ARRAYSIZE(io.KeysDown));
  switch (e.kind) {
  case Kind::Char:
    // Zero and values past the last Unicode code point are not passed on, yet still mark the batch
    // as keyboard input.
    if (e.code_point != 0 && e.code_point <= 0x10FFFF) {
      io.AddInputCharacter(static_cast<unsigned int>(e.code_point));
    }
    batch.keyboard = true;
    break;
  case Kind::Key: {
    const bool known = e.key >= 0 && e.key < key_count;
    if (e.action == KeyAction::Repeat) {
      if (known) {
        // Seen by the framework as a fresh press in this frame.
        io.KeysDown[e.key] = true;
        io.KeysDownDuration[e.key] = -1.0f;
      }
    } else if (known) {
      io.KeysDown[e.key] = e.action == KeyAction::Press;
    }
    batch.changed_keys.push_back(e.key);
    batch.keyboard = true;
    if (e.action != KeyAction::Release) {
      // Repeats are listed as presses with repeat set. Modifier presses are listed too, but they
      // neither fix the batch's modifiers nor count as editing keys.
      presses.push_back(KeyPress{e.key, e.modifiers, e.action == KeyAction::Repeat});
      if (!is_modifier_key(e.key)) {
        // The first non-modifier press fixes press_modifiers. ends_batch holds back later presses
        // with other modifiers, so every non-modifier press in a batch shares this set.
        batch.press_modifiers = e.modifiers;
        if (!is_printable_key(e.key)) {
          batch.editing_key = true;
        }
      }
    }
    break;
  }
  case Kind::Button: {
    const auto b = static_cast<std::size_t>(e.key);
    buttons_down_[b] = e.action == KeyAction::Press;
    batch.changed_buttons[b] = true;
    batch.button = true;
    break;
  }
  case Kind::Move:
    pointer_x_ = e.x;
    pointer_y_ = e.y;
    batch.moved = true;
    break;
  }
}

std::vector<KeyPress> InputQueue::apply_batch(ImGuiIO& io) {
  io.KeyRepeatDelay = NO_FRAMEWORK_REPEAT;
  std::vector<KeyPress> presses;
  Batch batch;
  // ends_batch never holds back the first event of an empty batch. Each call with events queued
  // therefore consumes at least one, and the queue drains in at most one frame per event.
  while (!events_.empty() && !ends_batch(events_.front(), batch)) {
    apply(events_.front(), io, batch, presses);
    events_.pop_front();
  }
  // The framework opens its own window switcher on Ctrl+Tab inside NewFrame, before any
  // shortcut is looked at: it never sees that Tab go down (the press stays in the list).
  for (const KeyPress& press : presses) {
    if (press.key == GLFW_KEY_TAB && press.modifiers.ctrl) {
      io.KeysDown[GLFW_KEY_TAB] = false;
    }
  }
  // Buttons come from the queue's own record, so a button stays down across frames until its
  // release is applied.
  for (std::size_t b = 0; b < buttons_down_.size(); ++b) {
    io.MouseDown[b] = buttons_down_[b];
  }
  // The pointer where the batch's events happened, not where it is by now; a pointer the
  // window system reports outside the window stays there.
  if ((batch.moved || moves_pending()) && ImGui::IsMousePosValid(&io.MousePos)) {
    io.MousePos = ImVec2(pointer_x_, pointer_y_);
  }
  if (batch.press_modifiers) {
    // The modifiers the batch's keys were typed with.
    io.KeyCtrl = batch.press_modifiers->ctrl;
    io.KeyShift = batch.press_modifiers->shift;
    io.KeyAlt = batch.press_modifiers->alt;
    io.KeySuper = batch.press_modifiers->super;
  } else {
    // With no press in the batch, modifiers follow the modifier keys that are down; Left Shift
    // pressed alone sets KeyShift.
    auto down = [&](int a, int b) { return io.KeysDown[a] || io.KeysDown[b]; };
    io.KeyCtrl = down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
    io.KeySuper = down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
  }
  return presses;
}

Gui::Gui(ImGuiContext* context, theme::fonts::FontAtlas* fonts)
    : context_(context), fonts_(fonts), frame_palette_(std::make_unique<theme::FramePalette>()) {
  frame_palette_->attach(context_);
}

// The context may already be gone (the harness destroys it first): it is not touched here.
Gui::~Gui() = default;

void Gui::begin_frame(TimePoint now, std::optional<std::pair<float, float>> inner_size,
                      std::vector<KeyPress> presses, std::vector<DroppedFile> dropped) {
  now_ = now;
  inner_size_ = inner_size;
  presses_ = std::move(presses);
  dropped_ = std::move(dropped);
  // The request starts empty each frame, so only what this frame asks for reaches the scheduler.
  repaint_ = {};
  resolve_theme();
  // Styles are installed only once visuals_.applied is set; until then the context's style is left
  // as it is.
  if (visuals_.applied) {
    context_->Style = visuals_.dark_in_use ? visuals_.dark : visuals_.light;
  }
  frame_palette_->begin_frame(context_->Style,
                              theme::text_edit_background(visuals_.dark_in_use));
}

void Gui::resolve_theme() {
  const theme::SystemTheme system =
      system_theme_ != nullptr ? system_theme_->current() : theme::SystemTheme::Unknown;
  visuals_.dark_in_use = theme::resolves_dark(visuals_.preference, system);
}

bool Gui::consume_key(int key, const KeyPattern& pattern) {
  for (auto it = presses_.begin(); it != presses_.end(); ++it) {
    if (matches(*it, key, pattern)) {
      // Only the first matching press is removed; a second identical press in the same frame waits
      // for another consume_key.
      presses_.erase(it);
      // Widgets of this frame must not act on a press that ran a command.
      ImGuiContext* previous = ImGui::GetCurrentContext();
      ImGui::SetCurrentContext(context_);
      ImGuiIO& io = ImGui::GetIO();
      if (key >= 0 && key < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) {
        io.KeysDown[key] = false;
        io.KeysDownDuration[key] = -1.0f;
      }
      ImGui::SetCurrentContext(previous);
      return true;
    }
  }
  return false;
}

void Gui::blocking_dialog_closed() const {
  if (dialog_hooks_.closed) {
    dialog_hooks_.closed();
  }
}

void Gui::request_repaint() {
  repaint_.immediate = true;
}

void Gui::request_repaint_after(Duration delay) {
  // A negative delay counts as zero. With several calls in one frame the earliest time wins: 500
  // ms and then 100 ms keep now + 100 ms.
  const TimePoint at = now_ + (delay < Duration::zero() ? Duration::zero() : delay);
  if (!repaint_.at || at < *repaint_.at) {
    repaint_.at = at;
  }
}

} // namespace qn_app::gui
