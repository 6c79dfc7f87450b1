// The JSONPath engine over the 60 MiB generated document: a full descent, a descent for one
// name, and a filter with a regular expression; regular expressions at their cost bounds over
// one 10 MB string; and how soon a query matching one 1 MB string stops once it is cancelled.

#include "bench_data.hpp"
#include "qn_json/reader.hpp"
#include "qn_jsonpath/qn_jsonpath.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The time from setting the cancel flag, 200 ms after the query started, until the query
// returns (the iteration's time); "ran_to_end" is 1 when it was done before the flag was set,
// and "cancelled" 1 when it returned the cancellation.
void BM_CancelledQueryStops(benchmark::State& state) {
  const char* text = STOP_QUERIES[state.range(0)];
  state.SetLabel(text);
  const auto& doc = stop_document();
  const qn_jsonpath::Query q = query(text);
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
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
BENCHMARK(BM_CancelledQueryStops)
    ->DenseRange(0, 5)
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
    ->DenseRange(0, 5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
