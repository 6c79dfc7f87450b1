#pragma once
// Both directions of the YAML conversion as the tests call them, and the compact JSON of a YAML
// text as the reader gives it.

#include "print_error.hpp"
#include "qn_convert/convert.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/yaml_document_reader.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace yaml_testing {

using qn_convert::convert;
using qn_convert::ConvertOptions;
namespace json = qn_convert::json;
namespace reader = qn_convert::yaml::reader;

inline std::string to_yaml(std::string_view json_text, const ConvertOptions& options = {}) {
  auto out = convert("json-to-yaml", json_text, options);
  EXPECT_TRUE(out.has_value()) << json_text << ": " << (out ? "" : out.error().display());
  return out ? *out : std::string();
}

inline std::string from_yaml(std::string_view yaml_text, const ConvertOptions& options = {}) {
  auto out = convert("yaml-to-json", yaml_text, options);
  EXPECT_TRUE(out.has_value()) << yaml_text << ": " << (out ? "" : out.error().display());
  return out ? *out : std::string();
}

// The compact JSON of the single document of a YAML text.
inline std::string compact(std::string_view yaml_text) {
  auto docs = reader::read_all(yaml_text);
  EXPECT_TRUE(docs.has_value()) << yaml_text << ": " << (docs ? "" : docs.error().description);
  if (!docs || docs->size() != 1) {
    ADD_FAILURE() << "not one document: " << yaml_text;
    return {};
  }
  std::string out;
  json::write_value(docs->front(), 0, false, 0, out);
  return out;
}

inline std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(s, out);
  return out;
}

struct Case {
  std::string input;
  std::string expected;
};

} // namespace yaml_testing
