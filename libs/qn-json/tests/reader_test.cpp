#include "qn_json/reader.hpp"
#include "qn_json/unicode.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using qn_json::JsonValue;

namespace {

struct ErrorCase {
  std::string text;
  std::string reason;
  std::uint64_t line;
  std::uint64_t column;
};

// Reads a copy of the text that ends exactly where the text ends, so that a read past the end
// is caught by the address sanitizer.
std::expected<JsonValue, qn_json::ReadError> read_exact(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), copy.get());
  return qn_json::read(std::string_view(copy.get(), text.size()));
}

} // namespace

TEST(Reader, ReadsEveryKindKeepingNumberTextAndMemberOrder) {
  auto v = qn_json::read(
      " {\"z\": [1.50, -0, 1E+2, true, false, null], \"a\": \"x\\u00e9\\ud83d\\ude00\\n\"} ");
  ASSERT_TRUE(v.has_value()) << v.error().to_string();
  const auto& o = v->as_object();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.at(0).key(), "z");
  EXPECT_EQ(o.at(1).key(), "a");
  const auto& arr = o.at(0).value.as_array();
  ASSERT_EQ(arr.size(), 6u);
  EXPECT_EQ(arr[0].number_text(), "1.50");
  EXPECT_EQ(arr[1].number_text(), "-0");
  EXPECT_EQ(arr[2].number_text(), "1E+2");
  EXPECT_TRUE(arr[3].as_bool());
  EXPECT_FALSE(arr[4].as_bool());
  EXPECT_TRUE(arr[5].is_null());
  EXPECT_EQ(o.at(1).value.as_string(), "x\xC3\xA9\xF0\x9F\x98\x80\n");
}

TEST(Reader, RepeatedMemberKeepsFirstPlaceWithLastValueUnlessRefused) {
  auto v = qn_json::read(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->as_object().at(0).key(), "a");
  EXPECT_EQ(v->as_object().at(0).value.text(), "3");
  EXPECT_EQ(v->as_object().size(), 2u);

  // Keys alike in length and first and last character, repeated or not.
  auto alike = qn_json::read(R"({"axb":1,"ayb":2,"axb":3,"azb":4})");
  ASSERT_TRUE(alike.has_value());
  ASSERT_EQ(alike->as_object().size(), 3u);
  EXPECT_EQ(alike->as_object().at(0).value.text(), "3");
  EXPECT_EQ(alike->as_object().at(1).key(), "ayb");
  EXPECT_EQ(alike->as_object().at(2).key(), "azb");

  // Long names live beside the tree: the repeated one is freed with the rest (the leak check
  // of the sanitizer build sees the memory of a read that is never freed).
  const std::string name(30, 'n');
  auto long_names = qn_json::read("{\"" + name + "\":1,\"" + name + "x\":2,\"" + name + "\":3}");
  ASSERT_TRUE(long_names.has_value());
  ASSERT_EQ(long_names->as_object().size(), 2u);
  EXPECT_EQ(long_names->as_object().at(0).key(), name);
  EXPECT_EQ(long_names->as_object().at(0).value.text(), "3");

  auto refused = qn_json::read(R"({"a":1,"b":2,"a":3})", {.reject_duplicate_keys = true});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().reason, "duplicate field `a`");
}

// Records of twenty members, short and long names: each record's index is taken from the
// record before when the names match in order; any other record builds its own.
// Objects of the names of the one read before them (small ones, and large ones with their own
// index) take a shortcut; every other order, a renamed member or a repeated name must not.
TEST(Reader, RecordsWithTheSameNamesFindEveryMember) {
  auto record = [](const std::vector<std::string>& names, int id) {
    std::string out = "{";
    for (std::size_t i = 0; i < names.size(); ++i) {
      out += (i ? ",\"" : "\"") + names[i] + "\":" + std::to_string(id * 100 + static_cast<int>(i));
    }
    return out + "}";
  };
  for (std::size_t count : {3, 20}) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      names.push_back(i % 2 ? "member_with_a_long_name_" + std::to_string(i)
                            : "m" + std::to_string(i));
    }
    std::vector<std::string> reordered(names.rbegin(), names.rend());
    std::vector<std::string> renamed = names;
    renamed.back() = "other";
    std::vector<std::string> repeated = names;
    repeated.back() = names.front();
    std::vector<std::vector<std::string>> shapes = {names, names,    reordered, names,
                                                    renamed, names, repeated,  names};
    std::string doc = "[";
    for (std::size_t r = 0; r < shapes.size(); ++r) {
      doc += (r ? "," : "") + record(shapes[r], static_cast<int>(r));
    }
    // A repeated name drops a record that was just read; the record after it still finds every
    // member.
    doc += ",{\"x\":" + record(names, 8) + ",\"x\":0}," + record(names, 9) + "]";
    auto v = qn_json::read(doc);
    ASSERT_TRUE(v.has_value()) << count;
    const auto& records = v->as_array();
    ASSERT_EQ(records.size(), shapes.size() + 2);
    shapes.push_back({});
    shapes.push_back(names);
    for (std::size_t r = 0; r < records.size(); ++r) {
      const auto& object = records[r].as_object();
      if (shapes[r].empty()) {
        EXPECT_EQ(object.find("x")->text(), "0");
        continue;
      }
      for (std::size_t i = 0; i < shapes[r].size(); ++i) {
        // The repeated name takes the last value.
        std::size_t holder = shapes[r] == repeated && i == 0 ? count - 1 : i;
        const JsonValue* member = object.find(shapes[r][i]);
        ASSERT_NE(member, nullptr) << count << " record " << r << ", " << shapes[r][i];
        EXPECT_EQ(member->text(), std::to_string(r * 100 + holder)) << count << " record " << r;
      }
      EXPECT_EQ(object.size(), shapes[r] == repeated ? count - 1 : count) << count << " " << r;
      EXPECT_EQ(object.find("other") != nullptr, r == 4) << count << " " << r;
    }
  }
}

// Runs of white space of every length up to three blocks, of spaces only or with a tab,
// carriage return or line feed at each place, end at the first byte that is not one: the next
// value, or a form feed or vertical tab (not JSON white space) refused at its own place.
TEST(Reader, WhiteSpaceRunsEndAtTheFirstOtherByte) {
  for (std::size_t length = 1; length <= 48; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (char blank : {' ', '\t', '\r', '\n'}) {
        std::string run(length, ' ');
        if (at < length) {
          run[at] = blank;
        }
        auto good = read_exact("[" + run + "1," + run + "true" + run + "]" + run);
        ASSERT_TRUE(good.has_value()) << length << " " << at;
        EXPECT_EQ(good->as_array().size(), 2u);
        for (char other : {'\f', '\v'}) {
          std::string text = "[" + run + other + "1]";
          auto bad = read_exact(text);
          ASSERT_FALSE(bad.has_value()) << length << " " << at;
          EXPECT_EQ(bad.error().reason, "expected value");
          EXPECT_EQ(bad.error().position, 2 + length) << length << " " << at;
        }
      }
    }
  }
}

TEST(Reader, ReasonsAndPositionsOfFailures) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value", 1, 0},
      {"   ", "EOF while parsing a value", 1, 3},
      {"[", "EOF while parsing a list", 1, 1},
      {"[1", "EOF while parsing a list", 1, 2},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"{", "EOF while parsing an object", 1, 1},
      {"{\"a\"", "EOF while parsing an object", 1, 4},
      {"{\"a\":", "EOF while parsing a value", 1, 5},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"x", "expected value", 1, 1},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{1:2}", "key must be a string", 1, 2},
      {"{'a':1}", "key must be a string", 1, 2},
      {"nul", "EOF while parsing a value", 1, 3},
      {"nulx", "expected ident", 1, 4},
      {"tru", "EOF while parsing a value", 1, 3},
      // Words with eight bytes or more to read are compared whole first.
      {"[nulx       ]", "expected ident", 1, 5},
      {"[trUe, 1, 2, 3]", "expected ident", 1, 4},
      {"[falsy, 1, 2, 3]", "expected ident", 1, 6},
      {"01", "invalid number", 1, 2},
      {"-", "invalid number", 1, 1},
      {"-a", "invalid number", 1, 2},
      {"1.", "EOF while parsing a value", 1, 2},
      {"1.x", "invalid number", 1, 3},
      {"1e", "invalid number", 1, 2},
      {"1e+x", "invalid number", 1, 4},
      {"\"\\x\"", "invalid escape", 1, 3},
      {"\"\\u12G4\"", "invalid escape", 1, 7},
      {"\"\\udc00\"", "lone leading surrogate in hex escape", 1, 7},
      {"\"\\ud800\"", "unexpected end of hex escape", 1, 8},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\xFF\"", "invalid unicode code point", 1, 2},
      {"\"\xED\xA0\x80\"", "invalid unicode code point", 1, 2},
      {"[1,\n 2,\n x]", "expected value", 3, 2},
      {"{} x", "trailing characters", 1, 4},
  };
  for (const auto& c : cases) {
    auto v = qn_json::read(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().reason, c.reason) << c.text;
    EXPECT_EQ(v.error().line, c.line) << c.text;
    EXPECT_EQ(v.error().column, c.column) << c.text;
  }
}

TEST(Reader, PrefixReportsWhereReadingStopped) {
  auto v = qn_json::read_prefix("[1, 2]  trailing");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->end, 6u);
  auto n = qn_json::read_prefix("12x");
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->end, 2u);
  EXPECT_EQ(n->value.number_text(), "12");
}

TEST(Reader, ErrorTextNamesLineAndColumn) {
  auto v = qn_json::read("[\n  1,\n  ?\n]");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().to_string(), "expected value at line 3 column 3");
}

TEST(Reader, ArbitraryDepthIsSafe) {
  const std::size_t depth = 2'000'000;
  std::string text(depth, '[');
  text.append(depth, ']');
  auto v = qn_json::read(text);
  ASSERT_TRUE(v.has_value());

  std::string objects;
  for (int i = 0; i < 300'000; ++i) {
    objects += "{\"a\":";
  }
  objects += "1";
  objects.append(300'000, '}');
  EXPECT_TRUE(qn_json::read(objects).has_value());

  std::string unclosed(depth, '[');
  auto u = qn_json::read(unclosed);
  ASSERT_FALSE(u.has_value());
  EXPECT_EQ(u.error().reason, "EOF while parsing a list");
}

TEST(Reader, LongStringsWithEscapesAndMultibyteText) {
  std::string body;
  for (int i = 0; i < 1000; ++i) {
    body += "数据 plain text \\\" ";
  }
  auto v = qn_json::read("\"" + body + "\"");
  ASSERT_TRUE(v.has_value());
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    expected += "数据 plain text \" ";
  }
  EXPECT_EQ(v->as_string(), expected);
}

// Digit runs are scanned eight bytes at a time: every length, and every byte that ends a run
// (the bytes just below '0' and above '9', and those whose carry crosses into the next byte).
TEST(Reader, DigitRunsOfEveryLengthEndAtTheFirstOtherByte) {
  for (std::size_t len = 1; len <= 40; ++len) {
    std::string digits;
    for (std::size_t i = 0; i < len; ++i) {
      digits.push_back(static_cast<char>('1' + i % 9));
    }
    for (const std::string& number : {digits, "-" + digits, "0." + digits, "1e" + digits}) {
      auto v = qn_json::read("[" + number + "]");
      ASSERT_TRUE(v.has_value()) << number;
      EXPECT_EQ(v->as_array()[0].number_text(), number);
    }
    for (char stop : {'/', ':', 'a', '\xFA', '\xFF', '\x80'}) {
      std::string text = "[" + digits + stop + "]";
      auto v = qn_json::read(text);
      ASSERT_FALSE(v.has_value()) << len << " " << static_cast<int>(stop);
      EXPECT_EQ(v.error().reason, "expected `,` or `]`");
      EXPECT_EQ(v.error().column, len + 2);
    }
  }
}

// Numbers with 16 bytes or more after their start are read from one load (and runs of digits
// past it byte by byte), shorter tails byte by byte: every form, valid or not, reads the same
// with any amount of text after it.
TEST(Reader, NumbersReadTheSameWhateverFollowsThem) {
  const char* const forms[] = {
      "0", "-0", "7", "-7", "10", "01", "-01", "00", "-", "--1", "-a", "+1", "1.", "1.x", "1.5",
      "-1.5", "0.5", "0.05", ".5", "1..2", "1.2.3", "1.e3", "1e", "1e+", "1e-", "1e+x", "1e5",
      "1E5", "1e+5", "1E-05", "1.5e3", "-0.0e-0", "1e5e5", "1.5E", "1.5e+", "12345678901234",
      "123456789012345", "1234567890123456", "-123456789012345", "12345678901.2345",
      "1234567890123.45", "1.23456789012345", "123456789012e45", "1234567890123e+5",
      "12345678901234e5", "123.45678901234e", "0.000000000000001", "12345678901234567.",
      "12345678901234567.x", "1.2345678901234567e", "1.2345678901234567e+x", "-0000000000000000001",
      "1234567890123456789012345", "0.12345678901234567890e-12345678901234567890",
      "-65.613616999999977", "123456789012345.6789e+1234567x",
  };
  for (const char* form : forms) {
    for (const char* stop : {"]", ",2]", " ]", "x]", "\xFF]", ".]", "e]"}) {
      const std::string value = "[" + std::string(form) + stop;
      auto expected = qn_json::read(value);
      for (std::size_t pad = 1; pad <= 24; ++pad) {
        const std::string text = value + std::string(pad, ' ');
        auto v = qn_json::read(text);
        ASSERT_EQ(v.has_value(), expected.has_value()) << text;
        if (v) {
          EXPECT_EQ(v->as_array()[0].number_text(), expected->as_array()[0].number_text()) << text;
        } else {
          EXPECT_EQ(v.error().reason, expected.error().reason) << text;
          EXPECT_EQ(v.error().position, expected.error().position) << text;
        }
      }
    }
  }
}

// Texts kept beside the tree are copied in pieces whose size depends on the length: every
// length up to past the largest piece count reads back whole, as a string and as a name.
TEST(Reader, LongTextsOfEveryLengthReadBackWhole) {
  for (std::size_t len = 0; len <= 300; ++len) {
    std::string text;
    for (std::size_t i = 0; i < len; ++i) {
      text.push_back(static_cast<char>('a' + (i * 7 + len) % 26));
    }
    auto v = qn_json::read("[\"" + text + "\",{\"" + text + "\":1}]");
    ASSERT_TRUE(v.has_value()) << len;
    EXPECT_EQ(v->as_array()[0].text(), text) << len;
    const auto& object = v->as_array()[1].as_object();
    ASSERT_EQ(object.size(), 1u);
    EXPECT_NE(object.find(text), nullptr) << len;
  }
}

// Strings of every short length, as values and as keys, with the closing quote at every place
// of a 16-byte block and a byte that needs attention at every place before it; the text ends
// right after the string or a few bytes later.
TEST(Reader, ShortStringsAtEveryLengthAndEveryPlaceOfTheSpecialByte) {
  for (std::size_t len = 0; len <= 20; ++len) {
    std::string body;
    for (std::size_t i = 0; i < len; ++i) {
      body.push_back(static_cast<char>('a' + i % 26));
    }
    for (const char* tail : {"", " ", "          "}) {
      auto value = read_exact("\"" + body + "\"" + tail);
      ASSERT_TRUE(value.has_value()) << len;
      EXPECT_EQ(value->as_string(), body);
      auto keyed = read_exact("{\"" + body + "\":\"" + body + "\"}" + tail);
      ASSERT_TRUE(keyed.has_value()) << len;
      EXPECT_EQ(keyed->as_object().at(0).key(), body);
      EXPECT_EQ(keyed->as_object().at(0).value.as_string(), body);
    }
    struct Special {
      std::string bytes;
      std::string decoded; // empty: the string is refused
      std::string reason;
    };
    const Special specials[] = {
        {"\\n", "\n", ""},
        {"\\u00e9", "\xC3\xA9", ""},
        {"\xC3\xA9", "\xC3\xA9", ""},
        {"\xE6\x95\xB0", "\xE6\x95\xB0", ""},
        {"\x01", "", "control character (\\u0000-\\u001F) found while parsing a string"},
        {"\xFF", "", "invalid unicode code point"},
        {"\\q", "", "invalid escape"},
    };
    for (std::size_t at = 0; at <= len; ++at) {
      for (const Special& sp : specials) {
        std::string text = "[\"" + body.substr(0, at) + sp.bytes + body.substr(at) + "\"]";
        auto v = read_exact(text);
        if (sp.decoded.empty()) {
          ASSERT_FALSE(v.has_value()) << len << " " << at;
          EXPECT_EQ(v.error().reason, sp.reason) << len << " " << at;
        } else {
          ASSERT_TRUE(v.has_value()) << len << " " << at;
          EXPECT_EQ(v->as_array()[0].as_string(),
                    body.substr(0, at) + sp.decoded + body.substr(at));
        }
      }
    }
  }
}

// A bad byte anywhere in a string, also where 16-byte blocks meet and in the last bytes of the
// text: refused with the same reason and position wherever it stands.
TEST(Reader, RefusesInvalidUtf8AtEveryPosition) {
  const std::string bad[] = {"\xFF", "\xC0\xAF",         "\xED\xA0\x80", "\xF4\x90\x80\x80",
                             "\xE6\x96", "\x80", "\xF0\x8F\xBF\xBF"};
  for (const std::string& b : bad) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string body(at, 'a');
      for (const std::string& text :
           {"\"" + body + b + std::string(40 - at, 'b') + "\"", "{\"" + body + b + "\":1}",
            "\"" + body + b + "\"", "\"" + body + b}) {
        auto v = read_exact(text);
        ASSERT_FALSE(v.has_value()) << at;
        EXPECT_EQ(v.error().reason, "invalid unicode code point") << at;
        EXPECT_EQ(v.error().column, text[0] == '{' ? at + 3 : at + 2) << at;
      }
    }
  }
}

// Runs of multi-byte text are checked in wide blocks where the machine has them: every lead
// byte with continuation bytes of each range, at every place of two blocks, among two- and
// three-byte characters, is taken or refused exactly as the byte-by-byte rule says.
TEST(Reader, MultibyteRunsAgreeWithTheByteByByteRule) {
  const unsigned char seconds[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0x41};
  const std::string filler = "\xE6\x95\xB0\xC3\xA9x";
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned char second : seconds) {
      for (const std::string& rest : {std::string(), std::string("\x80"),
                                      std::string("\xBF\xBF"), std::string("\x80\x80\x80")}) {
        std::string bytes = std::string(1, static_cast<char>(lead)) +
                            static_cast<char>(second) + rest;
        for (std::size_t at = 0; at < 70; at += (at < 30 || at > 60 ? 1 : 7)) {
          std::string body;
          while (body.size() < at) {
            body += filler;
          }
          body = body.substr(0, at);
          // Cut the filler at a character boundary.
          while (!body.empty() && qn_json::find_invalid_utf8(body) != std::string::npos) {
            body.pop_back();
          }
          body += bytes + filler + filler;
          bool valid = qn_json::find_invalid_utf8(body) == std::string::npos;
          auto v = read_exact("\"" + body + "\"");
          ASSERT_EQ(v.has_value(), valid) << lead << " " << int(second) << " " << at;
          if (valid) {
            EXPECT_EQ(v->as_string(), body);
          } else {
            EXPECT_EQ(v.error().reason, "invalid unicode code point");
          }
        }
      }
    }
  }
}
