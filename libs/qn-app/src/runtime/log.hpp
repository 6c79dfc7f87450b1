#pragma once
// Log events and the filter the program installs from the environment.

#include <cstdio>
#include <memory>
#include <optional>
#include <qn_platform/log.hpp>
#include <spdlog/common.h>
#include <spdlog/sinks/sink.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_app::log {

// Events are written by the program's one structured-event writer: the target (a module path
// such as qn_app::theme::fonts) travels as the logger name, so that the filter selects by it.
using qn_platform::log::event;
using qn_platform::log::Field;

// Which events pass: comma-separated directives, each a level ("info"), a target prefix
// ("qn_app", every level) or both ("qn_platform::config=debug"). The longest matching target
// prefix decides; a level alone applies where no target matches; an event nothing matches is
// dropped.
class LogFilter {
public:
  // The directives of a text; none when one of them does not parse or there is none at all.
  static std::optional<LogFilter> parse(std::string_view text);
  // The filter of the environment variable's raw value: its directives when it is present,
  // valid UTF-8 and every directive parses; otherwise the single directive info.
  static LogFilter from_env_value(const char* value);
  static LogFilter info();

  bool enabled(std::string_view target, spdlog::level::level_enum level) const;

private:
  struct Directive {
    std::string target; // empty: every target
    spdlog::level::level_enum level;
  };
  std::vector<Directive> directives_;
};

// The variable holding the filter directives.
inline constexpr const char* FILTER_VARIABLE = "SPDLOG_LEVEL";

// A sink writing the events the filter lets through as text lines to `out`, each flushed when it
// is written.
std::shared_ptr<spdlog::sinks::sink> make_line_sink(LogFilter filter, std::FILE* out);

// Makes a logger writing text lines to standard output through the filter the process-wide
// default.
void install_stdout_logger(LogFilter filter);

} // namespace qn_app::log
