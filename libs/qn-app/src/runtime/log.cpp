#include "runtime/log.hpp"

#include <spdlog/spdlog.h>

namespace qn_app::log {

void event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    text.push_back(' ');
    text.append(name);
    text.push_back('=');
    text.append(value);
  }
  // The texts are arguments, never the format.
  spdlog::default_logger_raw()->log(level, "{}: {}{}", target, message, text);
}

} // namespace qn_app::log
