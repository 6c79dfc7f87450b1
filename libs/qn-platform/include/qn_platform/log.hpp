#pragma once
// Structured log events of the whole program: a level, a target (the module path, such as
// "qn_platform::config"), a fixed message and named fields. Events go to the sinks of the
// default spdlog logger with the target as the logger name, so a filter on the sinks can select
// targets by prefix.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <spdlog/common.h>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace qn_platform::log {

inline constexpr std::string_view ROOT = "qn_platform";
inline constexpr std::string_view CONFIG = "qn_platform::config";
inline constexpr std::string_view HISTORY = "qn_platform::history";
inline constexpr std::string_view SINGLE_INSTANCE = "qn_platform::single_instance";

using Field = std::pair<std::string_view, std::string_view>;

// Of the events of one kind (level, target and message), at most REPEAT_LIMIT are written in a
// REPEAT_WINDOW: a flood of one warning (a hostile X client, a failing disk) must not fill the
// disk or the memory. The count of those left out follows, once the window is over, as the event
// REPEATS_LEFT_OUT with the fields `message` and `count`.
inline constexpr std::size_t REPEAT_LIMIT = 5;
inline constexpr std::chrono::milliseconds REPEAT_WINDOW{1000};
inline constexpr std::string_view REPEATS_LEFT_OUT = "重复的日志事件已省略";

// What was left out of one kind of event in a window that is over.
struct LeftOut {
  spdlog::level::level_enum level;
  std::string target;
  std::string message;
  std::uint64_t count = 0;
};

// Counts the events of each kind per window; the kinds are the program's fixed messages, so the
// table stays small (past MAX_KINDS kinds a new kind is written unlimited).
class RepeatLimiter {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t MAX_KINDS = 512;

  // Whether an event of this kind may be written at `now`; appends to `due` what was left out in
  // windows that are over, of every kind.
  bool admit(spdlog::level::level_enum level, std::string_view target, std::string_view message,
             Clock::time_point now, std::vector<LeftOut>& due);

private:
  struct Window {
    Clock::time_point start;
    std::size_t written = 0;
    std::uint64_t left_out = 0;
  };
  using Kind = std::tuple<int, std::string, std::string>;
  void collect_due(Clock::time_point now, std::vector<LeftOut>& due);

  std::map<Kind, Window, std::less<>> windows_;
  std::size_t windows_left_out_ = 0; // windows whose left_out is above zero
};

// Writes "message key=value ..." (values quoted when they hold spaces or quotes), unless events
// of its kind already filled the current window.
void event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

// Starts every kind of event afresh (for a capture of the log that must see each event).
void forget_repeats();

} // namespace qn_platform::log
