#include "qn_convert/yaml_document_reader.hpp"
#include "qn_convert/yaml_plain_block.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

namespace reader = qn_convert::yaml::reader;
using qn_json::JsonValue;

constexpr std::uint64_t LIMIT = reader::YAML_MAX_ALIAS_BYTES;

// The quick reader either declines or gives the full reader's one document; streamed or not.
// Returns whether it read the text.
bool quick_reads_as_full(const std::string& doc, std::uint64_t limit = LIMIT) {
  const auto quick = reader::read_plain_block(doc, limit, {});
  std::vector<JsonValue> streamed;
  const auto quick_streamed = reader::read_plain_block(
      doc, limit, {}, [&](JsonValue&& element, std::uint64_t) { streamed.push_back(element); });
  EXPECT_EQ(quick.has_value(), quick_streamed.has_value()) << doc;
  if (!quick) {
    return false;
  }
  const auto full = reader::read_all(doc, limit);
  EXPECT_TRUE(full.has_value()) << doc << (full ? "" : full.error().description);
  if (!full) {
    return true;
  }
  EXPECT_EQ(full->size(), 1u) << doc;
  EXPECT_EQ(*quick, (*full)[0]) << doc;
  if (!streamed.empty()) {
    // The streamed elements and those kept make the root sequence.
    qn_json::JsonArray whole;
    for (auto& e : streamed) {
      whole.push_back(std::move(e));
    }
    for (const auto& e : quick_streamed->as_array()) {
      whole.push_back(e);
    }
    EXPECT_EQ(JsonValue::array(std::move(whole)), (*full)[0]) << doc;
  }
  return true;
}

TEST(YamlPlainBlock, ReadsItsFormAsTheFullReaderAndDeclinesTheRest) {
  struct Case {
    std::string doc;
    bool quick;
  };
  const std::vector<Case> cases = {
      // Read quickly.
      {"- a\n- 1\n- -2.5\n- true\n- null\n- .inf\n- 0x1F\n- 0o17\n- +3\n- a b  c\n", true},
      {"a: 1\nb: two words\nc: FALSE\n", true},
      {"a:\n  b:\n    - x\n    - y\n  c: 3\nd: 4\n", true},
      {"- a: 1\n  b: 2\n- c: 3\n-   d: 4\n    e: 5\n", true},
      {"- &x value\n- *x\n- k: *x\n- *x\n", true},
      {"a: &n 12\nb: *n\na: &n other\nc: *n\n", true}, // repeated key, anchor named again
      {"list:\n  - &s 0.5e3\n  - *s\nout: *s", true},  // no final line break
      {"/path/to: x\nk_1-2: y/z\n", true},
      // Declined: the full reader's business.
      {"a: 1\n\nb: 2\n", false},    // blank line
      {"a: 1 # note\n", false},     // comment
      {"a: 'q'\n", false},          // quoted
      {"a: b: c\n", false},         // mapping in a value
      {"a:\n- x\n", false},         // sequence at the key's indentation
      {"a: x\n  y\n", false},       // folded plain scalar
      {"a: x\n  b: y\n", false},    // bad indentation
      {"- - x\n", false},           // nested sequence on one line
      {"---\na: 1\n", false},       // document marker
      {"a: 1\n---\nb: 2\n", false}, // second document
      {"a:\n", false},              // null value
      {"-\n  a: 1\n", false},       // item on the lines below
      {"a: &c\n  b: 1\n", false},   // anchored collection
      {"a: [1, 2]\n", false},       // flow collection
      {"a: |\n  text\n", false},    // block scalar
      {"a:\tb\n", false},           // tab
      {"a: 1\r\nb: 2\r\n", false},  // CR
      {"a: é\n", false},            // not ASCII
      {"a: 1 \n", false},           // trailing space
      {"a : 1\n", false},           // space before the colon
      {"a:1\n", false},             // no space after the colon
      {"  a: 1\nb: 2\n", false},    // root not at the first column
      {"a: 1\n- b\n", false},       // sequence item in a mapping
      {"- a\nb: 1\n", false},       // entry in a sequence
      {"a: 1\n  - b\n", false},     // item below a scalar
      {"plain\n", false},           // scalar root
      {"? a\n: b\n", false},        // explicit key
      {"a: !!str 1\n", false},      // tag
      {"a: *x\n", false},           // undefined alias
      {"- 1\n- k:\n    - *u\n", false},
      {"a: -\n", false},                              // lone dash
      {"a: ..x\n", false},                            // dots
      {"%YAML 1.2\n---\na: 1\n", false},              // directive
      {"a: " + std::string(2000, 'x') + "\n", false}, // long line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quick_reads_as_full(c.doc), c.quick) << c.doc;
  }
}

TEST(YamlPlainBlock, DeclinesPastTheAliasBoundAndTooDeep) {
  // "*a" writes the 7 bytes of "value" in quotes each time.
  const std::string doc = "- &a value\n- *a\n- *a\n";
  EXPECT_TRUE(quick_reads_as_full(doc, 14));
  EXPECT_FALSE(reader::read_plain_block(doc, 13, {}).has_value());
  EXPECT_FALSE(reader::read_all(doc, 13).has_value());

  std::string deep;
  for (int level = 0; level < 130; ++level) {
    deep += std::string(static_cast<std::size_t>(level) * 2, ' ') + "k:\n";
  }
  deep += std::string(260, ' ') + "k: v\n";
  EXPECT_FALSE(reader::read_plain_block(deep, LIMIT, {}).has_value());

  std::atomic<bool> flag{true};
  std::string many;
  for (int i = 0; i < 10'000; ++i) {
    many += "- x\n";
  }
  EXPECT_TRUE(reader::read_plain_block(many, LIMIT, {}).has_value());
  EXPECT_FALSE(reader::read_plain_block(many, LIMIT, qn_convert::CancelCheck(flag)).has_value());
}

// Random texts of the form, a third of them with one line replaced by pieces of other forms:
// whatever the quick reader reads, the full reader reads the same way.
TEST(YamlPlainBlock, RandomTextsReadAsTheFullReader) {
  const std::vector<std::string> keys = {"k", "j", "1", "a b", "null", "k"};
  const std::vector<std::string> values = {"x",    "1",    "-1", "1.5e3", "true", "null",
                                           "&a v", "*a",   "*b", "a b",   "0x10", ".nan",
                                           "+.5",  "&b 2", "-x", "0o7"};
  const std::vector<std::string> junk = {
      "- ",      "k: ",        "k:",      "-",     "k :",    "? ",    "~",        "'q'",
      "x # c",   "",           " ",       "[1]",   "y: z",   "&a",    "*c",       "a: b:",
      "- - x",   "k: &a",      "&a x: y", "-1: x", "1.0: y", "k:  x", "-   k: v", "k: -",
      "null: ~", "a  b: c  d", "k: x  ",  "0: 0",  "\t"};
  std::mt19937 random(1234);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  const auto block = [&](auto& self, std::size_t indent, int depth,
                         std::vector<std::string>& out) -> void {
    const std::string pad(indent, ' ');
    const bool mapping = random() % 2 == 0;
    const int entries = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < entries; ++e) {
      const bool nested = depth < 3 && random() % 3 == 0;
      if (mapping && nested) {
        out.push_back(pad + pick(keys) + ":");
        self(self, indent + 1 + random() % 4, depth + 1, out);
      } else if (mapping) {
        out.push_back(pad + pick(keys) + ":" + std::string(1 + random() % 2, ' ') + pick(values));
      } else if (nested) {
        out.push_back(pad + "- " + pick(keys) + ": " + pick(values));
        out.push_back(pad + "  " + pick(keys) + ": " + pick(values));
      } else {
        out.push_back(pad + "-" + std::string(1 + random() % 3, ' ') + pick(values));
      }
    }
  };
  int read = 0;
  for (int round = 0; round < 5000; ++round) {
    std::vector<std::string> lines;
    block(block, 0, 0, lines);
    if (random() % 3 == 0) {
      lines[random() % lines.size()] = std::string(random() % 6, ' ') + pick(junk) + pick(junk);
    }
    std::string doc;
    for (const auto& line : lines) {
      doc += line + "\n";
    }
    read += quick_reads_as_full(doc) ? 1 : 0;
  }
  EXPECT_GT(read, 300); // the quick reader took part
}

} // namespace
