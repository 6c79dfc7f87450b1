// XML and YAML conversion of the generated document at 7.5, 15 and 30 MiB (to show the growth),
// beside the strict JSON reader on the JSON text of the same size. The reverse directions read
// XML and YAML texts of that size (the XML of a 30 MiB document is beyond the input limit).
#include "bench_data.hpp"
#include "qn_convert/convert.hpp"
#include "qn_json/reader.hpp"

#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace {

const std::string& json_document(std::int64_t mib_quarter) {
  static std::map<std::int64_t, std::string> cache;
  auto& doc = cache[mib_quarter];
  if (doc.empty()) {
    doc = qn_bench::generated_document(static_cast<std::size_t>(mib_quarter) << 18);
  }
  return doc;
}

// The XML or YAML text of a generated document, about as long as the JSON document of the
// same size argument (so that the reverse direction reads the same amount of text).
const std::string& converted(const char* id, std::int64_t mib_quarter) {
  static std::map<std::pair<std::string, std::int64_t>, std::string> cache;
  auto& out = cache[{id, mib_quarter}];
  if (out.empty()) {
    const std::size_t target = static_cast<std::size_t>(mib_quarter) << 18;
    const std::string sample = qn_bench::generated_document(1 << 20);
    const double growth =
        static_cast<double>(qn_convert::convert(id, sample, {})->size()) / sample.size();
    out = *qn_convert::convert(
        id, qn_bench::generated_document(static_cast<std::size_t>(target / growth)), {});
  }
  return out;
}

void run(benchmark::State& state, const char* id, const std::string& input) {
  for (auto _ : state) {
    auto out = qn_convert::convert(id, input, {});
    if (!out) {
      state.SkipWithError(out.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["input_MiB"] = static_cast<double>(input.size()) / (1 << 20);
}

void BM_StrictJsonRead(benchmark::State& state) {
  const std::string& doc = json_document(state.range(0));
  for (auto _ : state) {
    auto value = qn_json::read(doc);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_JsonToXml(benchmark::State& state) {
  run(state, "json-to-xml", json_document(state.range(0)));
}
void BM_XmlToJson(benchmark::State& state) {
  run(state, "xml-to-json", converted("json-to-xml", state.range(0)));
}
void BM_JsonToYaml(benchmark::State& state) {
  run(state, "json-to-yaml", json_document(state.range(0)));
}
void BM_YamlToJson(benchmark::State& state) {
  run(state, "yaml-to-json", converted("json-to-yaml", state.range(0)));
}

// In quarters of a MiB: 7.5, 15 and 30 MiB.
#define QN_SIZES ->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond)->MinTime(2)
BENCHMARK(BM_StrictJsonRead) QN_SIZES;
BENCHMARK(BM_JsonToXml) QN_SIZES;
BENCHMARK(BM_XmlToJson) QN_SIZES;
BENCHMARK(BM_JsonToYaml) QN_SIZES;
BENCHMARK(BM_YamlToJson) QN_SIZES;

} // namespace

BENCHMARK_MAIN();
