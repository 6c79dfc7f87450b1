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
  return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) ||
         (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL) || key == GLFW_KEY_WORLD_1 ||
         key == GLFW_KEY_WORLD_2;
}

} // namespace

void InputQueue::push_key(int key, KeyAction action, Modifiers modifiers) {
  events_.push_back(Event{false, key, action, modifiers, 0});
}

void InputQueue::push_char(char32_t code_point) {
  Event e;
  e.is_char = true;
  e.code_point = code_point;
  events_.push_back(e);
}

std::vector<KeyPress> InputQueue::apply_batch(ImGuiIO& io) {
  std::vector<KeyPress> presses;
  std::vector<int> pressed_in_batch;
  bool editing_key_in_batch = false;
  constexpr int key_count = static_cast<int>(IM_ARRAYSIZE(io.KeysDown));
  while (!events_.empty()) {
    const Event& e = events_.front();
    if (e.is_char) {
      if (editing_key_in_batch) {
        break;
      }
      if (e.code_point != 0 && e.code_point <= 0x10FFFF) {
        io.AddInputCharacter(static_cast<unsigned int>(e.code_point));
      }
      events_.pop_front();
      continue;
    }
    const bool in_batch = std::find(pressed_in_batch.begin(), pressed_in_batch.end(), e.key) !=
                          pressed_in_batch.end();
    if (in_batch && e.action != KeyAction::Repeat) {
      break; // its release (or a new press) must be seen in a later frame
    }
    if (e.key >= 0 && e.key < key_count && e.action != KeyAction::Repeat) {
      io.KeysDown[e.key] = e.action == KeyAction::Press;
    }
    if (e.action != KeyAction::Release) {
      presses.push_back(KeyPress{e.key, e.modifiers, e.action == KeyAction::Repeat});
      if (e.action == KeyAction::Press) {
        pressed_in_batch.push_back(e.key);
      }
      if (!is_printable_key(e.key)) {
        editing_key_in_batch = true;
      }
    }
    events_.pop_front();
  }
  // The framework opens its own window switcher on Ctrl+Tab inside NewFrame, before any
  // shortcut is looked at: it never sees that Tab go down (the press stays in the list).
  for (const KeyPress& press : presses) {
    if (press.key == GLFW_KEY_TAB && press.modifiers.ctrl) {
      io.KeysDown[GLFW_KEY_TAB] = false;
    }
  }
  auto down = [&](int a, int b) { return io.KeysDown[a] || io.KeysDown[b]; };
  io.KeyCtrl = down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
  io.KeyShift = down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
  io.KeyAlt = down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
  io.KeySuper = down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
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
  repaint_ = {};
  resolve_theme();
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

void Gui::request_repaint() {
  repaint_.immediate = true;
}

void Gui::request_repaint_after(Duration delay) {
  const TimePoint at = now_ + (delay < Duration::zero() ? Duration::zero() : delay);
  if (!repaint_.at || at < *repaint_.at) {
    repaint_.at = at;
  }
}

} // namespace qn_app::gui
