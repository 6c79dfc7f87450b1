#include "qn_platform/log.hpp"

#include <memory>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>
#include <string>

namespace qn_platform::log {

namespace {

bool needs_quotes(std::string_view v) {
  if (v.empty()) {
    return true;
  }
  for (char c : v) {
    if (c == ' ' || c == '"' || c == '\\' || c == '=' || static_cast<unsigned char>(c) < 0x20) {
      return true;
    }
  }
  return false;
}

void append_value(std::string& out, std::string_view v) {
  if (!needs_quotes(v)) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      out += c;
    }
  }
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
