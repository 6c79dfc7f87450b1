/*
 * Checks write_direct, which turns a JSON text into output without building a value, against the
 * value path: parse_json followed by qn_json::write with the same indent unit. write_direct may
 * decline by returning no value. Whenever it does produce output, that output must match the value
 * path byte for byte. The tests run over suite and bench files, escapes, inputs it has to decline
 * (repeated names, members that normalisation would move, every kind of error), very long inputs
 * and invalid UTF-8 at many positions.
 */
#include "qn_core/qn_core.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace qn_core {
namespace {

namespace fs = std::filesystem;

// The empty unit gives compact output; the other units give pretty output indented by two spaces,
// four spaces or a tab.
const std::string_view kUnits[] = {"", "  ", "    ", "\t"};

std::string read_file(const fs::path& path) {
  // Binary mode keeps line endings and all other bytes exactly as stored.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// What parsing into a value and writing it gives, or nothing when the text does not parse.
std::optional<std::string> value_path(std::string_view text, std::string_view unit) {
  // Strict parse: no comments and no trailing commas, so the value path is the reference for plain
  // JSON.
  auto value = parse::parse_json(text, false, false);
  if (!value) {
    return std::nullopt;
  }
  std::string out;
  if (!qn_json::write(*value, out, qn_json::WriteOptions{unit})) {
    return std::nullopt;
  }
  return out;
}

// The direct output, when there is one, is the value path's output.
void expect_same_as_value_path(std::string_view text, const std::string& what) {
  // Declining is always allowed; only output that is actually given is compared.
  for (std::string_view unit : kUnits) {
    auto direct = write_direct(text, unit);
    if (!direct) {
      continue;
    }
    auto expected = value_path(text, unit);
    // ASSERT_TRUE inside a void helper returns only from the helper, so the loop over other files
    // goes on.
    ASSERT_TRUE(expected.has_value()) << what << ": direct output for a text that does not parse";
    EXPECT_EQ(*direct, *expected) << what << " unit '" << unit << "'";
  }
}

TEST(DirectWrite, AgreesWithTheValuePathOnEverySuiteFile) {
  fs::path root = QN_TESTDATA_DIR;
  int taken = 0;
  for (const char* dir : {"JSONTestSuite/test_parsing", "JSONTestSuite/test_transform",
                          "nativejson-roundtrip"}) {
    for (const auto& entry : fs::directory_iterator(root / dir)) {
      std::string text = read_file(entry.path());
      expect_same_as_value_path(text, entry.path().filename().string());
      std::string name = entry.path().filename().string();
      // Files whose names start with "n_" hold texts that must be rejected, so write_direct must
      // decline every one of them.
      if (name.starts_with("n_")) {
        EXPECT_FALSE(write_direct(text, "").has_value()) << name;
      }
      // Counting the files taken with a two-space unit, and requiring more than 100, keeps a
      // write_direct that declines everything from passing these tests.
      taken += write_direct(text, "  ").has_value() ? 1 : 0;
    }
  }
  EXPECT_GT(taken, 100);
}

TEST(DirectWrite, TakesTheBenchDocuments) {
  for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
    std::string text = read_file(fs::path(QN_TESTDATA_DIR) / "bench" / name);
    for (std::string_view unit : kUnits) {
      auto direct = write_direct(text, unit);
      ASSERT_TRUE(direct.has_value()) << name;
      EXPECT_EQ(*direct, value_path(text, unit).value()) << name;
    }
  }
}

TEST(DirectWrite, EscapesAreWrittenAsTheWritersWriteThem) {
  struct Case {
    std::string text;
    std::string compact;
  };
  const Case cases[] = {
      {R"(["\u00e9\/\ud83d\ude00"])", "[\"\xC3\xA9/\xF0\x9F\x98\x80\"]"},
      {R"(["\u0008\u0009\u000A\u000c\u000D\u001f\u0000\u007f"])",
       "[\"\\b\\t\\n\\f\\r\\u001f\\u0000\x7F\"]"},
      {R"(["\"\\\u0022\u005C"])", R"(["\"\\\"\\"])"},
      {R"({"\u0061":1 , "b" : [ ] ,"c":{ }})", R"({"a":1,"b":[],"c":{}})"},
      {" \t\r\n-0.5e+10 ", "-0.5e+10"},
  };
  for (const Case& c : cases) {
    auto direct = write_direct(c.text, "");
    ASSERT_TRUE(direct.has_value()) << c.text;
    EXPECT_EQ(*direct, c.compact) << c.text;
    expect_same_as_value_path(c.text, c.text);
  }
}

// Builds n members named "k0" to "k{n-1}" and then one member named last. For example, n = 40 with
// last "k17" repeats a name, as does its escaped spelling.
std::string object_with_keys(int n, const std::string& last) {
  std::string text = "{";
  for (int i = 0; i < n; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  return text + "\"" + last + "\":0}";
}

TEST(DirectWrite, GivesUpWhereOnlyTheValuePathKnowsTheResult) {
  const std::string cases[] = {
      // Repeated names, also spelled differently, in small and in large objects.
      R"({"a":1,"b":2,"a":3})",
      R"({"a":1,"\u0061":2})",
      object_with_keys(40, "k17"),
      object_with_keys(40, "k\\u0031\\u0037"),
      object_with_keys(3000, "k2999"),
      // Members that member-order normalisation moves.
      R"({"b":1,"1":2})",
      R"({"2":1,"1":2})",
      R"({"\u0032":1,"1":2})",
      // Errors of every sort.
      "",
      "[1,]",
      "[1 2]",
      R"({"a" 1})",
      "{\"a\":1}x",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"a\x01\"]",
      "01",
      "1.",
      "1e",
      "-",
      "nul",
      "[tru]",
      std::string(513, '[') + std::string(513, ']'),
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(write_direct(text, "").has_value()) << text;
    EXPECT_FALSE(write_direct(text, "  ").has_value()) << text;
  }
  // Ascending index names before plain ones keep their order and need no value.
  EXPECT_EQ(write_direct(R"({"0":1,"7":2,"10":3,"x":4,"01":5})", "").value_or(""),
            R"({"0":1,"7":2,"10":3,"x":4,"01":5})");
  // 3000 distinct names: a large object without repeats is still taken.
  EXPECT_EQ(write_direct(object_with_keys(3000, "other"), "").value_or(""),
            object_with_keys(3000, "other"));
  // 512 levels is within the limit, so this text is written back unchanged.
  std::string deepest = std::string(512, '[') + std::string(512, ']');
  EXPECT_EQ(write_direct(deepest, "").value_or(""), deepest);
}

TEST(DirectWrite, LongNumbersStringsAndDeepNestingMatchTheValuePath) {
  // The number text has 100000 digits and an exponent of 1000 digits, and must be copied exactly
  // as the value path copies it.
  std::string long_number = "[-" + std::string(100000, '7') + ".5e-" + std::string(1000, '1') + "]";
  // A string of 1 MiB followed by an escape and a two-byte character.
  std::string long_string = "{\"k\":\"" + std::string(1 << 20, 'x') + "\\n\u00e9\"}";
  std::string deep = std::string(512, '[') + "{\"a\":[1,{}]}" + std::string(512, ']');
  // Pretty output hundreds of times its text: the buffer grows, more than once.
  std::string nested = std::string(400, '[') + std::string(400, ']');
  for (const std::string* text : {&long_number, &long_string, &nested}) {
    for (std::string_view unit : kUnits) {
      auto direct = write_direct(*text, unit);
      ASSERT_TRUE(direct.has_value());
      EXPECT_EQ(*direct, value_path(*text, unit).value());
    }
  }
  // 512 brackets and then an object: one level too many for the direct path too.
  EXPECT_FALSE(write_direct(deep, "").has_value());
  // The same text through format_json names the nesting limit as the reason.
  EXPECT_EQ(format_json(deep, false, IndentStyle::TwoSpaces).error().parse_error()->kind,
            ParseErrorKind::NestingTooDeep);
}

// A bad byte anywhere in a string, also where 16-byte blocks meet and in the last bytes of
// the text, is never copied through.
TEST(DirectWrite, RefusesInvalidUtf8AtEveryPosition) {
  const std::string bad[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x96",
                             "\x80"};
  for (const std::string& b : bad) {
    // Moving the bad bytes from offset 0 to 39 puts them before, across and after the 16-byte
    // boundaries at 16 and 32.
    for (std::size_t at = 0; at < 40; ++at) {
      std::string body(at, 'a');
      // Three forms are tried: a string closed after padding, a text that ends in the bad bytes
      // with no closing quote, and a string closed right after them.
      std::string closed = "\"" + body + b + std::string(40 - at, 'b') + "\"";
      EXPECT_FALSE(write_direct(closed, "").has_value()) << at;
      EXPECT_FALSE(write_direct("\"" + body + b, "").has_value()) << at;
      EXPECT_FALSE(write_direct("\"" + body + b + "\"", "").has_value()) << at;
    }
  }
}

} // namespace
} // namespace qn_core
