// The JSONPath engine over the 60 MiB generated document: a full descent, a descent for one
// name, and a filter with a regular expression; regular expressions at their cost bounds over
// one 10 MB string; how soon a query matching one 1 MB string stops once it is cancelled; and
// patterns without a bound on their matches over one long string beside RE2 alone on the same
// text (time, RE2's time, peak memory and the time to stop after the cancel flag).

#include "bench_data.hpp"
#include "peak_memory.hpp"
#include "qn_json/reader.hpp"
#include "qn_json/unicode.hpp"
#include "qn_jsonpath/qn_jsonpath.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <re2/re2.h>
#include <string>
#include <thread>

namespace {

const qn_json::JsonValue& document() {
  static const qn_json::JsonValue doc = [] {
    auto value = qn_json::read(qn_bench::generated_document());
    if (!value) {
      std::fprintf(stderr, "generated document does not read: %s\n",
                   value.error().to_string().c_str());
      std::abort();
    }
    return std::move(*value);
  }();
  return doc;
}

qn_jsonpath::Query query(const char* text) {
  auto q = qn_jsonpath::parse(text);
  if (!q) {
    std::fprintf(stderr, "%s\n", q.error().message.c_str());
    std::abort();
  }
  return *q;
}

// Runs the query; counts the matches, or -1 when it fails (the result bound).
void run(benchmark::State& state, const char* text, std::size_t max_nodes, bool paths) {
  const auto& doc = document();
  auto q = query(text);
  long matches = 0;
  std::size_t path_bytes = 0;
  for (auto _ : state) {
    auto result = qn_jsonpath::evaluate(q, doc, {.max_nodes = max_nodes});
    matches = result ? static_cast<long>(result->size()) : -1;
    if (result && paths) {
      path_bytes = 0;
      for (std::size_t i = 0; i < result->size(); ++i) {
        path_bytes += result->path(i).size();
      }
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["matches"] = static_cast<double>(matches);
  if (paths) {
    state.counters["path_bytes"] = static_cast<double>(path_bytes);
  }
}

void BM_DescendantWildcard(benchmark::State& state) {
  // Stops with the result-bound error after 1,000,000 nodes.
  run(state, "$..*", qn_jsonpath::MAX_RESULT_NODES, false);
}
BENCHMARK(BM_DescendantWildcard)->Unit(benchmark::kMillisecond);

void BM_DescendantWildcardUnbounded(benchmark::State& state) {
  run(state, "$..*", 100'000'000, false);
}
BENCHMARK(BM_DescendantWildcardUnbounded)->Unit(benchmark::kMillisecond);

void BM_DescendantName(benchmark::State& state) {
  run(state, "$..author", qn_jsonpath::MAX_RESULT_NODES, false);
}
BENCHMARK(BM_DescendantName)->Unit(benchmark::kMillisecond);

void BM_DescendantNameWithPaths(benchmark::State& state) {
  run(state, "$..lat", qn_jsonpath::MAX_RESULT_NODES, true);
}
BENCHMARK(BM_DescendantNameWithPaths)->Unit(benchmark::kMillisecond);

void BM_FilterMatch(benchmark::State& state) {
  run(state, "$[?match(@.name, 'alpha.*')]", qn_jsonpath::MAX_RESULT_NODES, false);
}
BENCHMARK(BM_FilterMatch)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    auto q = qn_jsonpath::parse(
        "$.store.book[?@.price < 10 && (match(@.category, 'fic.*') || count(@..isbn) > 0)].title");
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_Parse);

constexpr std::size_t SUBJECT_BYTES = 10'000'000;

// [{"s": 10 MB of "a" and "b" in random order, "p": pattern}]. Random text keeps the most
// matcher states alive.
qn_json::JsonValue subject_document(const std::string& pattern) {
  qn_json::JsonObject object;
  object.insert("s", qn_json::JsonValue::string(qn_bench::random_ab(SUBJECT_BYTES)));
  object.insert("p", qn_json::JsonValue::string(pattern));
  qn_json::JsonArray items;
  items.push_back(qn_json::JsonValue::object(std::move(object)));
  return qn_json::JsonValue::array(std::move(items));
}

// search() with the pattern written in the query: parsed, then run over the 10 MB string.
// "refused" is 1 when the parse refuses the pattern.
void run_literal_pattern(benchmark::State& state, const std::string& pattern) {
  const qn_json::JsonValue doc = subject_document(pattern);
  const std::string text = "$[?search(@.s, '" + pattern + "')]";
  bool refused = false;
  long matches = 0;
  for (auto _ : state) {
    auto q = qn_jsonpath::parse(text);
    refused = !q;
    if (q) {
      auto result = qn_jsonpath::evaluate(*q, doc);
      matches = result ? static_cast<long>(result->size()) : -1;
    }
    benchmark::DoNotOptimize(q);
  }
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["matches"] = static_cast<double>(matches);
}

// search() with the pattern taken from the document, over the 10 MB string.
void run_document_pattern(benchmark::State& state, const std::string& pattern) {
  const qn_json::JsonValue doc = subject_document(pattern);
  auto q = query("$[?search(@.s, @.p)]");
  long matches = 0;
  for (auto _ : state) {
    auto result = qn_jsonpath::evaluate(q, doc);
    matches = result ? static_cast<long>(result->size()) : -1;
    benchmark::DoNotOptimize(result);
  }
  state.counters["matches"] = static_cast<double>(matches);
}

const std::string WORST_PATTERN = "(a|b){1000}(a|b){1000}c";

void BM_RegexWorstPatternInQuery(benchmark::State& state) {
  run_literal_pattern(state, WORST_PATTERN);
}
BENCHMARK(BM_RegexWorstPatternInQuery)->Unit(benchmark::kMillisecond);

void BM_RegexWorstPatternFromDocument(benchmark::State& state) {
  run_document_pattern(state, WORST_PATTERN);
}
BENCHMARK(BM_RegexWorstPatternFromDocument)->Unit(benchmark::kMillisecond);

// The largest patterns the bound lets through, run over the whole string.
void BM_RegexLargestAcceptedRepetition(benchmark::State& state) {
  run_literal_pattern(state, "(a|b){250}(a|b){249}c");
}
BENCHMARK(BM_RegexLargestAcceptedRepetition)->Unit(benchmark::kMillisecond);

void BM_RegexLargestAcceptedCategory(benchmark::State& state) {
  run_literal_pattern(state, "\\\\p{L}{99}c");
}
BENCHMARK(BM_RegexLargestAcceptedCategory)->Unit(benchmark::kMillisecond);

// A small pattern whose matcher states multiply (each of the last 21 characters may be the
// "a"): too many to cache, so RE2 steps through the text position by position. Linear, but
// with a factor that grows with the count; the expansion bound caps that factor.
void BM_RegexManyStates(benchmark::State& state) {
  run_literal_pattern(state, "a[ab]{" + std::to_string(state.range(0)) + "}c");
}
BENCHMARK(BM_RegexManyStates)->Arg(20)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// Queries over one string of 1 MB of random "a" and "b" (the first an "a").
constexpr const char* STOP_QUERIES[] = {
    "$[?search(@.s, 'a[ab]{990,}c')]", "$[?search(@.s, 'a[ab]*c')]",
    "$[?match(@.s, 'a[ab]{990,}c')]",  "$[?match(@.s, 'a[ab]*c')]",
    "$[?search(@.s, 'a[ab]{990}c')]",  "$[?match(@.s, '[ab]*a[ab]{990,}c')]",
    "$[?match(@.s, '[ab]*c')]",
};

const qn_json::JsonValue& stop_document() {
  static const qn_json::JsonValue doc = [] {
    std::string s = qn_bench::random_ab(1'000'000);
    s[0] = 'a';
    qn_json::JsonObject object;
    object.insert("s", qn_json::JsonValue::string(std::move(s)));
    qn_json::JsonArray items;
    items.push_back(qn_json::JsonValue::object(std::move(object)));
    return qn_json::JsonValue::array(std::move(items));
  }();
  return doc;
}

// The time from setting the cancel flag, `delay` after the query started, until the query
// returns (the iteration's time); "ran_to_end" is 1 when it was done before the flag was set,
// and "cancelled" 1 when it returned the cancellation.
void run_cancelled(benchmark::State& state, const qn_jsonpath::Query& q,
                   const qn_json::JsonValue& doc, std::chrono::milliseconds delay) {
  bool ran_to_end = false;
  bool cancelled = false;
  for (auto _ : state) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
      auto result = qn_jsonpath::evaluate(q, doc, {.cancel = &cancel});
      cancelled = !result && result.error().cancelled;
      done = true;
    });
    std::this_thread::sleep_for(delay);
    ran_to_end = done;
    const auto set = std::chrono::steady_clock::now();
    cancel = true;
    worker.join();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - set).count());
  }
  state.counters["ran_to_end"] = ran_to_end ? 1 : 0;
  state.counters["cancelled"] = cancelled ? 1 : 0;
}

// The cancel flag set 200 ms after the query started.
void BM_CancelledQueryStops(benchmark::State& state) {
  const char* text = STOP_QUERIES[state.range(0)];
  state.SetLabel(text);
  run_cancelled(state, query(text), stop_document(), std::chrono::milliseconds(200));
}
BENCHMARK(BM_CancelledQueryStops)
    ->DenseRange(0, 6)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same queries run to their end.
void BM_QueryOverOneLongString(benchmark::State& state) {
  const char* text = STOP_QUERIES[state.range(0)];
  state.SetLabel(text);
  const auto& doc = stop_document();
  const qn_jsonpath::Query q = query(text);
  long matches = 0;
  for (auto _ : state) {
    auto result = qn_jsonpath::evaluate(q, doc);
    matches = result ? static_cast<long>(result->size()) : -1;
  }
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_QueryOverOneLongString)
    ->DenseRange(0, 6)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- unbounded patterns over one long string, beside RE2 alone ----

enum class Subject { Letters, Cjk };

// `count` CJK characters in alternation followed by ".*Z": none of the text's characters is Z.
std::string cjk_alternation(std::size_t count) {
  std::string p = "(";
  for (std::size_t i = 0; i < count; ++i) {
    p += i == 0 ? "" : "|";
    qn_json::append_utf8(p, static_cast<char32_t>(0x4E00 + i));
  }
  return p + ").*Z";
}

struct LongStringCase {
  Subject subject;
  bool whole; // match() instead of search()
  std::string pattern;
};

const std::vector<LongStringCase>& long_string_cases() {
  static const std::vector<LongStringCase> cases = {
      {Subject::Letters, false, "a.*z"},           {Subject::Letters, false, "foo.*bar"},
      {Subject::Letters, false, "\\\\p{L}+q"},     {Subject::Letters, false, "(ab|cd)+x"},
      {Subject::Letters, true, "[a-p ]*z"},        {Subject::Cjk, false, cjk_alternation(990)},
      {Subject::Cjk, false, cjk_alternation(200)},
  };
  return cases;
}

// [{"s": text}]: 16 MB of a to p and spaces, or 1 MB of CJK characters, in random order.
const qn_json::JsonValue& long_string_document(Subject subject) {
  static const auto make = [](Subject kind) {
    std::mt19937 random(48);
    std::string s;
    if (kind == Subject::Letters) {
      s.resize(16'000'000);
      for (char& c : s) {
        const unsigned k = random() % 17;
        c = k == 16 ? ' ' : static_cast<char>('a' + k);
      }
    } else {
      while (s.size() < 1'000'000) {
        qn_json::append_utf8(s, static_cast<char32_t>(0x4E00 + random() % 20'000));
      }
    }
    qn_json::JsonObject object;
    object.insert("s", qn_json::JsonValue::string(std::move(s)));
    qn_json::JsonArray items;
    items.push_back(qn_json::JsonValue::object(std::move(object)));
    return qn_json::JsonValue::array(std::move(items));
  };
  static const qn_json::JsonValue letters = make(Subject::Letters);
  static const qn_json::JsonValue cjk = make(Subject::Cjk);
  return subject == Subject::Letters ? letters : cjk;
}

std::string long_string_query(const LongStringCase& c) {
  return std::string("$[?") + (c.whole ? "match" : "search") + "(@.s, '" + c.pattern + "')]";
}

// The query's start and end around "…", cut between characters.
std::string short_label(const std::string& query) {
  if (query.size() <= 60) {
    return query;
  }
  const auto boundary = [&](std::size_t i) {
    while (i > 0 && qn_json::is_continuation_byte(static_cast<unsigned char>(query[i]))) {
      --i;
    }
    return i;
  };
  const std::size_t head = boundary(40);
  const std::size_t tail = boundary(query.size() - 12);
  return query.substr(0, head) + "…" + query.substr(tail);
}

// The best of three RE2 runs, in milliseconds, with the options the engine compiles with.
double re2_alone_ms(const LongStringCase& c, std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < c.pattern.size(); ++i) {
    plain += c.pattern[i];
    i += c.pattern.compare(i, 2, "\\\\") == 0 ? 1 : 0;
  }
  const auto translated = qn_jsonpath::iregexp_to_re2(plain);
  if (!translated) {
    std::fprintf(stderr, "%s\n", translated.error().message.c_str());
    std::abort();
  }
  RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_max_mem(qn_jsonpath::MAX_REGEX_MEMORY);
  const RE2 re(*translated, options);
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto began = std::chrono::steady_clock::now();
    const bool hit = c.whole ? RE2::FullMatch(text, re) : RE2::PartialMatch(text, re);
    benchmark::DoNotOptimize(hit);
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                  .count());
  }
  return best;
}

// Our time with a cancel flag that is never set, as the JSONPath page runs queries; RE2's
// time on the same text ("re2_ms"); the bound the row must keep, twice RE2 plus 50 ms
// ("limit_ms"); and the growth of the peak resident size during one evaluation ("peak_mb").
void BM_LongStringBesideRe2(benchmark::State& state) {
  const LongStringCase& c = long_string_cases()[static_cast<std::size_t>(state.range(0))];
  const std::string text = long_string_query(c);
  state.SetLabel(short_label(text));
  const auto& doc = long_string_document(c.subject);
  const qn_jsonpath::Query q = query(text.c_str());
  long matches = 0;
  for (auto _ : state) {
    std::atomic<bool> cancel{false};
    auto result = qn_jsonpath::evaluate(q, doc, {.cancel = &cancel});
    matches = result ? static_cast<long>(result->size()) : -1;
    benchmark::DoNotOptimize(result);
  }
  const double re2_ms = re2_alone_ms(c, doc.as_array()[0].as_object().at(0).value.as_string());
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["re2_ms"] = re2_ms;
  state.counters["limit_ms"] = 2 * re2_ms + 50;
  state.counters["peak_mb"] = qn_bench::peak_memory_of([&] {
                                std::atomic<bool> cancel{false};
                                auto result = qn_jsonpath::evaluate(q, doc, {.cancel = &cancel});
                                benchmark::DoNotOptimize(result);
                              }) /
                              (1024.0 * 1024.0);
}
BENCHMARK(BM_LongStringBesideRe2)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// The cancel flag set 10 ms after the query started.
void BM_LongStringCancelStops(benchmark::State& state) {
  const LongStringCase& c = long_string_cases()[static_cast<std::size_t>(state.range(0))];
  const std::string text = long_string_query(c);
  state.SetLabel(short_label(text));
  run_cancelled(state, query(text.c_str()), long_string_document(c.subject),
                std::chrono::milliseconds(10));
}
BENCHMARK(BM_LongStringCancelStops)
    ->DenseRange(0, 6)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
