// The JSON core beside RapidJSON in one process: parse (text to value and back to nothing),
// minify and pretty-print with two spaces on the four benchmark documents. RapidJSON reads
// numbers as strings into its DOM and writes with Writer / PrettyWriter. Each benchmark runs
// five times by default, the runs of all benchmarks interleaved at random; at the end the best
// times give the table of ratios (RapidJSON's time divided by ours: above 1 we are faster) and
// our peak memory per input byte, then a second table from rounds that run both sides back to
// back.

#include "bench_data.hpp"
#include "peak_memory.hpp"
#include "qn_core/qn_core.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

enum class Op { Parse, Minify, Pretty };
const char* const kOpNames[] = {"parse", "minify", "pretty"};
const char* const kDocNames[] = {"generated", "twitter", "citm_catalog", "canada"};

const std::string& document(int which) {
  static const std::string generated = qn_bench::generated_document();
  static const std::string twitter = qn_bench::bench_file("twitter.json");
  static const std::string citm = qn_bench::bench_file("citm_catalog.json");
  static const std::string canada = qn_bench::bench_file("canada.json");
  const std::string* docs[] = {&generated, &twitter, &citm, &canada};
  return *docs[which];
}

// Runs one operation of ours; false on failure.
bool run_ours(Op op, const std::string& text) {
  switch (op) {
  case Op::Parse: {
    auto v = qn_core::parse::parse_json(text, false, false);
    benchmark::DoNotOptimize(v);
    return v.has_value();
  }
  case Op::Minify: {
    auto out = qn_core::minify_json(text, false);
    benchmark::DoNotOptimize(out);
    return out.has_value();
  }
  case Op::Pretty: {
    auto out = qn_core::format_json(text, false, qn_core::IndentStyle::TwoSpaces);
    benchmark::DoNotOptimize(out);
    return out.has_value();
  }
  }
  return false;
}

template <class WriterT> void rapidjson_write(const rapidjson::Document& doc, bool pretty) {
  rapidjson::StringBuffer buffer;
  WriterT writer(buffer);
  if constexpr (std::is_same_v<WriterT, rapidjson::PrettyWriter<rapidjson::StringBuffer>>) {
    writer.SetIndent(' ', 2);
  }
  (void)pretty;
  doc.Accept(writer);
  benchmark::DoNotOptimize(buffer.GetString());
}

bool run_rapidjson(Op op, const std::string& text) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.data(), text.size());
  if (doc.HasParseError()) {
    return false;
  }
  if (op == Op::Minify) {
    rapidjson_write<rapidjson::Writer<rapidjson::StringBuffer>>(doc, false);
  } else if (op == Op::Pretty) {
    rapidjson_write<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(doc, true);
  }
  benchmark::DoNotOptimize(doc);
  return true;
}

// Peak memory of one run of ours, over the input size; measured once per cell in a child
// process, before any benchmark has left freed memory behind for the run to reuse.
double peak_per_input(Op op, int doc) {
  static std::map<std::pair<int, int>, double> peaks;
  auto key = std::make_pair(static_cast<int>(op), doc);
  if (!peaks.contains(key)) {
    const std::string& text = document(doc);
    peaks[key] = qn_bench::peak_memory_of([&] { (void)run_ours(op, text); }) /
                 static_cast<double>(text.size());
  }
  return peaks[key];
}

// Output size over input size, for the memory bound of minify and pretty.
double output_per_input(Op op, int doc) {
  const std::string& text = document(doc);
  auto out = op == Op::Minify ? qn_core::minify_json(text, false)
                              : qn_core::format_json(text, false, qn_core::IndentStyle::TwoSpaces);
  return out ? static_cast<double>(out->size()) / static_cast<double>(text.size()) : 0;
}

void BM_Ours(benchmark::State& state, Op op, int doc) {
  const std::string& text = document(doc);
  double peak = peak_per_input(op, doc);
  for (auto _ : state) {
    if (!run_ours(op, text)) {
      state.SkipWithError("failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_x_input"] = peak;
}

void BM_RapidJson(benchmark::State& state, Op op, int doc) {
  const std::string& text = document(doc);
  for (auto _ : state) {
    if (!run_rapidjson(op, text)) {
      state.SkipWithError("failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Keeps the best real time of every benchmark while the console shows the runs.
class BestTimes : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) {
        continue;
      }
      double t = run.GetAdjustedRealTime();
      auto [it, fresh] = best.emplace(run.run_name.str(), t);
      if (!fresh && t < it->second) {
        it->second = t;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> best;
};

// RapidJSON's best time over ours when both sides run back to back in each round, the first
// side alternating: on a shared machine load comes in bursts that can last through all runs of
// one side in the table above, while both runs of a round see nearly the same load.
double paired_ratio(Op op, int doc) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = document(doc);
  auto time_of = [&](bool ours) {
    auto start = Clock::now();
    bool ok = ours ? run_ours(op, text) : run_rapidjson(op, text);
    std::chrono::duration<double> took = Clock::now() - start;
    return ok ? took.count() : 0.0;
  };
  double best_ours = 1e300;
  double best_theirs = 1e300;
  const auto until = Clock::now() + std::chrono::seconds(3);
  for (int round = 0; round < 500 && (round < 9 || Clock::now() < until); ++round) {
    bool ours_first = round % 2 == 0;
    double first = time_of(ours_first);
    double second = time_of(!ours_first);
    best_ours = std::min(best_ours, ours_first ? first : second);
    best_theirs = std::min(best_theirs, ours_first ? second : first);
  }
  return best_ours > 0 ? best_theirs / best_ours : 0;
}

std::string name_of(const char* side, Op op, int doc) {
  return std::string(side) + "/" + kOpNames[static_cast<int>(op)] + "/" + kDocNames[doc];
}

} // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool has_repetitions = false;
  for (char* a : args) {
    has_repetitions |= std::string_view(a).starts_with("--benchmark_repetitions");
  }
  std::string repetitions = "--benchmark_repetitions=5";
  // Runs of both sides interleaved at random, so that a burst of load on a shared machine
  // does not land on one side only.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!has_repetitions) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  int n = static_cast<int>(args.size());
  for (int doc = 0; doc < 4; ++doc) {
    for (Op op : {Op::Parse, Op::Minify, Op::Pretty}) {
      benchmark::RegisterBenchmark(name_of("Ours", op, doc).c_str(), BM_Ours, op, doc)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(name_of("RapidJson", op, doc).c_str(), BM_RapidJson, op, doc)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&n, args.data());
  for (int doc = 0; doc < 4; ++doc) {
    for (Op op : {Op::Parse, Op::Minify, Op::Pretty}) {
      (void)peak_per_input(op, doc);
    }
  }
  BestTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRapidJSON time / our time (best runs; above 1: we are faster), and our peak\n"
              "memory per input byte\n");
  std::printf("%-14s %8s %8s %8s   %8s %8s %8s\n", "document", "parse", "minify", "pretty",
              "peak", "peak", "peak");
  for (int doc = 0; doc < 4; ++doc) {
    std::printf("%-14s", kDocNames[doc]);
    for (Op op : {Op::Parse, Op::Minify, Op::Pretty}) {
      auto ours = reporter.best.find(name_of("Ours", op, doc));
      auto theirs = reporter.best.find(name_of("RapidJson", op, doc));
      if (ours == reporter.best.end() || theirs == reporter.best.end()) {
        std::printf(" %8s", "-");
      } else {
        std::printf(" %8.2f", theirs->second / ours->second);
      }
    }
    std::printf("  ");
    for (Op op : {Op::Parse, Op::Minify, Op::Pretty}) {
      if (reporter.best.contains(name_of("Ours", op, doc))) {
        std::printf(" %8.2f", peak_per_input(op, doc));
      } else {
        std::printf(" %8s", "-");
      }
    }
    std::printf("\n");
  }
  std::printf("\nRapidJSON time / our time, both sides back to back in each round (best of at\n"
              "least 9 rounds)\n");
  std::printf("%-14s %8s %8s %8s\n", "document", "parse", "minify", "pretty");
  for (int doc = 0; doc < 4; ++doc) {
    std::printf("%-14s", kDocNames[doc]);
    for (Op op : {Op::Parse, Op::Minify, Op::Pretty}) {
      if (reporter.best.contains(name_of("Ours", op, doc)) &&
          reporter.best.contains(name_of("RapidJson", op, doc))) {
        std::printf(" %8.2f", paired_ratio(op, doc));
      } else {
        std::printf(" %8s", "-");
      }
    }
    std::printf("\n");
  }
  std::printf("\nMinify and pretty: peak memory against input + output + 64 MiB (MiB)\n");
  for (int doc = 0; doc < 4; ++doc) {
    double in = static_cast<double>(document(doc).size()) / (1 << 20);
    for (Op op : {Op::Minify, Op::Pretty}) {
      std::printf("%-14s %-7s peak %8.1f  bound %8.1f\n", kDocNames[doc],
                  kOpNames[static_cast<int>(op)], peak_per_input(op, doc) * in,
                  in + output_per_input(op, doc) * in + 64);
    }
  }
  benchmark::Shutdown();
  return 0;
}
