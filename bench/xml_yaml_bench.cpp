// XML and YAML conversion of the generated document (7.5, 15 and 30 MiB, to show the growth),
// each direction beside the strict JSON reader on the same JSON text.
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

const std::string& converted(const char* id, std::int64_t mib_quarter) {
  static std::map<std::pair<std::string, std::int64_t>, std::string> cache;
  auto& out = cache[{id, mib_quarter}];
  if (out.empty()) {
    out = *qn_convert::convert(id, json_document(mib_quarter), {});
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
