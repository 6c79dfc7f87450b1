/*
 * Tests for the JSON writer. Each test reads a document with the library's reader, writes it in
 * compact or indented form, and then compares the exact text, reads the output back, or checks its
 * size, capacity and limit errors. The helpers record a failed read or write as a test failure and
 * still return a value, so the remaining checks go on. The tests cover escaping, layout for each
 * indent unit, numbers kept as their text, deep nesting, sizing the buffer once, appending to
 * existing content and the output limit.
 */
#include "qn_json/reader.hpp"
#include "qn_json/writer.hpp"

#include <gtest/gtest.h>

namespace qn_json {
namespace {

// On a failed read the failure is recorded and a null JsonValue comes back, so the caller keeps
// running.
JsonValue read_ok(std::string_view text) {
  auto v = read(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : JsonValue();
}

// Writes into an empty string and returns it as it stands, whether or not the write succeeded.
std::string compact(const JsonValue& v) {
  std::string out;
  EXPECT_TRUE(write_compact(v, out).has_value());
  return out;
}

std::string pretty(const JsonValue& v, std::string_view unit) {
  std::string out;
  EXPECT_TRUE(write_pretty(v, out, unit).has_value());
  return out;
}

TEST(WriterTest, EscapesOnlyWhatJsonRequires) {
  struct Case {
    std::string raw;
    std::string written;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\x0b", 3), R"("\u0001\u001f\u000b")"},
      {std::string("nul\0!", 5), R"("nul\u0000!")"},
      {"\x7f", "\"\x7f\""},
      {"slash/", "\"slash/\""},
      {"é 😀 中文 \u2028", "\"é 😀 中文 \u2028\""},
      // Long enough for the vectorised scan, with the escape past the first block.
      {"0123456789abcdefghij\"klmnopqrstuvwxyz\n", R"("0123456789abcdefghij\"klmnopqrstuvwxyz\n")"},
  };
  // Only the quote, the backslash and bytes below 0x20 are escaped; DEL, the slash and non-ASCII
  // text, U+2028 included, pass through unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(compact(JsonValue::string(c.raw)), c.written);
  }
}

TEST(WriterTest, LongStringsWithManyEscapesSurviveChunking) {
  std::string raw;
  // Each of the 20000 rounds adds four bytes, among them one control byte (i % 32, so NUL too) and
  // a quote; reading the output back proves every escape is intact over all 80000 bytes.
  for (int i = 0; i < 20000; ++i) {
    raw += static_cast<char>(i % 32);
    raw += "ab\"";
  }
  std::string out = compact(JsonValue::string(raw));
  auto back = read(out);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->as_string(), raw);
}

TEST(WriterTest, CompactFormHasNoWhiteSpaceOutsideStrings) {
  auto v = read_ok(R"( { "a b" : [ 1 , 2.50 , -0 , 1E+3 ] , "e" : { } , "f" : [ ] , "n" : null ,
                        "t" : true , "x" : false } )");
  // Number text such as 2.50, -0 and 1E+3 comes out exactly as read, and empty containers stay as
  // {} and [].
  EXPECT_EQ(compact(v), R"({"a b":[1,2.50,-0,1E+3],"e":{},"f":[],"n":null,"t":true,"x":false})");
}

TEST(WriterTest, PrettyFormWithEachIndentUnit) {
  auto v = read_ok(R"({"b":[],"a":{},"c":[1,{"d":"x"}]})");
  EXPECT_EQ(pretty(v, "  "), "{\n"
                             "  \"b\": [],\n"
                             "  \"a\": {},\n"
                             "  \"c\": [\n"
                             "    1,\n"
                             "    {\n"
                             "      \"d\": \"x\"\n"
                             "    }\n"
                             "  ]\n"
                             "}");
  // The unit repeats once per level, so the inner 1 carries two units.
  EXPECT_EQ(pretty(read_ok("[[1]]"), "    "), "[\n    [\n        1\n    ]\n]");
  EXPECT_EQ(pretty(read_ok("[[1]]"), "\t"), "[\n\t[\n\t\t1\n\t]\n]");
}

TEST(WriterTest, ScalarsAtTheTopAreTheirTextAlone) {
  for (std::string_view text : {"null", "true", "false", "0", "-1.50e-7", "\"s\"", "[]", "{}"}) {
    EXPECT_EQ(pretty(read_ok(text), "  "), text);
    EXPECT_EQ(compact(read_ok(text)), text);
  }
}

TEST(WriterTest, NumbersAreWrittenAsHeld) {
  auto v = read_ok("[1.0,1e3,123456789012345678901234,-0.000,1E-400]");
  EXPECT_EQ(compact(v), "[1.0,1e3,123456789012345678901234,-0.000,1E-400]");
}

TEST(WriterTest, DeepNestingNeedsNoStack) {
  std::string text(200000, '[');
  text.append(200000, ']');
  EXPECT_EQ(compact(read_ok(text)), text);

  // Brackets, line breaks on the way in and out, and k TABs on the k-th line each way; the
  // innermost array is empty and stays on its opener's line.
  constexpr std::size_t depth = 3000;
  std::string nested(depth, '[');
  nested.append(depth, ']');
  std::string out;
  ASSERT_TRUE(write_pretty(read_ok(nested), out, "\t").has_value());
  // Lines going in carry 1..depth-1 TABs and closing lines carry depth-2..0, which sums to
  // (depth-1)²; for depth 2, "[\n\t[]\n]" is 4 brackets + 2 breaks + 1 TAB = 7 bytes.
  EXPECT_EQ(out.size(), 2 * depth + 2 * (depth - 1) + (depth - 1) * (depth - 1));
  EXPECT_EQ(out.substr(0, 10), "[\n\t[\n\t\t[\n\t");
}

TEST(WriterTest, BufferIsSizedExactlyOnce) {
  // The output length is measured first, so the buffer is allocated once at its final size:
  // a wrong measure shows as spare capacity (or as doubling).
  auto v = read_ok(R"({"k\u0001ey":["a\"b\\c\n\u001f\u00e9 😀",1.50e3,true,false,null,[],{},
                       [[{"deep":{"deeper":[1,"\t"]}}]]],"empty":"","x":{"y":[0]}})");
  for (std::string_view unit : {"", "  ", "    ", "\t"}) {
    std::string out = "prefix ";
    ASSERT_TRUE(write(v, out, WriteOptions{unit}).has_value());
    // Capacity equals size only if the space reserved for the output, on top of the 7-byte "prefix
    // ", was exact.
    EXPECT_EQ(out.capacity(), out.size()) << unit.size();
    EXPECT_EQ(read_ok(std::string_view(out).substr(7)), v);
  }
}

TEST(WriterTest, AppendsToExistingContent) {
  std::string out = "prefix:";
  ASSERT_TRUE(write_compact(read_ok("[1,2]"), out).has_value());
  EXPECT_EQ(out, "prefix:[1,2]");
}

TEST(WriterTest, OutputOverTheLimitFailsAndKeepsTheBuffer) {
  auto v = read_ok(R"([1,2,3,"four"])"); // compact: 14 bytes
  std::string out = "keep";
  // The limit counts the whole buffer: "keep" (4) + 14 = 18 bytes, so 17 fails and 18 succeeds.
  auto fails = write_compact(v, out, 17);
  ASSERT_FALSE(fails.has_value());
  EXPECT_EQ(fails.error().reason, "output exceeds 17 bytes");
  EXPECT_EQ(fails.error().to_string(), "output exceeds 17 bytes");
  EXPECT_EQ(out, "keep");
  ASSERT_TRUE(write_compact(v, out, 18).has_value()); // exactly at the limit
  EXPECT_EQ(out, R"(keep[1,2,3,"four"])");

  // A small deep document whose indented form is large.
  std::string deep(2000, '[');
  deep.append(2000, ']');
  std::string big;
  // With 2000 levels, (depth-1)² four-byte units come to about 16 MB, far over the 1 MiB limit;
  // the capacity check shows no buffer that large was left behind.
  auto refused = write_pretty(read_ok(deep), big, "    ", 1 << 20);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().reason, "output exceeds 1048576 bytes");
  EXPECT_TRUE(big.empty());
  EXPECT_LT(big.capacity(), std::size_t{4} << 20);
}

TEST(WriterTest, WriteErrorTextCarriesAPositionOnlyWhenItHasOne) {
  // A line of 0 means no position, so the text is the reason alone.
  EXPECT_EQ((WriteError{"bad", 2, 5}).to_string(), "bad at line 2 column 5");
  EXPECT_EQ((WriteError{"bad", 0, 5}).to_string(), "bad");
}

} // namespace
} // namespace qn_json
