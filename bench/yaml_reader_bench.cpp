// YAML to JSON of generated records at 7.5, 15 and 30 MiB of YAML text (to show the growth),
// beside the YAML event parser's own pass over the same text: the gap is what the composer,
// the line scan and the JSON writer add. Peak memory is reported against the input size.
#include "bench_data.hpp"
#include "peak_memory.hpp"
#include "qn_convert/convert.hpp"

#include <benchmark/benchmark.h>
#include <libfyaml.h>
#include <malloc.h>
#include <map>
#include <string>

namespace {

// The YAML of a generated document, about `mib_quarter` quarters of a MiB long.
const std::string& yaml_text(std::int64_t mib_quarter) {
  static std::map<std::int64_t, std::string> cache;
  auto& out = cache[mib_quarter];
  if (out.empty()) {
    const std::size_t target = static_cast<std::size_t>(mib_quarter) << 18;
    const std::string sample = qn_bench::generated_document(1 << 20);
    const double growth =
        static_cast<double>(qn_convert::convert("json-to-yaml", sample, {})->size()) /
        static_cast<double>(sample.size());
    out = *qn_convert::convert("json-to-yaml",
                               qn_bench::generated_document(
                                   static_cast<std::size_t>(static_cast<double>(target) / growth)),
                               {});
  }
  return out;
}

void no_output(fy_diag*, void*, const char*, size_t) {}

// Every event of the text, its scalar texts fetched, nothing built.
std::size_t event_pass(const std::string& text) {
  fy_diag_cfg diag_cfg;
  fy_diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = no_output;
  fy_diag* diag = fy_diag_create(&diag_cfg);
  fy_parse_cfg cfg{};
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 |
                                              FYPCF_JSON_NONE | FYPCF_ALLOW_DUPLICATE_KEYS);
  cfg.diag = diag;
  fy_parser* parser = fy_parser_create(&cfg);
  fy_parser_set_string(parser, text.data(), text.size());
  std::size_t events = 0;
  while (fy_event* ev = fy_parser_parse(parser)) {
    if (ev->type == FYET_SCALAR) {
      std::size_t length = 0;
      benchmark::DoNotOptimize(fy_token_get_text(ev->scalar.value, &length));
    }
    ++events;
    fy_parser_event_free(parser, ev);
  }
  fy_parser_destroy(parser);
  fy_diag_destroy(diag);
  return events;
}

// Freed heap kept for reuse would hide the growth; hand it back before measuring.
template <class Fn> double peak_of(Fn fn) {
  malloc_trim(0);
  return qn_bench::peak_memory_of(fn);
}

void report(benchmark::State& state, const std::string& input, double peak) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["input_MiB"] = static_cast<double>(input.size()) / (1 << 20);
  state.counters["peak_MiB"] = peak / (1 << 20);
  state.counters["peak_per_input"] = peak / static_cast<double>(input.size());
}

void BM_YamlEventPass(benchmark::State& state) {
  const std::string& input = yaml_text(state.range(0));
  const double peak = peak_of([&] { benchmark::DoNotOptimize(event_pass(input)); });
  for (auto _ : state) {
    benchmark::DoNotOptimize(event_pass(input));
  }
  report(state, input, peak);
}

void BM_YamlToJsonRecords(benchmark::State& state) {
  const std::string& input = yaml_text(state.range(0));
  const auto convert = [&] {
    auto out = qn_convert::convert("yaml-to-json", input, {});
    benchmark::DoNotOptimize(out);
    return out.has_value();
  };
  const double peak = peak_of(convert);
  if (!convert()) {
    state.SkipWithError(qn_convert::convert("yaml-to-json", input, {}).error().display().c_str());
    return;
  }
  for (auto _ : state) {
    convert();
  }
  report(state, input, peak);
}

// In quarters of a MiB: 7.5, 15 and 30 MiB.
#define QN_SIZES ->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond)->MinTime(2)
BENCHMARK(BM_YamlEventPass) QN_SIZES;
BENCHMARK(BM_YamlToJsonRecords) QN_SIZES;

} // namespace

BENCHMARK_MAIN();
