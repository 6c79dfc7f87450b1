#pragma once
// The user's preferred UI language. On Linux: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG, as a tag ("zh_CN.UTF-8" gives "zh-CN"); the C and POSIX locales give none.

#include <optional>
#include <string>
#include <string_view>

namespace qn_platform {

std::optional<std::string> preferred_ui_language();

// The tag of one locale value: the encoding and modifier dropped, "_" turned into "-".
std::optional<std::string> ui_language_from_locale(std::string_view value);

} // namespace qn_platform
