#pragma once
// Runs queries against small documents and turns the matches into compact JSON texts, so
// that tables of cases can state their expectations as JSON.

#include "qn_json/reader.hpp"
#include "qn_jsonpath/qn_jsonpath.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace qn_jsonpath_test {

// Compact JSON of a small test value (numbers as their text, members in stored order).
inline void write_compact(std::string& out, const qn_json::JsonValue& v) {
  using qn_json::JsonKind;
  switch (v.kind()) {
  case JsonKind::Null:
    out += "null";
    break;
  case JsonKind::Bool:
    out += v.as_bool() ? "true" : "false";
    break;
  case JsonKind::Number:
    out += v.number_text();
    break;
  case JsonKind::String: {
    out += '"';
    for (char c : v.as_string()) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
        out += buf;
      } else {
        out += c;
      }
    }
    out += '"';
    break;
  }
  case JsonKind::Array: {
    out += '[';
    bool first = true;
    for (const auto& item : v.as_array()) {
      if (!first) {
        out += ',';
      }
      first = false;
      write_compact(out, item);
    }
    out += ']';
    break;
  }
  case JsonKind::Object: {
    out += '{';
    bool first = true;
    for (const auto& member : v.as_object()) {
      if (!first) {
        out += ',';
      }
      first = false;
      write_compact(out, qn_json::JsonValue::string(member.key()));
      out += ':';
      write_compact(out, member.value);
    }
    out += '}';
    break;
  }
  }
}

inline std::string compact(const qn_json::JsonValue& v) {
  std::string out;
  write_compact(out, v);
  return out;
}

inline qn_json::JsonValue json(std::string_view text) {
  auto value = qn_json::read(text);
  EXPECT_TRUE(value.has_value()) << "bad test JSON: " << text;
  return value ? std::move(*value) : qn_json::JsonValue();
}

struct Outcome {
  bool ok = false;
  std::vector<std::string> values; // compact JSON of each match
  std::vector<std::string> paths;
  std::string error;
};

inline Outcome run(std::string_view query, const qn_json::JsonValue& document) {
  Outcome outcome;
  auto parsed = qn_jsonpath::parse(query);
  if (!parsed) {
    outcome.error = parsed.error().message;
    return outcome;
  }
  auto matches = qn_jsonpath::evaluate(*parsed, document);
  if (!matches) {
    outcome.error = matches.error().message;
    return outcome;
  }
  outcome.ok = true;
  for (std::size_t i = 0; i < matches->size(); ++i) {
    outcome.values.push_back(compact(matches->value(i)));
    outcome.paths.push_back(matches->path(i));
  }
  return outcome;
}

// The number of matches, or -1 when the query fails; for documents too deep to print.
inline long count_matches(std::string_view query, const qn_json::JsonValue& document) {
  auto parsed = qn_jsonpath::parse(query);
  if (!parsed) {
    return -1;
  }
  auto matches = qn_jsonpath::evaluate(*parsed, document);
  return matches ? static_cast<long>(matches->size()) : -1;
}

// The compact texts of the elements of a JSON array text.
inline std::vector<std::string> elements(std::string_view array_text) {
  std::vector<std::string> out;
  auto value = json(array_text);
  if (value.is_array()) {
    for (const auto& item : value.as_array()) {
      out.push_back(compact(item));
    }
  }
  return out;
}

struct ValueCase {
  const char* query;
  const char* expected; // JSON array of the matched values, in order
};

// Every query of the table must parse and select exactly the expected values in order.
inline void expect_values(const qn_json::JsonValue& document,
                          std::initializer_list<ValueCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Outcome outcome = run(c.query, document);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.values, elements(c.expected));
  }
}

struct PathCase {
  const char* query;
  std::vector<std::string> paths;
};

inline void expect_paths(const qn_json::JsonValue& document,
                         std::initializer_list<PathCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Outcome outcome = run(c.query, document);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.paths, c.paths);
  }
}

struct ErrorCase {
  const char* query;
  const char* message; // the whole error text
};

inline void expect_errors(std::initializer_list<ErrorCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto parsed = qn_jsonpath::parse(c.query);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

// Queries that must not parse, whatever the wording of the error.
inline void expect_invalid(std::initializer_list<const char*> queries) {
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    auto parsed = qn_jsonpath::parse(q);
    EXPECT_FALSE(parsed.has_value());
    if (!parsed) {
      EXPECT_NE(parsed.error().message.find(" at position "), std::string::npos)
          << parsed.error().message;
    }
  }
}

inline void expect_valid(std::initializer_list<const char*> queries) {
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    auto parsed = qn_jsonpath::parse(q);
    EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message);
  }
}

} // namespace qn_jsonpath_test
