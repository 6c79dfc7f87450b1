#pragma once
// The desktop's light or dark preference on Linux: GNOME's colour-scheme setting, read through
// the gsettings tool by a thread of its own so that the window never waits for it.

#include "theme/theme.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace qn_app::theme {

// The preference a line of gsettings output names ("'prefer-dark'", or
// "color-scheme: 'default'" from its monitor): prefer-dark is dark, prefer-light and default
// are light; none for anything else.
std::optional<SystemTheme> parse_color_scheme(std::string_view line);

// Reads the setting once (`gsettings get`) and then follows it (`gsettings monitor`), both
// started without a shell and bound to die with the program, however it ends. Every change of the
// answer calls `wake` on the reading thread. A program that is missing, hangs or prints something
// else leaves the answer unknown, with a warning logged once for output it does not understand.
class GsettingsThemeSource final : public SystemThemeSource {
public:
  explicit GsettingsThemeSource(std::function<void()> wake, std::string program = "gsettings");
  // Stops the reading thread and ends the program it runs, without waiting for its output.
  ~GsettingsThemeSource() override;
  GsettingsThemeSource(const GsettingsThemeSource&) = delete;
  GsettingsThemeSource& operator=(const GsettingsThemeSource&) = delete;

  SystemTheme current() const override { return current_.load(std::memory_order_relaxed); }

private:
  enum class Outcome : std::uint8_t { Ended, Stopped };
  void run();
  Outcome follow(std::string_view command, bool once);
  void take_line(std::string_view line);

  std::function<void()> wake_;
  std::string program_;
  std::atomic<SystemTheme> current_{SystemTheme::Unknown};
  bool warned_ = false; // reading thread only
  int stop_read_ = -1;
  int stop_write_ = -1;
  std::thread thread_;
};

} // namespace qn_app::theme
