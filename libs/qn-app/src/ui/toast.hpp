#pragma once
// Short notices in the window's bottom-right corner: at most four, each for three seconds.

#include "runtime/gui.hpp"
#include "ui/icons.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace qn_app::ui {

enum class ToastKind : std::uint8_t { Info = 0, Success = 1, Error = 2 };

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The glyph and the text colours of each kind, by ToastKind value.
inline constexpr std::array<IconId, 3> TOAST_GLYPHS = {Info, ToastSuccess, ToastError};
inline constexpr std::array<Rgb, 3> TOAST_TEXT_LIGHT = {
    {{31, 35, 41}, {43, 164, 113}, {213, 73, 65}}};
inline constexpr std::array<Rgb, 3> TOAST_TEXT_DARK = {
    {{231, 233, 236}, {53, 196, 138}, {240, 107, 99}}};

// The frame of one toast: fill and outline (light, dark), margins, rounding.
inline constexpr Rgb TOAST_FILL_LIGHT{245, 247, 250};
inline constexpr Rgb TOAST_FILL_DARK{34, 35, 39};
inline constexpr Rgb TOAST_STROKE_LIGHT{220, 220, 220};
inline constexpr Rgb TOAST_STROKE_DARK{58, 61, 68};
inline constexpr float TOAST_STROKE_WIDTH = 1.0f;
inline constexpr float TOAST_MARGIN_X = 12.0f;
inline constexpr float TOAST_MARGIN_Y = 8.0f;
inline constexpr float TOAST_ROUNDING = 8.0f;
// Offset of the toast column from the window's bottom-right corner, and its largest width.
inline constexpr float TOAST_OFFSET = 16.0f;
inline constexpr float TOAST_MAX_WIDTH = 360.0f;

inline constexpr std::size_t MAX_TOASTS = 4;
inline constexpr std::chrono::seconds TOAST_LIFETIME{3};
inline constexpr std::chrono::milliseconds TOAST_REPAINT_INTERVAL{200};

struct Toast {
  std::string message; // already translated
  gui::TimePoint created;
  ToastKind kind = ToastKind::Info;
};

class Toasts {
public:
  // Shows a new toast (dropping the oldest when four are shown) and asks for a repaint.
  void push(gui::Gui& gui, ToastKind kind, std::string message);
  // Drops expired toasts and draws the rest, oldest on top; the last drawing of a frame.
  void show(gui::Gui& gui);

  const std::deque<Toast>& items() const noexcept { return toasts_; }

private:
  std::deque<Toast> toasts_;
};

} // namespace qn_app::ui
