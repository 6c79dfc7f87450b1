// The JSONPath engine over the 60 MiB generated document: a full descent, a descent for one
// name, and a filter with a regular expression.

#include "bench_data.hpp"
#include "qn_json/reader.hpp"
#include "qn_jsonpath/qn_jsonpath.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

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

} // namespace

BENCHMARK_MAIN();
