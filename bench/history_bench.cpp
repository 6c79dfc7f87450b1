// The history store: 10,000 inserts; listing 500 of 10,000 records with and without a search
// text; inserting a 1 MiB text; inserting 600 texts of 1 MiB with a keep count of 500.
#include "bench_data.hpp"
#include "qn_platform/history.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qn_platform::HistoryStore;

// Creates a uniquely named folder under the system temporary directory, with mkdtemp filling in
// the XXXXXX in place, and removes it with its contents on destruction; removal errors are ignored
// through the error_code overload. Copying is deleted so only one object removes the folder.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qn-history-bench-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

// The database goes under data/ and the cache under cache/ inside the folder; a store that fails
// to open aborts the program.
HistoryStore open_store(const TempFolder& folder) {
  auto store =
      HistoryStore::open(folder.path() / "data/history.db", folder.path() / "cache/history");
  if (!store) {
    std::abort();
  }
  return std::move(*store);
}

const char* const kTools[] = {"parse", "minify", "json5", "convert"};

// Small JSON documents of a few hundred bytes, different for every record.
std::vector<std::string> small_texts(std::size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The second argument, i + 1, differs for each record.
    out.push_back(qn_bench::generated_document(300, i + 1));
  }
  return out;
}

void insert_all(HistoryStore& store, const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Titles are numbered per record, tools cycle through kTools, and the keep count of 100,000 is
    // above the 10,000 records inserted, so nothing is pruned.
    auto id = store.insert(kTools[i % 4], "记录 " + std::to_string(i), texts[i], 100'000);
    if (!id) {
      std::abort();
    }
  }
}

void BM_Insert10000(benchmark::State& state) {
  auto texts = small_texts(10'000);
  for (auto _ : state) {
    state.PauseTiming();
    // optional lets the store and folder be built and destroyed while timing is paused, so only
    // the inserts are measured.
    std::optional<TempFolder> folder(std::in_place);
    std::optional<HistoryStore> store(open_store(*folder));
    state.ResumeTiming();
    insert_all(*store, texts);
    state.PauseTiming();
    // The store is closed before its folder is removed.
    store.reset();
    folder.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_Insert10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One store of 10,000 records shared by the list benchmarks.
struct ListedStore {
  // Declared before store, so the folder exists when the store opens in it and is removed only
  // after the store closes.
  TempFolder folder;
  HistoryStore store = open_store(folder);
  ListedStore() { insert_all(store, small_texts(10'000)); }
};

// Function-local static: the first list benchmark builds it before its timed loop, and both list
// benchmarks share it.
ListedStore& listed() {
  static ListedStore s;
  return s;
}

void BM_List500(benchmark::State& state) {
  HistoryStore& store = listed().store;
  for (auto _ : state) {
    // No search text; anything but exactly 500 rows aborts.
    auto rows = store.list(std::nullopt, 500);
    if (!rows || rows->size() != 500) {
      std::abort();
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_List500)->Unit(benchmark::kMillisecond);

void BM_List500Search(benchmark::State& state) {
  HistoryStore& store = listed().store;
  for (auto _ : state) {
    // Matches a part of the records: the whole table is scanned.
    auto rows = store.list("hotel india", 500);
    if (!rows) {
      std::abort();
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_List500Search)->Unit(benchmark::kMillisecond);

void BM_Insert1MiB(benchmark::State& state) {
  TempFolder folder;
  HistoryStore store = open_store(folder);
  const std::string text = qn_bench::generated_document(1 << 20, 7);
  for (auto _ : state) {
    // Every iteration adds to the same store, so after 500 inserts the keep count of 500 is
    // reached.
    auto id = store.insert("parse", "1 MiB", text, 500);
    if (!id) {
      std::abort();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_Insert1MiB)->Unit(benchmark::kMillisecond);

void BM_InsertAndPrune600x1MiB(benchmark::State& state) {
  const std::string text = qn_bench::generated_document(1 << 20, 9);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<TempFolder> folder(std::in_place);
    std::optional<HistoryStore> store(open_store(*folder));
    state.ResumeTiming();
    // 600 inserts against a keep count of 500, so the last 100 go past the limit.
    for (int i = 0; i < 600; ++i) {
      if (!store->insert("parse", "1 MiB", text, 500)) {
        std::abort();
      }
    }
    state.PauseTiming();
    store.reset();
    folder.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertAndPrune600x1MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
