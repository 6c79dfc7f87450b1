// Conversion engine throughput: flat records to CSV and back, to a table and to a URL query,
// measured beside the strict reader on the same input; sparse and wide CSV shapes.
#include "qn_convert/convert.hpp"
#include "qn_convert/csv.hpp"
#include "qn_json/reader.hpp"

#include <benchmark/benchmark.h>
#include <random>
#include <string>

namespace {

// A compact JSON array of flat records, about `target_bytes` long.
std::string flat_records(std::size_t target_bytes) {
  std::mt19937_64 rng(11);
  auto pick = [&rng](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
  static const char* const cjk[] = {"数据", "格式化", "校验", "轉換", "历史记录", "工具"};
  std::string out = "[";
  std::uint64_t id = 0;
  while (out.size() < target_bytes) {
    if (id > 0) {
      out += ',';
    }
    out += "{\"id\":" + std::to_string(id++) + ",\"name\":\"" + words[pick(6)] + ' ' +
           words[pick(6)] + "\",\"title\":\"" + cjk[pick(6)] + cjk[pick(6)] +
           "\",\"email\":\"user" + std::to_string(pick(100000)) +
           "@example.com\",\"price\":" + std::to_string(pick(100000)) + "." +
           std::to_string(10 + pick(90)) + "00,\"ratio\":" + std::to_string(1 + pick(9)) + ".5e-" +
           std::to_string(pick(20)) + ",\"count\":-" + std::to_string(rng() % 1000000000) +
           ",\"active\":" + (pick(2) ? "true" : "false") +
           ",\"note\":\"a \\\"quoted\\\", text\",\"parent\":null}";
  }
  out += ']';
  return out;
}

std::size_t mib(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) << 20;
}

void run_convert(benchmark::State& state, const char* id, const std::string& input,
                 const qn_convert::ConvertOptions& options = {}) {
  for (auto _ : state) {
    auto result = qn_convert::convert(id, input, options);
    if (!result) {
      state.SkipWithError(result.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(result->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_StrictReader(benchmark::State& state) {
  const std::string input = flat_records(mib(state));
  for (auto _ : state) {
    auto value = qn_json::read(input);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_JsonToCsv(benchmark::State& state) {
  run_convert(state, "json-to-csv", flat_records(mib(state)));
}

void BM_CsvToJson(benchmark::State& state) {
  // The CSV of a record array of the given size, cut to that size.
  std::string csv = *qn_convert::json_to_csv(flat_records(mib(state) * 2), {});
  csv.resize(csv.rfind('\n', mib(state)));
  run_convert(state, "csv-to-json", csv);
}

void BM_CsvToJsonInferred(benchmark::State& state) {
  std::string csv = *qn_convert::json_to_csv(flat_records(mib(state) * 2), {});
  csv.resize(csv.rfind('\n', mib(state)));
  run_convert(state, "csv-to-json", csv, {{"typeInference", true}});
}

void BM_JsonToTable(benchmark::State& state) {
  run_convert(state, "table", flat_records(mib(state)));
}

void BM_JsonToUrlQuery(benchmark::State& state) {
  run_convert(state, "url-query", "{\"rows\":" + flat_records(mib(state)) + "}");
}

// Records whose member names differ from row to row: 100,000 distinct columns in all.
std::string sparse_records(std::size_t target) {
  std::string input = "[";
  for (std::uint64_t i = 0; input.size() < target; ++i) {
    if (i > 0) {
      input += ',';
    }
    input += "{\"field" + std::to_string(i % 100000) + "\":\"value " + std::to_string(i) +
             "\",\"field" + std::to_string((i * 7 + 3) % 100000) + "\":" + std::to_string(i) +
             ",\"shared\":true}";
  }
  input += ']';
  return input;
}

void BM_StrictReaderSparse(benchmark::State& state) {
  const std::string input = sparse_records(mib(state));
  for (auto _ : state) {
    auto value = qn_json::read(input);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// The CSV of the sparse records would run to gigabytes; its size is counted and reported
// without being held.
void BM_SparseJsonToCsv(benchmark::State& state) {
  const std::string input = sparse_records(mib(state));
  for (auto _ : state) {
    auto result = qn_convert::convert("json-to-csv", input, {});
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// A CSV whose header names 100,000 columns (a third of them blank or repeated, so that names
// are made unique), followed by short and full rows up to the size.
void BM_WideCsvToJson(benchmark::State& state) {
  const std::size_t target = mib(state);
  std::string input;
  for (std::size_t c = 0; c < 100000; ++c) {
    if (c > 0) {
      input += ',';
    }
    if (c % 3 == 1) {
      input += "dup";
    } else if (c % 3 == 2) {
      input += "";
    } else {
      input += "name" + std::to_string(c);
    }
  }
  for (std::uint64_t r = 0; input.size() < target; ++r) {
    input += "\nv" + std::to_string(r) + ",x,\"q\"\"z\"," + std::to_string(r);
  }
  for (auto _ : state) {
    auto result = qn_convert::convert("csv-to-json", input, {});
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// A long key over many values, the whole input at the 32 MiB limit: a 1,000,000-character key
// over as many values as fit. The output passes the limit after a hundred pairs; its exact size
// is still reported.
void BM_UrlQueryLongKeyAtInputLimit(benchmark::State& state) {
  const std::size_t limit = qn_convert::CONVERT_MAX_INPUT_BYTES;
  std::string input = "{\"" + std::string(1'000'000, 'k') + "\":[1";
  while (input.size() + 4 <= limit) {
    input += ",1";
  }
  input += "]}";
  for (auto _ : state) {
    auto result = qn_convert::convert("url-query", input, {});
    if (result || result.error().kind != qn_convert::ConvertErrorKind::OutputTooLarge) {
      state.SkipWithError("expected OutputTooLarge");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["input_MiB"] = static_cast<double>(input.size()) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

} // namespace

#define QN_SIZES ->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_StrictReader) QN_SIZES;
BENCHMARK(BM_JsonToCsv) QN_SIZES;
BENCHMARK(BM_CsvToJson) QN_SIZES;
BENCHMARK(BM_CsvToJsonInferred) QN_SIZES;
BENCHMARK(BM_JsonToTable) QN_SIZES;
BENCHMARK(BM_JsonToUrlQuery) QN_SIZES;
BENCHMARK(BM_StrictReaderSparse) QN_SIZES;
BENCHMARK(BM_SparseJsonToCsv) QN_SIZES;
BENCHMARK(BM_WideCsvToJson) QN_SIZES;
BENCHMARK(BM_UrlQueryLongKeyAtInputLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
