// The code generators (TypeScript, JSON Schema, Go, Java) on an array of heterogeneous records,
// beside the strict JSON reader on the same text: each generator should stay within three
// times the reader's time, and grow linearly with the input.

#include "qn_convert/go.hpp"
#include "qn_convert/java.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/json_schema.hpp"
#include "qn_convert/typescript.hpp"
#include "qn_json/reader.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <string>

namespace {

// Records of four kinds with optional members, members whose kind varies (ids as numbers or
// strings, values or null), nested objects and arrays, and a share of rarely repeated keys.
std::string heterogeneous_records(std::size_t target_bytes, std::uint64_t seed = 7) {
  // A fixed seed makes the text the same on every run, so timings of different runs compare like
  // for like.
  std::mt19937_64 rng(seed);
  // pick(n) returns a value from 0 to n - 1; every random choice below goes through it.
  auto pick = [&rng](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const words[] = {"alpha",   "bravo", "charlie", "delta", "echo",
                                      "foxtrot", "golf",  "hotel",   "india", "juliet"};
  auto word = [&] { return std::string("\"") + words[pick(10)] + "\""; };
  // The fraction is not zero-padded: picks of 42 and 7 give "42.7", and picks of 42 and 70 give
  // "42.70".
  auto number = [&] { return std::to_string(pick(100000)) + "." + std::to_string(pick(100)); };
  std::string out = "[";
  std::uint64_t n = 0;
  // Whole records are appended until the target is reached, so the text overshoots by up to one
  // record plus the closing bracket.
  while (out.size() < target_bytes) {
    if (n > 0) {
      out += ',';
    }
    out += "{\"id\":";
    // One id in four is a string such as "u-12", the rest are bare numbers, so the id member
    // varies in kind across records.
    out += pick(4) == 0 ? "\"u-" + std::to_string(n) + "\"" : std::to_string(n);
    // Each record is one of four kinds with equal odds, and each kind has its own set of members.
    switch (pick(4)) {
    case 0:
      out += ",\"type\":\"user\",\"name\":" + word() +
             ",\"email\":" + (pick(3) ? word() : std::string("null")) +
             ",\"age\":" + std::to_string(pick(90));
      // About half of the user records carry the nested address object, which makes it an optional
      // member.
      if (pick(2)) {
        out += ",\"address\":{\"city\":" + word() + ",\"zip\":\"" + std::to_string(pick(99999)) +
               "\",\"geo\":{\"lat\":" + number() + ",\"lng\":" + number() + "}}";
      }
      break;
    case 1:
      out += ",\"type\":\"order\",\"total\":" + number() +
             ",\"paid\":" + (pick(2) ? "true" : "false") + ",\"lines\":[";
      for (int i = 0, k = 1 + static_cast<int>(pick(4)); i < k; ++i) {
        out += i ? "," : "";
        // A nonzero pick(3) appends nothing, so only about one line in three carries a discount.
        out += "{\"sku\":" + word() + ",\"qty\":" + std::to_string(1 + pick(9)) +
               (pick(3) ? "" : ",\"discount\":" + number()) + "}";
      }
      out += "]";
      break;
    case 2:
      out += ",\"type\":\"event\",\"at\":" + std::to_string(1700000000 + pick(100000000)) +
             ",\"tags\":[";
      // k runs from 0 to 4, so some tag arrays are empty.
      for (int i = 0, k = static_cast<int>(pick(5)); i < k; ++i) {
        out += i ? "," : "";
        // About one tag in five is a number instead of a string, so tag arrays mix element kinds.
        out += pick(5) ? word() : std::to_string(pick(100));
      }
      // One payload in four is null, so the member is sometimes an object and sometimes null.
      out += "],\"payload\":" +
             (pick(4) ? "{\"level\":" + std::to_string(pick(5)) + "}" : std::string("null"));
      break;
    default:
      out += ",\"type\":\"device\",\"attributes\":{";
      for (int i = 0, k = 1 + static_cast<int>(pick(3)); i < k; ++i) {
        out += i ? "," : "";
        // Keys are drawn from 20,000 attr names, so most of them rarely repeat across records.
        out += "\"attr_" + std::to_string(pick(20000)) + "\":" + (pick(2) ? word() : number());
      }
      // The inner arrays of the matrix have different lengths: two numbers, then one.
      out += "},\"matrix\":[[" + number() + "," + number() + "],[" + number() + "]]";
      break;
    }
    out += '}';
    ++n;
  }
  out += ']';
  return out;
}

// Both texts are built once on first use and kept for the whole process. 7 << 19 is 3.5 MiB, and
// any argument other than 30, including the registered 3, selects this smaller text.
const std::string& sample(std::size_t mib) {
  static const std::string small = heterogeneous_records(std::size_t{7} << 19); // 3.5 MiB
  static const std::string large = heterogeneous_records(std::size_t{30} << 20);
  return mib == 30 ? large : small;
}

// 100,000 records, each with a key of its own.
const std::string& distinct_keys() {
  // Built once and kept; every record also shares the "shared" member.
  static const std::string text = [] {
    std::string out = "[";
    for (int i = 0; i < 100000; ++i) {
      out += i ? "," : "";
      out += "{\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",\"shared\":true}";
    }
    return out + "]";
  }();
  return text;
}

// The reader's time is the baseline for the generators' time on the same text.
void run_reader(benchmark::State& state) {
  const std::string& text = sample(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto value = qn_json::read(text);
    benchmark::DoNotOptimize(value);
  }
  // Reporting bytes lets the reader's throughput be set beside the generators' throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(run_reader)->Name("StrictReader")->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

void run_parse_input(benchmark::State& state) {
  const std::string& text = sample(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto value = qn_convert::json::parse_input(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(run_parse_input)
    ->Name("EngineParseInput")
    ->Arg(3)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);

// Generator is called with the text and default options, and its result must test as a boolean for
// success.
template <auto Generator> void run_generator(benchmark::State& state) {
  const std::string& text = sample(static_cast<std::size_t>(state.range(0)));
  qn_convert::ConvertOptions options;
  for (auto _ : state) {
    auto out = Generator(text, options);
    // On the first failure the run stops with an error, instead of timing failing calls.
    if (!out) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(run_generator<qn_convert::json_to_typescript>)
    ->Name("TypeScript")
    ->Arg(3)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(run_generator<qn_convert::json_to_json_schema>)
    ->Name("JsonSchema")
    ->Arg(3)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(run_generator<qn_convert::json_to_go>)
    ->Name("Go")
    ->Arg(3)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(run_generator<qn_convert::json_to_java>)
    ->Name("Java")
    ->Arg(3)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond);

// Unlike run_generator, this loop does not check for a failed result.
template <auto Generator> void run_distinct_keys(benchmark::State& state) {
  const std::string& text = distinct_keys();
  qn_convert::ConvertOptions options;
  for (auto _ : state) {
    auto out = Generator(text, options);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(run_distinct_keys<qn_convert::json_to_typescript>)
    ->Name("TypeScriptDistinctKeys")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(run_distinct_keys<qn_convert::json_to_java>)
    ->Name("JavaDistinctKeys")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
