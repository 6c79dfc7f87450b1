/*
 * Checks how a locale value becomes a language tag: the codeset after '.' and the modifier after
 * '@' are dropped, '_' becomes '-', and C, POSIX or an empty language give no tag. Also checks
 * that preferred_ui_language reads LC_ALL, LC_MESSAGES and LANG, in that order.
 */
#include "qn_platform/ui_language.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace {

using qn_platform::preferred_ui_language;
using qn_platform::ui_language_from_locale;

TEST(UiLanguage, LocaleValuesBecomeTags) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"zh_CN.UTF-8", "zh-CN"},
      {"zh_TW", "zh-TW"},
      {"en_US.ISO-8859-1", "en-US"},
      {"de_DE@euro", "de-DE"},
      {"en", "en"},
      {"C", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"POSIX", std::nullopt},
      {".UTF-8", std::nullopt},
  };
  for (const auto& [value, tag] : cases) {
    EXPECT_EQ(ui_language_from_locale(value), tag) << value;
  }
}

TEST(UiLanguage, TheFirstNonEmptyVariableDecides) {
  qn_test::ScopedEnv env;
  env.set("LC_ALL", "");
  env.set("LC_MESSAGES", "zh_TW.UTF-8");
  env.set("LANG", "en_US.UTF-8");
  EXPECT_EQ(preferred_ui_language(), "zh-TW");
  // A non-empty LC_ALL that gives no tag still decides, so LANG is not consulted.
  env.set("LC_ALL", "C.UTF-8");
  EXPECT_EQ(preferred_ui_language(), std::nullopt);
  env.set("LC_ALL", std::nullopt);
  env.set("LC_MESSAGES", std::nullopt);
  EXPECT_EQ(preferred_ui_language(), "en-US");
  env.set("LANG", std::nullopt);
  EXPECT_EQ(preferred_ui_language(), std::nullopt);
}

} // namespace
