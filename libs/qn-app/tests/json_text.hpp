#pragma once
// A JSON value from a text the test writes, failing the test when the text does not read.

#include <gtest/gtest.h>
#include <qn_json/reader.hpp>
#include <string_view>

inline qn_json::JsonValue json_of(std::string_view text) {
  auto v = qn_json::read(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : qn_json::JsonValue();
}
