// Narrowing the state folders at start with a blob folder of 2,000 files (four tools at the
// default keep count of 500) and of 20,000: every start, when all is narrow already, and once,
// when every blob file is still 0644.
#include "qn_platform/folders.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qn_platform::StateFolder;

// Builds a scratch tree in a new temporary folder with the folder list that narrow_state_folders
// takes and `files` blob files, and removes all of it on destruction.
class BlobTree {
public:
  explicit BlobTree(int files) {
    std::string pattern = (fs::temp_directory_path() / "qn-modes-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, which gives a folder unique to this
    // run.
    root_ = ::mkdtemp(pattern.data());
    const fs::path product = fs::path("korvex") / "Quillnest";
    fs::create_directories(root_ / product / "data/state");
    fs::create_directories(root_ / product / "config");
    fs::create_directories(root_ / product / "cache/history");
    // Each entry pairs the root with a path under it and a flag. The flag is true for data,
    // data/state, config and cache/history, and false for the two upper folders and cache.
    folders_ = {{root_, "korvex", false},
                {root_, product, false},
                {root_, product / "data", true},
                {root_, product / "data/state", true},
                {root_, product / "config", true},
                {root_, product / "cache", false},
                {root_, product / "cache/history", true}};
    const fs::path blobs = root_ / product / "cache/history";
    for (int i = 0; i < files; ++i) {
      const fs::path file = blobs / ("parse-1000-" + std::to_string(i) + ".txt");
      // Files are created with 0600, so a new tree starts with narrow blob files, each holding
      // "[]".
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::write(fd, "[]", 2) != 2) {
        // A partly built tree would time the wrong number of files, so setup stops the process
        // instead.
        std::abort();
      }
      ::close(fd);
      blob_files_.push_back(file);
    }
  }
  // Copying is deleted because the destructor removes root_, and two copies would remove the same
  // tree.
  BlobTree(const BlobTree&) = delete;
  BlobTree& operator=(const BlobTree&) = delete;
  ~BlobTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const std::vector<StateFolder>& folders() const { return folders_; }
  // Sets every blob file back to 0644 so the next narrowing has a change to make on each one.
  // Failures from chmod are ignored.
  void widen_blobs() const {
    for (const fs::path& file : blob_files_) {
      ::chmod(file.c_str(), 0644);
    }
  }

private:
  fs::path root_;
  std::vector<StateFolder> folders_;
  std::vector<fs::path> blob_files_;
};

void BM_NarrowAlreadyPrivate(benchmark::State& state) {
  const BlobTree tree(static_cast<int>(state.range(0)));
  // This untimed first call narrows anything still wide, so every timed call sees a tree that is
  // already narrow.
  qn_platform::narrow_state_folders(tree.folders(), ::geteuid());
  for (auto _ : state) {
    qn_platform::narrow_state_folders(tree.folders(), ::geteuid());
  }
  state.counters["files"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_NarrowAlreadyPrivate)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_NarrowWideBlobs(benchmark::State& state) {
  const BlobTree tree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Widening is paused out of the timing, so each iteration measures only the narrowing of every
    // blob file.
    state.PauseTiming();
    tree.widen_blobs();
    state.ResumeTiming();
    qn_platform::narrow_state_folders(tree.folders(), ::geteuid());
  }
  state.counters["files"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_NarrowWideBlobs)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
