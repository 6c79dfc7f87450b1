/*
 * Parses filter directives from text and sends spdlog events through them to a stream.
 * LogFilter::parse splits the text on commas into directives: a level, a target, or target=level.
 * LogFilter::enabled picks the directive with the longest target prefix of an event's target.
 * FilterSink asks enabled for each message, taking the logger name as the target, then formats,
 * writes and flushes the line. install_stdout_logger sets the logger to trace, so every event
 * reaches the sink and only the filter decides.
 */
#include "runtime/log.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace qn_app::log {

namespace {

// Strips only spaces and tabs from both ends; a part that is all blanks becomes empty, and parse
// skips it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// Lowercases ASCII letters only, so "WARN" and "Warn" match; names outside the table, such as
// "warning" or "critical", return none.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  static constexpr std::array<std::pair<std::string_view, spdlog::level::level_enum>, 6> levels{{
      {"trace", spdlog::level::trace},
      {"debug", spdlog::level::debug},
      {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},
      {"error", spdlog::level::err},
      {"off", spdlog::level::off},
  }};
  for (const auto& [name, level] : levels) {
    if (lower == name) {
      return level;
    }
  }
  return std::nullopt;
}

// A module path: identifier characters and "::" separators.
bool is_target(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == ':' || c == '-';
    if (!ok) {
      return false;
    }
  }
  return true;
}

// Writes the events the filter lets through to a stream, each line flushed as it is written:
// a redirected standard output is fully buffered, and a killed program must not lose its lines.
class FilterSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
  FilterSink(LogFilter filter, std::FILE* out) : filter_(std::move(filter)), out_(out) {}

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The logger name is used as the target the directives are matched against.
    const std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    if (!filter_.enabled(target, msg.level)) {
      return;
    }
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
  }
  void flush_() override { std::fflush(out_); }

private:
  LogFilter filter_;
  std::FILE* out_;
};

} // namespace

std::optional<LogFilter> LogFilter::parse(std::string_view text) {
  LogFilter filter;
  std::size_t start = 0;
  // The loop runs while start <= size, so the empty part after a trailing comma is visited and
  // skipped; "info," gives "info" and "".
  while (start <= text.size()) {
    // find returns npos when no comma is left; min clamps it to size, so the part runs to the end
    // and start becomes size+1, which ends the loop.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view part = trim(text.substr(start, comma - start));
    start = comma + 1;
    if (part.empty()) {
      continue;
    }
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      // A bare level gets an empty target, which every target starts with; a bare target gets
      // trace, so every level of it passes.
      if (auto level = parse_level(part)) {
        filter.directives_.push_back({{}, *level});
      } else if (is_target(part)) {
        filter.directives_.push_back({std::string(part), spdlog::level::trace});
      } else {
        return std::nullopt;
      }
      continue;
    }
    const std::string_view target = trim(part.substr(0, eq));
    const auto level = parse_level(trim(part.substr(eq + 1)));
    if (!level || !is_target(target)) {
      return std::nullopt;
    }
    filter.directives_.push_back({std::string(target), *level});
  }
  // Text of only commas and blanks yields no directive and counts as unparsable.
  if (filter.directives_.empty()) {
    return std::nullopt;
  }
  return filter;
}

LogFilter LogFilter::info() {
  LogFilter filter;
  filter.directives_.push_back({{}, spdlog::level::info});
  return filter;
}

LogFilter LogFilter::from_env_value(const char* value) {
  if (value == nullptr || !qn_json::is_valid_utf8(value)) {
    return info();
  }
  // One bad directive drops the whole text: "info,bad target" fails on the space and falls back to
  // info alone.
  return parse(value).value_or(info());
}

bool LogFilter::enabled(std::string_view target, spdlog::level::level_enum level) const {
  const Directive* best = nullptr;
  // With "info,qn_app=warn", the target "qn_app::theme" at debug matches both directives; "qn_app"
  // (6 characters) beats the empty target, and debug < warn, so the event is dropped. The match is
  // a plain string prefix.
  for (const Directive& d : directives_) {
    if (!target.starts_with(d.target)) {
      continue;
    }
    // The longest prefix wins; of equal ones the later directive.
    if (best == nullptr || d.target.size() >= best->target.size()) {
      best = &d;
    }
  }
  return best != nullptr && best->level != spdlog::level::off && level >= best->level;
}

std::shared_ptr<spdlog::sinks::sink> make_line_sink(LogFilter filter, std::FILE* out) {
  return std::make_shared<FilterSink>(std::move(filter), out);
}

void install_stdout_logger(LogFilter filter) {
  auto sink = make_line_sink(std::move(filter), stdout);
  auto logger = std::make_shared<spdlog::logger>(std::string(), std::move(sink));
  // Trace at the logger level keeps spdlog from dropping anything before the sink's filter sees
  // it.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(std::move(logger));
}

} // namespace qn_app::log
