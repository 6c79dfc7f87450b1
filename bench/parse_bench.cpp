// Reading JSON into JsonValue: the parse pipeline on the shared bench files and on a generated
// 60 MiB document, beside RapidJSON's DOM with numbers kept as strings.

#include "bench_data.hpp"
#include "peak_memory.hpp"
#include "qn_core/parse.hpp"

#include <benchmark/benchmark.h>
#include <map>
#include <rapidjson/document.h>
#include <string>

namespace {

// All four documents are read into function-local statics on the first call, whatever name is
// asked for. Any name other than "generated", "twitter" or "citm" falls through to canada.
const std::string& document(const std::string& name) {
  static std::string generated = qn_bench::generated_document();
  static std::string twitter = qn_bench::bench_file("twitter.json");
  static std::string citm = qn_bench::bench_file("citm_catalog.json");
  static std::string canada = qn_bench::bench_file("canada.json");
  if (name == "generated") {
    return generated;
  }
  if (name == "twitter") {
    return twitter;
  }
  if (name == "citm") {
    return citm;
  }
  return canada;
}

void BM_parse_json(benchmark::State& state, const std::string& name) {
  const std::string& text = document(name);
  // Measured once, before this process has parsed anything, so no freed heap is reused.
  static std::map<std::string, double> peaks;
  // The peak is keyed by name, so each document is measured only once, even when the library calls
  // this function again to settle on an iteration count.
  if (!peaks.contains(name)) {
    // peak_memory_of parses in a forked child and returns the growth in bytes. It returns -1 when
    // it cannot measure, and that shows up as a negative peak_x_input.
    peaks[name] = qn_bench::peak_memory_of([&] {
      auto v = qn_core::parse::parse_json(text, false, false);
      benchmark::DoNotOptimize(v);
    });
  }
  double peak = peaks[name];
  for (auto _ : state) {
    auto v = qn_core::parse::parse_json(text, false, false);
    if (!v) {
      state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(v);
  }
  // The rate is input bytes per second: iterations times the size of the text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  // This is the peak as a multiple of the input. For example, a 2 MiB document with a 6 MiB peak
  // reports 3.
  state.counters["peak_x_input"] = peak / static_cast<double>(text.size());
}

void BM_rapidjson_dom(benchmark::State& state, const std::string& name) {
  const std::string& text = document(name);
  for (auto _ : state) {
    // Each iteration makes a fresh Document, so its allocation and release are timed along with
    // the parse.
    rapidjson::Document d;
    d.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.data(), text.size());
    if (d.HasParseError()) {
      state.SkipWithError("rapidjson parse failed");
    }
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

// Each document gets one pair, the same text through both parsers, so their times and byte rates
// compare directly.
BENCHMARK_CAPTURE(BM_parse_json, generated, std::string("generated"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_rapidjson_dom, generated, std::string("generated"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_parse_json, twitter, std::string("twitter"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_rapidjson_dom, twitter, std::string("twitter"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_parse_json, citm, std::string("citm"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_rapidjson_dom, citm, std::string("citm"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_parse_json, canada, std::string("canada"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_rapidjson_dom, canada, std::string("canada"))->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
