// Formatting, minifying and diffing against RapidJSON reading with numbers as strings and
// writing back with its Writer / PrettyWriter.

#include "bench_data.hpp"
#include "qn_core/qn_core.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>

namespace {

// All four texts are statics declared before the switch, so the first call loads every one of them
// whatever is asked, and later calls only return references. Arguments 1 to 3 pick the benchmark
// files; 0 and any other value give the generated document.
const std::string& document(int which) {
  static const std::string generated = qn_bench::generated_document();
  static const std::string canada = qn_bench::bench_file("canada.json");
  static const std::string citm = qn_bench::bench_file("citm_catalog.json");
  static const std::string twitter = qn_bench::bench_file("twitter.json");
  switch (which) {
  case 1:
    return canada;
  case 2:
    return citm;
  case 3:
    return twitter;
  default:
    return generated;
  }
}

// Indexes the table directly, so only 0 to 3 are valid; the order follows document(), with 0
// naming the generated text.
const char* document_name(int which) {
  static const char* const names[] = {"generated-60MiB", "canada", "citm_catalog", "twitter"};
  return names[which];
}

// The generated document with a few hundred scattered changes: flags flipped, members
// renamed (one removed, one added each) and numbers changed.
const std::string& changed_document() {
  // Built once, on the first call, by a lambda run in place; the text it edits comes from
  // document(0).
  static const std::string changed = [] {
    // Edits at roughly even steps through the text, each the first match after its step.
    struct Edit {
      std::string_view from;
      std::string_view to;
    };
    // Tried in this order inside each window: the first flips a flag, the second renames a member,
    // and the third puts a 7 before a negative count's digits, so -12 becomes -712.
    const Edit edits[] = {{"\"active\":true", "\"active\":false"},
                          {"\"parent\":null", "\"Parent\":null"},
                          {"\"count\":-", "\"count\":-7"}};
    const std::string& text = document(0);
    std::string out;
    // The first and third edits each add one byte and the second none, so a window grows by at
    // most 2 bytes; a few hundred windows stay well inside the extra 4096.
    out.reserve(text.size() + 4096);
    // For a 60 MiB text, step = 62,914,560 / 300 = 209,715 bytes. Windows start at step, not zero,
    // and the loop stops once a whole window no longer fits, so the first stretch and the tail
    // after the last window are never edited.
    std::size_t step = text.size() / 300;
    std::size_t copied = 0;
    for (std::size_t at = step; at + step < text.size(); at += step) {
      for (const Edit& e : edits) {
        // Searching from copied as well as at keeps each match after the previous edit, so out is
        // built strictly left to right and no bytes are copied twice.
        std::size_t found = text.find(e.from, std::max(at, copied));
        // A match beyond this window is left for a later window, so each window takes at most one
        // of each edit.
        if (found == std::string::npos || found >= at + step) {
          continue;
        }
        // Copies the unchanged text up to the match, then the replacement, and skips the original
        // bytes.
        out.append(text, copied, found - copied);
        out.append(e.to);
        copied = found + e.from.size();
      }
    }
    // Everything after the last edit, unchanged.
    out.append(text, copied, std::string::npos);
    return out;
  }();
  return changed;
}

// Index 0 to 2, as produced by documents_and_indents.
qn_core::IndentStyle indent_of(int index) {
  static const qn_core::IndentStyle styles[] = {
      qn_core::IndentStyle::TwoSpaces, qn_core::IndentStyle::FourSpaces, qn_core::IndentStyle::Tab};
  return styles[index];
}

// range(0) picks the document and range(1) the indent. Any format error stops the whole benchmark
// with the error's text; throughput counts input bytes, not output.
void BM_FormatJson(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  auto indent = indent_of(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    auto out = qn_core::format_json(text, false, indent);
    if (!out) {
      state.SkipWithError(out.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.SetLabel(document_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_MinifyJson(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto out = qn_core::minify_json(text, false);
    if (!out) {
      state.SkipWithError(out.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(out->data());
  }
  state.SetLabel(document_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Same as BM_MinifyJson with the second argument set to true; it is registered for the generated
// document only.
void BM_MinifyJsonSorted(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto out = qn_core::minify_json(text, true);
    benchmark::DoNotOptimize(out->data());
  }
  state.SetLabel(document_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// RapidJSON: a DOM read with numbers kept as strings, then written back.
template <class WriterT> void rapidjson_dom_round(benchmark::State& state, bool pretty) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Declared inside the loop, so the DOM's allocation and destruction are timed along with the
    // parse.
    rapidjson::Document doc;
    // kParseNumbersAsStringsFlag keeps each number as its source text, so the writer prints the
    // digits as read rather than a converted double.
    doc.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
      state.SkipWithError("rapidjson parse error");
      return;
    }
    rapidjson::StringBuffer buffer;
    WriterT writer(buffer);
    // SetIndent exists only on PrettyWriter, so the call sits in an if constexpr to let the plain
    // Writer instantiation compile; two spaces match IndentStyle::TwoSpaces.
    if constexpr (std::is_same_v<WriterT, rapidjson::PrettyWriter<rapidjson::StringBuffer>>) {
      writer.SetIndent(' ', 2);
    }
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  (void)pretty;
  state.SetLabel(document_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJsonDomWriter(benchmark::State& state) {
  rapidjson_dom_round<rapidjson::Writer<rapidjson::StringBuffer>>(state, false);
}

void BM_RapidJsonDomPrettyWriter(benchmark::State& state) {
  rapidjson_dom_round<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state, true);
}

// RapidJSON streaming straight from its reader into its writer (no value kept).
template <class WriterT> void rapidjson_sax_round(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    WriterT writer(buffer);
    if constexpr (std::is_same_v<WriterT, rapidjson::PrettyWriter<rapidjson::StringBuffer>>) {
      writer.SetIndent(' ', 2);
    }
    // The Reader calls the writer's handler methods as it reads, so output is produced without
    // building any DOM.
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    // Parse's result converts to false on a syntax error.
    if (!reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, writer)) {
      state.SkipWithError("rapidjson parse error");
      return;
    }
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetLabel(document_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJsonSaxWriter(benchmark::State& state) {
  rapidjson_sax_round<rapidjson::Writer<rapidjson::StringBuffer>>(state);
}

void BM_RapidJsonSaxPrettyWriter(benchmark::State& state) {
  rapidjson_sax_round<rapidjson::PrettyWriter<rapidjson::StringBuffer>>(state);
}

// Compares the generated document with its edited copy; the entries counter keeps the size of the
// last iteration's diff, and throughput counts both texts.
void BM_DiffJson(benchmark::State& state) {
  const std::string& left = document(0);
  const std::string& right = changed_document();
  std::size_t entries = 0;
  for (auto _ : state) {
    auto diff = qn_core::diff_json(left, right);
    if (!diff) {
      state.SkipWithError(diff.error().display().c_str());
      return;
    }
    entries = diff->size();
    benchmark::DoNotOptimize(diff->data());
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (left.size() + right.size())));
}

// The baseline of the diff: parsing both documents.
void BM_ParseBoth(benchmark::State& state) {
  // Same inputs and byte count as BM_DiffJson, so the gap between the two times is the cost of the
  // comparison itself.
  const std::string& left = document(0);
  const std::string& right = changed_document();
  for (auto _ : state) {
    auto a = qn_core::parse::parse_json(left, false, false);
    auto b = qn_core::parse::parse_json(right, false, false);
    benchmark::DoNotOptimize(a.has_value() && b.has_value());
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (left.size() + right.size())));
}

// The parts of the round trip: the strict parse (with the value's destruction) and the writers
// alone on an already parsed value.
void BM_ParseJson(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto value = qn_core::parse::parse_json(text, false, false);
    benchmark::DoNotOptimize(value.has_value());
  }
  state.SetLabel(document_name(static_cast<int>(state.range(0))));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WriteOnly(benchmark::State& state) {
  const std::string& text = document(static_cast<int>(state.range(0)));
  // Parsed once, outside the loop, so only the writer is timed; value() throws if the parse fails.
  auto value = qn_core::parse::parse_json(text, false, false).value();
  // Argument 0 gives an empty unit, which writes compact output; 1 gives a two-space unit for
  // pretty output.
  std::string_view unit = state.range(1) == 0 ? "" : "  ";
  for (auto _ : state) {
    std::string out;
    auto written = qn_json::write(value, out, qn_json::WriteOptions{unit});
    benchmark::DoNotOptimize(written.has_value());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(document_name(static_cast<int>(state.range(0)))) +
                 (unit.empty() ? " compact" : " pretty"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void documents(benchmark::internal::Benchmark* b) {
  for (int d = 0; d < 4; ++d) {
    b->Arg(d);
  }
}

// Registers all 12 pairs: 4 documents by 3 indent styles.
void documents_and_indents(benchmark::internal::Benchmark* b) {
  for (int d = 0; d < 4; ++d) {
    for (int i = 0; i < 3; ++i) {
      b->Args({d, i});
    }
  }
}

} // namespace

BENCHMARK(BM_FormatJson)->Apply(documents_and_indents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinifyJson)->Apply(documents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinifyJsonSorted)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDomWriter)->Apply(documents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDomPrettyWriter)->Apply(documents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonSaxWriter)->Apply(documents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonSaxPrettyWriter)->Apply(documents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJson)->Apply(documents)->Unit(benchmark::kMillisecond);
// Writer-only runs cover the generated document alone, compact (0) and pretty (1).
BENCHMARK(BM_WriteOnly)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBoth)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
