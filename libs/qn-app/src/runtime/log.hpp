#pragma once

#include <initializer_list>
#include <spdlog/common.h>
#include <string>
#include <string_view>
#include <utility>

namespace qn_app::log {

using Field = std::pair<std::string_view, std::string>;

// Writes one structured event to the process-wide logger: the target (a module path such as
// qn_app::theme::fonts), the fixed message and its named fields.
void event(spdlog::level::level_enum level, std::string_view target, std::string_view message,
           std::initializer_list<Field> fields = {});

} // namespace qn_app::log
