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

// Hostile shapes at the 32 MiB input limit: one element holding as many attributes as fit (each
// checked against the others), and one YAML alias used as often as fits.
std::string many_attributes() {
  const std::size_t limit = qn_convert::CONVERT_MAX_INPUT_BYTES;
  std::string doc = "<r";
  for (std::size_t i = 0; doc.size() + 24 < limit; ++i) {
    doc += " a" + std::to_string(i) + "=\"v\"";
  }
  doc += "/>";
  return doc;
}

std::string many_aliases() {
  const std::size_t limit = qn_convert::CONVERT_MAX_INPUT_BYTES;
  std::string doc = "- &a value\n";
  while (doc.size() + 5 <= limit) {
    doc += "- *a\n";
  }
  return doc;
}

// Each level names the one before twice: expansion doubles per level until the bound on the
// JSON text it writes stops it.
std::string alias_doubling(int levels) {
  std::string doc = "l0: &l0 [x, x]\n";
  for (int i = 1; i <= levels; ++i) {
    const std::string name = std::to_string(i);
    const std::string before = std::to_string(i - 1);
    doc += "l" + name + ": &l" + name + " [*l" + before + ", *l" + before + "]\n";
  }
  return doc;
}

// A sequence of 1,000 numbers named once and copied 10,000 times: about 30 MB of counted text,
// 60 MB of JSON written.
std::string large_anchor_copies() {
  std::string doc = "base: &b [1";
  for (int i = 1; i < 1000; ++i) {
    doc += ", 1";
  }
  doc += "]\ncopies:\n";
  for (int i = 0; i < 10'000; ++i) {
    doc += "  - *b\n";
  }
  return doc;
}

void BM_YamlAliasDoublingRefused(benchmark::State& state) {
  static const std::string doc = alias_doubling(64);
  for (auto _ : state) {
    auto out = qn_convert::convert("yaml-to-json", doc, {});
    if (out) {
      state.SkipWithError("expected the alias bound");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}
void BM_YamlLargeAnchorCopies(benchmark::State& state) {
  static const std::string doc = large_anchor_copies();
  run(state, "yaml-to-json", doc);
}

void BM_XmlAttributesAtInputLimit(benchmark::State& state) {
  static const std::string doc = many_attributes();
  run(state, "xml-to-json", doc);
}
void BM_YamlAliasesAtInputLimit(benchmark::State& state) {
  static const std::string doc = many_aliases();
  run(state, "yaml-to-json", doc);
}
// The same text after a comment line, which only the full reader (libfyaml's parser and our
// composer) reads: what the quick reader of plain block YAML saves.
void BM_YamlAliasesAtInputLimitFullReader(benchmark::State& state) {
  static const std::string doc = [] {
    const std::string plain = many_aliases();
    return "# full\n" + plain.substr(0, plain.size() - 10); // two uses fewer: within the limit
  }();
  run(state, "yaml-to-json", doc);
}

// In quarters of a MiB: 7.5, 15 and 30 MiB.
#define QN_SIZES ->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond)->MinTime(2)
BENCHMARK(BM_StrictJsonRead) QN_SIZES;
BENCHMARK(BM_JsonToXml) QN_SIZES;
BENCHMARK(BM_XmlToJson) QN_SIZES;
BENCHMARK(BM_JsonToYaml) QN_SIZES;
BENCHMARK(BM_YamlToJson) QN_SIZES;
BENCHMARK(BM_XmlAttributesAtInputLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YamlAliasesAtInputLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YamlAliasesAtInputLimitFullReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YamlAliasDoublingRefused)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YamlLargeAnchorCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
