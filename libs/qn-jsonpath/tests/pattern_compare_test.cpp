// The stepping matcher against RE2 on patterns and texts drawn from a seed: every way the
// matcher can run (its cache of states, a cache so small that it empties and gives up, and
// sets of positions alone) must say what one RE2 call says, for search() and match().

#include "pattern_match.hpp"
#include "pattern_steps.hpp"
#include "qn_json/unicode.hpp"
#include "test_support.hpp"

#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using qn_jsonpath::detail::Anchoring;
using qn_jsonpath::detail::compile_iregexp;

const std::function<void()> no_look = [] {};

class PatternGenerator {
public:
  explicit PatternGenerator(unsigned seed) : random_(seed) {}

  std::string pattern() {
    std::string p;
    if (chance(10)) {
      p += '^';
    }
    p += sequence(0);
    if (chance(10)) {
      p += '$';
    }
    return p;
  }

  // Characters, stray bytes and cut sequences that RE2 must judge as the matcher does.
  std::string text() {
    static constexpr std::string_view PIECES[] = {
        "a",        "b",    "c",  "x",  "Z",           "1", "é",    "ü",        "😀",
        "一",       "丁",   "\n", "\r", " ",           "-", "\xff", "\xe2\x82", "\xed\xa0\x80",
        "\xc0\x80", "\x80", "A",  "٣",  "\xef\xbf\xbe"};
    std::string t;
    const std::size_t length = pick(chance(10) ? 200 : 24);
    const std::size_t alphabet = chance(3) ? 3 : std::size(PIECES);
    for (std::size_t i = 0; i < length; ++i) {
      t += PIECES[pick(alphabet)];
    }
    return t;
  }

private:
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : random_() % n; }
  bool chance(std::size_t one_in) { return pick(one_in) == 0; }

  std::string sequence(int depth) {
    std::string s;
    const std::size_t items = 1 + pick(depth == 0 ? 4 : 3);
    for (std::size_t i = 0; i < items; ++i) {
      // Anchors anywhere, which nothing may repeat.
      s += chance(12) ? (chance(2) ? "^" : "$") : quantified(depth);
    }
    return s;
  }

  std::string quantified(int depth) {
    std::string item = depth < 3 && chance(4) ? group(depth + 1) : atom();
    static constexpr std::string_view QUANTIFIERS[] = {"*",    "+",     "?",    "{2}",
                                                       "{0,}", "{1,3}", "{2,}", "{0}"};
    if (chance(2)) {
      item += QUANTIFIERS[pick(std::size(QUANTIFIERS))];
    }
    return item;
  }

  std::string group(int depth) {
    std::string g = "(";
    const std::size_t alternatives = 1 + pick(4);
    // Alternatives of one character each, which the matcher reads as one atom.
    const bool single = chance(3);
    for (std::size_t i = 0; i < alternatives; ++i) {
      if (i > 0) {
        g += '|';
      }
      g += single ? literal() : (chance(8) ? std::string() : sequence(depth));
    }
    return g + ")";
  }

  std::string literal() {
    static constexpr std::string_view LITERALS[] = {"a",  "b",   "c",   "x", "é", "😀", "一",
                                                    "丁", "\\n", "\\.", "Z", "1", "-", "\\-"};
    return std::string(LITERALS[pick(std::size(LITERALS))]);
  }

  std::string atom() {
    static constexpr std::string_view CLASSES[] = {
        ".",      "[ab]",      "[^a]",       "[a-c]",  "\\p{L}",  "\\p{Lu}", "\\P{L}",
        "\\p{N}", "[\\p{N}a]", "[^\\p{L}x]", "\\p{C}", "\\p{Cn}", "[é😀-]",   "\\p{Nd}"};
    return chance(3) ? std::string(CLASSES[pick(std::size(CLASSES))]) : literal();
  }

  std::mt19937 random_;
};

// Printable form of a text for failure messages.
std::string shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TEST(JsonPathPatternSteps, EveryWayOfSteppingAgreesWithRe2OnSeededRandomPatterns) {
  using qn_jsonpath::detail::full_match;
  using qn_jsonpath::detail::partial_match;
  using qn_jsonpath::detail::step_match;
  constexpr unsigned SEED = 48;
  constexpr int PATTERNS = 400;
  constexpr int TEXTS_PER_PATTERN = 12;
  constexpr std::size_t RE2_ONLY = std::numeric_limits<std::size_t>::max();
  // Small enough to fill after a few states, so that the cache empties and then gives up.
  constexpr std::size_t TINY_CACHE = 4 * 1024;
  PatternGenerator generate(SEED);
  int compared = 0;
  qn_jsonpath::detail::StepStats stats;
  int emptied = 0;
  int gave_up = 0;
  for (int p = 0; p < PATTERNS; ++p) {
    std::string pattern = generate.pattern();
    auto compiled = compile_iregexp(pattern);
    if (compiled.pattern.re != nullptr && compiled.pattern.steps == nullptr) {
      // Bounded: give it a repetition without end so that the stepping matcher takes it.
      pattern = "(" + pattern + ")+";
      compiled = compile_iregexp(pattern);
    }
    ASSERT_NE(compiled.pattern.re, nullptr) << pattern;
    ASSERT_NE(compiled.pattern.steps, nullptr) << pattern;
    const auto& steps = *compiled.pattern.steps;
    for (int t = 0; t < TEXTS_PER_PATTERN; ++t) {
      // The empty text first: where the start and the end of the text are one place.
      const std::string text = t == 0 ? std::string() : generate.text();
      SCOPED_TRACE(testing::Message()
                   << "seed " << SEED << ", pattern " << pattern << ", text " << shown(text));
      const bool search = partial_match(compiled.pattern, text, no_look, {}, RE2_ONLY);
      const bool whole = full_match(compiled.pattern, text, no_look, RE2_ONLY);
      EXPECT_EQ(partial_match(compiled.pattern, text, no_look, {}, 0), search);
      EXPECT_EQ(full_match(compiled.pattern, text, no_look, 0), whole);
      EXPECT_EQ(step_match(steps, text, Anchoring::Search, no_look, 0), search);
      EXPECT_EQ(step_match(steps, text, Anchoring::Whole, no_look, 0), whole);
      EXPECT_EQ(step_match(steps, text, Anchoring::Search, no_look, TINY_CACHE, &stats), search);
      emptied += stats.resets > 0 ? 1 : 0;
      gave_up += stats.uncached ? 1 : 0;
      EXPECT_EQ(step_match(steps, text, Anchoring::Whole, no_look, TINY_CACHE, &stats), whole);
      ++compared;
    }
  }
  EXPECT_EQ(compared, PATTERNS * TEXTS_PER_PATTERN);
  // The small cache did empty and give up on some of them.
  EXPECT_GT(emptied, 0);
  EXPECT_GT(gave_up, 0);
}

TEST(JsonPathPatternSteps, ACacheThatCannotKeepUpGivesWayToPlainSteps) {
  using qn_jsonpath::detail::step_match;
  using qn_jsonpath::detail::StepStats;
  std::mt19937 random(3);
  std::string text(200'000, 'a');
  for (char& c : text) {
    c = (random() & 1) != 0 ? 'a' : 'b';
  }
  // Each of the last 30 characters may be the "a": far more states than any cache holds.
  const auto many = compile_iregexp("a[ab]{30,}c").pattern;
  StepStats stats;
  EXPECT_FALSE(step_match(*many.steps, text, Anchoring::Search, no_look,
                          qn_jsonpath::detail::STEP_CACHE_MEMORY, &stats));
  EXPECT_TRUE(stats.uncached);
  EXPECT_LE(stats.peak_memory, qn_jsonpath::detail::STEP_CACHE_MEMORY + 64 * 1024);
  // A pattern of few states keeps them all, however long the text.
  const auto few = compile_iregexp("a.*z").pattern;
  EXPECT_FALSE(step_match(*few.steps, text, Anchoring::Search, no_look,
                          qn_jsonpath::detail::STEP_CACHE_MEMORY, &stats));
  EXPECT_FALSE(stats.uncached);
  EXPECT_EQ(stats.resets, 0u);
  EXPECT_LE(stats.states, 4u);
}

TEST(JsonPathPatternSteps, ManyDistinctCharactersCostNoMoreMemory) {
  using qn_jsonpath::detail::step_match;
  using qn_jsonpath::detail::StepStats;
  // Every character of the CJK block once: the classes stay two (in the alternation or not).
  std::string text;
  for (char32_t c = 0x4E00; c < 0x9FA0; ++c) {
    qn_json::append_utf8(text, c);
  }
  std::string pattern = "(";
  for (std::size_t i = 0; i < 990; ++i) {
    pattern += (i ? "|" : "") + text.substr(i * 3, 3);
  }
  pattern += ").*Z";
  const auto compiled = compile_iregexp(pattern);
  ASSERT_NE(compiled.pattern.steps, nullptr);
  // The alternation reads as one atom: one position, not 990.
  EXPECT_LT(compiled.pattern.steps->size(), 10u);
  StepStats stats;
  EXPECT_FALSE(step_match(*compiled.pattern.steps, text, Anchoring::Search, no_look,
                          qn_jsonpath::detail::STEP_CACHE_MEMORY, &stats));
  EXPECT_LE(stats.states, 4u);
  EXPECT_LT(stats.peak_memory, std::size_t{1} << 20);
}

} // namespace
