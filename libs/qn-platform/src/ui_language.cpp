/*
 * Derives a language tag from the POSIX locale variables.
 */
#include "qn_platform/ui_language.hpp"

#include <cstdlib>

namespace qn_platform {

std::optional<std::string> ui_language_from_locale(std::string_view value) {
  // Drops the codeset and modifier, so "en_US.UTF-8" gives "en_US", then "en-US".
  std::string_view name = value.substr(0, value.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") {
    return std::nullopt;
  }
  std::string tag(name);
  for (char& c : tag) {
    if (c == '_') {
      c = '-';
    }
  }
  return tag;
}

std::optional<std::string> preferred_ui_language() {
  // The first non-empty variable decides, so LC_ALL=C gives nothing even when LANG is set.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      return ui_language_from_locale(value);
    }
  }
  return std::nullopt;
}

} // namespace qn_platform
