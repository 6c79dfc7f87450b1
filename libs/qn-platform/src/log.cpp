#include "qn_platform/log.hpp"

#include "qn_json/unicode.hpp"

#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>
#include <string>

namespace qn_platform::log {

namespace {

// The escape of a character that must not reach a terminal raw: the C0 and C1 controls and the
// line and paragraph separators; none for any other.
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
  if (c < 0x20 || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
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

} // namespace

void event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  std::shared_ptr<spdlog::logger> logger = spdlog::default_logger();
  if (!logger || !logger->should_log(level)) {
    return;
  }
  std::string text(message);
  for (const Field& f : fields) {
    text += ' ';
    text += f.first;
    text += '=';
    append_value(text, f.second);
  }
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), level,
                               spdlog::string_view_t(text.data(), text.size()));
  for (const auto& sink : logger->sinks()) {
    if (sink->should_log(level)) {
      try {
        sink->log(msg);
      } catch (...) {
        // A sink that cannot write (a closed stream) must not break the caller.
      }
    }
  }
}

} // namespace qn_platform::log
