// What keeps a costly query stoppable and a document's patterns cheap: the cache of compiled
// patterns, the bound on a match's length, long texts searched window by window, patterns
// without that bound run by the stepping matcher, and the cancel flag looked at between
// nodes, between matches and while one long text is matched.

#include "pattern_cache.hpp"
#include "pattern_match.hpp"
#include "pattern_steps.hpp"
#include "qn_json/unicode.hpp"
#include "test_support.hpp"

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <pthread.h>
#include <random>
#include <thread>

namespace {

using namespace qn_jsonpath_test;
using qn_jsonpath::detail::compile_iregexp;
using qn_jsonpath::detail::PatternCache;

const std::function<void()> no_look = [] {};

// `bytes` of "a" and "b" in random order, starting with "a".
std::string random_ab(std::size_t bytes, unsigned seed) {
  std::string text(bytes, 'a');
  std::mt19937 random(seed);
  for (std::size_t i = 1; i < text.size(); ++i) {
    text[i] = (random() & 1) != 0 ? 'a' : 'b';
  }
  return text;
}

TEST(JsonPathPatternCache, PatternsInRotationCompileOnce) {
  for (std::size_t distinct : {16u, 17u, 32u}) {
    SCOPED_TRACE(distinct);
    PatternCache cache;
    for (int round = 0; round < 5; ++round) {
      for (std::size_t i = 0; i < distinct; ++i) {
        EXPECT_NE(cache.get("p" + std::to_string(i) + "[0-9]+").re, nullptr);
      }
    }
    EXPECT_EQ(cache.compilations(), distinct);
  }
}

TEST(JsonPathPatternCache, AFullCacheLetsGoOfTheLeastRecentlyUsed) {
  PatternCache cache(3);
  cache.get("a");
  cache.get("b");
  cache.get("c");
  cache.get("a"); // b is now the least recently used
  cache.get("d");
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.compilations(), 4u);
  cache.get("a");
  cache.get("c");
  cache.get("d");
  EXPECT_EQ(cache.compilations(), 4u);
  cache.get("b");
  EXPECT_EQ(cache.compilations(), 5u);
  // Invalid patterns are kept too: they would be refused again at the same cost.
  EXPECT_EQ(cache.get("(").re, nullptr);
  EXPECT_EQ(cache.get("(").re, nullptr);
  EXPECT_EQ(cache.compilations(), 6u);
}

TEST(JsonPathPatternCache, ResultsStayRightWhilePatternsComeAndGo) {
  // 40 patterns from the document, more than the cache keeps, used in rotation.
  std::string text = "[";
  for (int i = 0; i < 200; ++i) {
    const int k = i % 40;
    text += (i ? "," : "") + std::string(R"({"s":"x)") + std::to_string(k) + R"(y","p":"x)" +
            std::to_string(k % 7 == 0 ? k + 1 : k) + R"(y"})";
  }
  text += "]";
  const auto doc = json(text);
  const Outcome outcome = run("$[?match(@.s, @.p)].s", doc);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  // Every element whose pattern is its own text: all but the multiples of 7.
  EXPECT_EQ(outcome.values.size(), 200u - 5u * 6u);
}

TEST(JsonPathPatternCache, KeptPatternsStayWithinAMemoryBudget) {
  // Sixteen patterns of 990 CJK characters in alternation, as a document may hold them.
  std::vector<std::string> patterns;
  for (int k = 0; k < 16; ++k) {
    std::string p = "(";
    for (char32_t c = 0x4E00; c < 0x4E00 + 990; ++c) {
      p += c == 0x4E00 ? "" : "|";
      qn_json::append_utf8(p, c);
    }
    patterns.push_back(p + ").*Z" + static_cast<char>('a' + k));
  }
  PatternCache cache;
  for (const std::string& p : patterns) {
    const auto compiled = cache.get(p);
    ASSERT_NE(compiled.steps, nullptr);
    // Literal characters need no RE2 object of their own.
    EXPECT_LT(qn_jsonpath::detail::pattern_memory(compiled, p), std::size_t{256} << 10);
  }
  EXPECT_EQ(cache.size(), patterns.size());
  EXPECT_LE(cache.memory(), qn_jsonpath::detail::MAX_CACHED_PATTERN_MEMORY);
  // A budget for three of them keeps three, the most recent.
  const std::size_t one = qn_jsonpath::detail::pattern_memory(cache.get(patterns[0]), patterns[0]);
  PatternCache small(32, 3 * one + one / 2);
  for (const std::string& p : patterns) {
    small.get(p);
    EXPECT_LE(small.memory(), 3 * one + one / 2);
  }
  EXPECT_EQ(small.size(), 3u);
  small.get(patterns.back());
  EXPECT_EQ(small.compilations(), patterns.size());
}

TEST(JsonPathPatternBound, TheLongestMatchInBytes) {
  const struct {
    const char* pattern;
    std::optional<std::size_t> bytes;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"é", 2},
      {"😀", 4},
      {"\\n\\.", 2},
      {".", 4},
      {"[ab]", 4},
      {"\\p{L}", 4},
      {"a|bcd|ef", 3},
      {"(ab|c){3}", 6},
      {"(a(b|cd)){2}e", 7},
      {"a{2,5}", 5},
      {"a{0}b", 1},
      {"a?b?", 2},
      {"^a$", 1},
      {"a[ab]{990}c", 2 + 4 * 990},
      {"a*", std::nullopt},
      {"a+", std::nullopt},
      {"a{2,}", std::nullopt},
      {"(a|b*)c", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto compiled = compile_iregexp(c.pattern);
    ASSERT_NE(compiled.pattern.re, nullptr);
    EXPECT_EQ(compiled.pattern.max_match_bytes, c.bytes);
  }
}

TEST(JsonPathPatternWindows, SearchingInWindowsAgreesWithOneSearch) {
  std::mt19937 random(11);
  std::vector<std::string> texts = {"", "x", "xa", "ax", "abc", "é€😀é"};
  for (int i = 0; i < 30; ++i) {
    std::string t;
    const std::size_t length = 20 + random() % 60;
    for (std::size_t k = 0; k < length; ++k) {
      static constexpr std::string_view ALPHABET[] = {"a", "b", "c", "x", "é"};
      t += ALPHABET[random() % 5];
    }
    texts.push_back(t);
  }
  const char* patterns[] = {"x",   "ab",      "a.c",     "^a",         "^x",        "x$",
                            "a$",  "(^a|b$)", "c{0}",    "(ab|ba){3}", "a[ab]{5}c", "xé",
                            "é.a", "a*x",     "[^x]{7}", "^.{3}$",     "(x|é){2}"};
  const auto no_look = [] {};
  for (const char* p : patterns) {
    const auto compiled = compile_iregexp(p);
    ASSERT_NE(compiled.pattern.re, nullptr) << p;
    for (const std::string& t : texts) {
      const bool whole =
          qn_jsonpath::detail::partial_match(compiled.pattern, t, no_look, {.first_bytes = 0});
      for (std::size_t window : {1u, 3u, 8u}) {
        for (bool adapt : {false, true}) {
          EXPECT_EQ(qn_jsonpath::detail::partial_match(compiled.pattern, t, no_look,
                                                       {.first_bytes = window, .adapt = adapt}),
                    whole)
              << p << " in " << t << " by " << window;
        }
      }
    }
  }
}

TEST(JsonPathPatternWindows, EachWindowOfALongTextLooksAtTheCaller) {
  const auto bounded = compile_iregexp("a[ab]{20}c").pattern;
  const auto unbounded = compile_iregexp("a[ab]*c").pattern;
  const std::string text(1000, 'a');
  int looks = 0;
  const auto count = [&] { ++looks; };
  const qn_jsonpath::detail::SearchWindows fixed{.first_bytes = 100, .adapt = false};
  EXPECT_FALSE(qn_jsonpath::detail::partial_match(bounded, text, count, fixed));
  EXPECT_EQ(looks, 10);
  looks = 0;
  EXPECT_FALSE(qn_jsonpath::detail::partial_match(unbounded, text, count, fixed));
  EXPECT_EQ(looks, 1);
  // Quick windows are followed by larger ones (100, 200, 400 and the rest).
  looks = 0;
  EXPECT_FALSE(qn_jsonpath::detail::partial_match(bounded, text, count, {.first_bytes = 100}));
  EXPECT_LT(looks, 10);
  // A look may stop the search.
  struct Stop {};
  looks = 0;
  const auto stop_at_third = [&] {
    if (++looks == 3) {
      throw Stop{};
    }
  };
  EXPECT_THROW(qn_jsonpath::detail::partial_match(bounded, text, stop_at_third, fixed), Stop);
}

TEST(JsonPathPatternWindows, AWholeMatchLongerThanThePatternAllowsIsRefusedAtOnce) {
  using qn_jsonpath::detail::full_match;
  const auto bounded = compile_iregexp("(ab){2,3}").pattern;
  EXPECT_TRUE(full_match(bounded, "abab", no_look));
  EXPECT_TRUE(full_match(bounded, "ababab", no_look));
  EXPECT_FALSE(full_match(bounded, "abababab", no_look));
  EXPECT_FALSE(full_match(bounded, std::string(10'000'000, 'a'), no_look));
  const auto unbounded = compile_iregexp("(ab)+").pattern;
  EXPECT_TRUE(full_match(unbounded, "abababab", no_look));
}

TEST(JsonPathCancel, ASetFlagStopsEveryKindOfQuery) {
  std::string many = "[";
  for (int i = 0; i < 5000; ++i) {
    many += (i ? "," : "") + std::string(R"({"a":[1,2],"s":"abc"})");
  }
  many += "]";
  const auto doc = json(many);
  const std::atomic<bool> cancel{true};
  for (const char* q :
       {"$[*]", "$..a", "$[*].nothing", "$[?@.a]", "$[?search(@.s, 'b')]", "$[?match(@.s, @.s)]"}) {
    SCOPED_TRACE(q);
    auto query = qn_jsonpath::parse(q);
    ASSERT_TRUE(query);
    const auto result = qn_jsonpath::evaluate(*query, doc, {.cancel = &cancel});
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(result.error().message, "the query was cancelled");
    // Without the flag the same query runs to its end.
    EXPECT_TRUE(qn_jsonpath::evaluate(*query, doc));
  }
  // A failure of the query itself is no cancellation.
  const auto too_many = qn_jsonpath::evaluate(*qn_jsonpath::parse("$..*"), doc, {.max_nodes = 10});
  ASSERT_FALSE(too_many);
  EXPECT_FALSE(too_many.error().cancelled);
}

TEST(JsonPathPatternSteps, TheSteppingMatcherAgreesWithRe2) {
  using qn_jsonpath::detail::full_match;
  using qn_jsonpath::detail::partial_match;
  std::mt19937 random(5);
  // Texts with bytes that are no UTF-8 too: a stray byte, a cut sequence, a surrogate and an
  // overlong form.
  std::vector<std::string> texts = {"", "a", "x", "\n", "ab\nc", "Zz9", "é€😀é"};
  for (const char* odd : {"\xff", "\xe2\x82", "\xed\xa0\x80", "\xc0\x80"}) {
    texts.push_back(odd);
    texts.push_back("a" + std::string(odd) + "a");
  }
  for (int i = 0; i < 40; ++i) {
    std::string t;
    const std::size_t length = random() % 30;
    for (std::size_t k = 0; k < length; ++k) {
      static constexpr std::string_view ALPHABET[] = {"a", "b", "c", "x", "é", "1", "Z", "\n", "😀"};
      t += ALPHABET[random() % 9];
    }
    texts.push_back(t);
  }
  const char* patterns[] = {
      "a*",         "a*x",       "a+",         "(ab|ba)+c",
      "^a*$",       "x*$",       "(^a|b$)+",   ".*é",
      "[^x]+$",     "\\p{L}+",   "\\p{Lu}+1",  "[\\p{N}a-c]*z",
      "\\P{L}{2,}", "(a|b*)c",   "(a*)*b",     "a{2,}b",
      "a{0,}",      "(x|é){2,}", "\\p{C}*",    "\\p{Cn}*a",
      "[^a]*",      ".+",        "((a|)|b)*c", "(a{2,3}|x)*$",
      "^$|a+",      "😀+",        "\\n+",       "a(b|c){0,2}x*",
      "()*a",       "(^)*a+",
  };
  for (const char* p : patterns) {
    const auto compiled = compile_iregexp(p);
    ASSERT_NE(compiled.pattern.re, nullptr) << p;
    ASSERT_NE(compiled.pattern.steps, nullptr) << p;
    constexpr std::size_t always = 0;
    constexpr std::size_t never = std::numeric_limits<std::size_t>::max();
    for (const std::string& t : texts) {
      EXPECT_EQ(partial_match(compiled.pattern, t, no_look, {}, always),
                partial_match(compiled.pattern, t, no_look, {}, never))
          << "search " << p << " in " << t;
      EXPECT_EQ(full_match(compiled.pattern, t, no_look, always),
                full_match(compiled.pattern, t, no_look, never))
          << "match " << p << " to " << t;
    }
  }
}

TEST(JsonPathPatternSteps, OnlyPatternsWithoutABoundGetAProgram) {
  EXPECT_EQ(compile_iregexp("a[ab]{990}c").pattern.steps, nullptr);
  EXPECT_EQ(compile_iregexp("(a|b){3}").pattern.steps, nullptr);
  EXPECT_NE(compile_iregexp("a[ab]{990,}c").pattern.steps, nullptr);
  EXPECT_NE(compile_iregexp("(a|b)+").pattern.steps, nullptr);
}

TEST(JsonPathPatternSteps, ALongMatchLooksAtTheCallerWhileItRuns) {
  // Long enough that one RE2 run would be costly, so that the stepping matcher runs.
  const struct {
    const char* pattern;
    bool whole;
    std::size_t bytes;
  } cases[] = {
      {"a[ab]{990,}c", false, 1'000'000},     {"a[ab]{990,}c", true, 1'000'000},
      {"a[ab]*c", false, 4'000'000},          {"a[ab]*c", true, 4'000'000},
      {"[ab]*a[ab]{990,}c", true, 1'000'000},
  };
  struct Stop {};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << (c.whole ? " match" : " search"));
    const auto compiled = compile_iregexp(c.pattern);
    const std::string text = random_ab(c.bytes, 3);
    int looks = 0;
    // The first look is before the run starts; the second is one taken midway.
    const std::function<void()> stop_at_second = [&] {
      if (++looks == 2) {
        throw Stop{};
      }
    };
    if (c.whole) {
      EXPECT_THROW(qn_jsonpath::detail::full_match(compiled.pattern, text, stop_at_second), Stop);
    } else {
      EXPECT_THROW(qn_jsonpath::detail::partial_match(compiled.pattern, text, stop_at_second),
                   Stop);
    }
    EXPECT_EQ(looks, 2);
  }
}

// A query evaluated on a thread of its own with a cancel flag, as the JSONPath page runs it.
// Every wait on it has a limit; a thread that outlives its limit is left to end on its own
// (it shares what it reads), so a regression fails the test instead of hanging it.
class QueryThread {
public:
  using Result = std::expected<qn_jsonpath::Matches, qn_jsonpath::JsonPathError>;

  QueryThread(std::shared_ptr<const qn_jsonpath::Query> query,
              std::shared_ptr<const qn_json::JsonValue> doc)
      : shared_(std::make_shared<Shared>()) {
    shared_->query = std::move(query);
    shared_->doc = std::move(doc);
    done_ = shared_->done.get_future();
    thread_ = std::thread([shared = shared_] {
      shared->result =
          qn_jsonpath::evaluate(*shared->query, *shared->doc, {.cancel = &shared->cancel});
      shared->done.set_value();
    });
    pthread_getcpuclockid(thread_.native_handle(), &clock_);
  }
  QueryThread(const QueryThread&) = delete;
  QueryThread& operator=(const QueryThread&) = delete;
  ~QueryThread() {
    shared_->cancel = true;
    if (finished_within(std::chrono::seconds(30))) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

  void cancel() { shared_->cancel = true; }

  bool finished_within(std::chrono::milliseconds limit) {
    return done_.wait_for(limit) == std::future_status::ready;
  }

  // Waits until the thread has worked `busy` of processor time, that is until it is inside
  // the matcher's long run (the query has nothing else to do); false when the query ended
  // first or `limit` passed.
  bool works_for(std::chrono::milliseconds busy, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done_.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
        return false;
      }
      timespec used{};
      if (clock_gettime(clock_, &used) == 0 &&
          std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec) >= busy) {
        return true;
      }
    }
    return false;
  }

  // Only after `finished_within` said yes.
  const Result& result() const { return shared_->result; }

private:
  struct Shared {
    std::shared_ptr<const qn_jsonpath::Query> query;
    std::shared_ptr<const qn_json::JsonValue> doc;
    std::atomic<bool> cancel{false};
    Result result = std::unexpected(qn_jsonpath::JsonPathError{});
    std::promise<void> done;
  };
  std::shared_ptr<Shared> shared_;
  std::future<void> done_;
  std::thread thread_;
  clockid_t clock_{};
};

TEST(JsonPathCancel, AFlagSetWhileOneLongTextIsMatchedStopsIt) {
  // One string of 1 MB that keeps the matcher busy for seconds, with bounded and unbounded
  // patterns, in search() and match(). The flag is set once the query thread is inside the
  // long match, as the page sets it while a query runs.
  qn_json::JsonObject object;
  object.insert("s", qn_json::JsonValue::string(random_ab(1'000'000, 7)));
  qn_json::JsonArray items;
  items.push_back(qn_json::JsonValue::object(std::move(object)));
  const auto doc =
      std::make_shared<const qn_json::JsonValue>(qn_json::JsonValue::array(std::move(items)));
  for (const char* q :
       {"$[?search(@.s, 'a[ab]{990}c')]", "$[?search(@.s, 'a[ab]{990,}c')]",
        "$[?search(@.s, '[ab]*a[ab]{990}c')]", "$[?match(@.s, '[ab]*a[ab]{990,}c')]",
        "$[?match(@.s, '[ab]*a[ab]{990}c')]"}) {
    SCOPED_TRACE(q);
    auto query = qn_jsonpath::parse(q);
    ASSERT_TRUE(query);
    QueryThread running(std::make_shared<const qn_jsonpath::Query>(std::move(*query)), doc);
    ASSERT_TRUE(running.works_for(std::chrono::milliseconds(150), std::chrono::seconds(20)))
        << "the query ended before it was cancelled";
    running.cancel();
    ASSERT_TRUE(running.finished_within(std::chrono::seconds(10)))
        << "still running 10 s after the flag was set";
    ASSERT_FALSE(running.result().has_value()) << "ran to its end instead of stopping";
    EXPECT_TRUE(running.result().error().cancelled);
  }
}

} // namespace
