#include "qn_platform/log.hpp"

#include "qn_json/unicode.hpp"

#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <optional>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>
#include <string>

namespace qn_platform::log {

namespace {

// Characters that reorder the text shown around them: a value could make a line read otherwise
// than it was written.
bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The escape of a character that must not reach a terminal raw: the C0 controls, DEL, the C1
// controls, the line and paragraph separators and the bidirectional controls; none for any
// other.
std::optional<std::string> control_escape(char32_t c) {
  switch (c) {
  case '\n':
    return "\\n";
  case '\r':
    return "\\r";
  case '\t':
    return "\\t";
  default:
    break;
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || is_bidi_control(c)) {
    return fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
  }
  return std::nullopt;
}

// The value with quotes and backslashes escaped, every control character as an escape and every
// byte outside UTF-8 as "\xNN"; whether anything needed escaping.
std::string escaped(std::string_view v, bool& changed) {
  std::string out;
  out.reserve(v.size());
  std::size_t i = 0;
  while (i < v.size()) {
    const std::size_t length = qn_json::valid_utf8_sequence(v, i);
    if (length == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(v[i]));
      changed = true;
      ++i;
      continue;
    }
    std::size_t at = i;
    const char32_t c = qn_json::decode_utf8(v, at);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      changed = true;
    } else if (auto escape = control_escape(c)) {
      out += *escape;
      changed = true;
    } else {
      out.append(v.substr(i, length));
    }
    i += length;
  }
  return out;
}

void append_value(std::string& out, std::string_view v) {
  bool changed = false;
  std::string text = escaped(v, changed);
  if (!changed && !v.empty() && v.find_first_of(" =") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

void write(spdlog::logger& logger, spdlog::level::level_enum level, std::string_view target,
           std::string_view message, std::initializer_list<Field> fields) {
  std::string text(message);
  for (const Field& f : fields) {
    text += ' ';
    text += f.first;
    text += '=';
    append_value(text, f.second);
  }
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), level,
                               spdlog::string_view_t(text.data(), text.size()));
  for (const auto& sink : logger.sinks()) {
    if (sink->should_log(level)) {
      try {
        sink->log(msg);
      } catch (...) {
        // A sink that cannot write (a closed stream) must not break the caller.
      }
    }
  }
}

// The limiter of the process-wide logger, shared by every thread that logs.
struct SharedLimiter {
  std::mutex mutex;
  RepeatLimiter limiter;
};

SharedLimiter& shared_limiter() {
  static SharedLimiter shared;
  return shared;
}

} // namespace

bool RepeatLimiter::admit(spdlog::level::level_enum level, std::string_view target,
                          std::string_view message, Clock::time_point now,
                          std::vector<LeftOut>& due) {
  collect_due(now, due);
  const auto kind = std::make_tuple(static_cast<int>(level), target, message);
  auto found = windows_.find(kind);
  if (found == windows_.end()) {
    if (windows_.size() >= MAX_KINDS) {
      return true;
    }
    found = windows_
                .emplace(Kind{static_cast<int>(level), std::string(target), std::string(message)},
                         Window{now})
                .first;
  }
  Window& window = found->second;
  if (now - window.start >= REPEAT_WINDOW) {
    window = Window{now};
  }
  if (window.written < REPEAT_LIMIT) {
    ++window.written;
    return true;
  }
  if (window.left_out++ == 0) {
    ++windows_left_out_;
  }
  return false;
}

void RepeatLimiter::collect_due(Clock::time_point now, std::vector<LeftOut>& due) {
  if (windows_left_out_ == 0) {
    return;
  }
  for (auto& [kind, window] : windows_) {
    if (window.left_out == 0 || now - window.start < REPEAT_WINDOW) {
      continue;
    }
    const auto& [level, target, message] = kind;
    due.push_back(
        {static_cast<spdlog::level::level_enum>(level), target, message, window.left_out});
    window.left_out = 0;
    --windows_left_out_;
  }
}

void event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  std::shared_ptr<spdlog::logger> logger = spdlog::default_logger();
  if (!logger || !logger->should_log(level)) {
    return;
  }
  std::vector<LeftOut> due;
  bool admitted = false;
  {
    SharedLimiter& shared = shared_limiter();
    std::lock_guard lock(shared.mutex);
    admitted = shared.limiter.admit(level, target, message, RepeatLimiter::Clock::now(), due);
  }
  for (const LeftOut& left : due) {
    const std::string count = std::to_string(left.count);
    write(*logger, left.level, left.target, REPEATS_LEFT_OUT,
          {{"message", left.message}, {"count", count}});
  }
  if (admitted) {
    write(*logger, level, target, message, fields);
  }
}

void forget_repeats() {
  SharedLimiter& shared = shared_limiter();
  std::lock_guard lock(shared.mutex);
  shared.limiter = RepeatLimiter();
}

} // namespace qn_platform::log
