#pragma once
// Structured log events of the whole program: a level, a target (the module path, such as
// "qn_platform::config"), a fixed message and named fields. Events go to the sinks of the
// default spdlog logger with the target as the logger name, so a filter on the sinks can select
// targets by prefix.

#include <initializer_list>
#include <spdlog/common.h>
#include <string_view>
#include <utility>

namespace qn_platform::log {

inline constexpr std::string_view ROOT = "qn_platform";
inline constexpr std::string_view CONFIG = "qn_platform::config";
inline constexpr std::string_view HISTORY = "qn_platform::history";
inline constexpr std::string_view SINGLE_INSTANCE = "qn_platform::single_instance";

using Field = std::pair<std::string_view, std::string_view>;

// Writes "message key=value ..." (values quoted when they hold spaces or quotes).
void event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

} // namespace qn_platform::log
