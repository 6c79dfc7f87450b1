#pragma once
// The worker threads of this process, found by their names in /proc.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace worker_threads {

inline std::vector<std::string> names() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("qn-worker-")) {
      out.push_back(name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The worker names once `count` workers run (or whatever runs after ten seconds).
inline std::vector<std::string> wait_for_names(std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto current = names();
  while (current.size() != count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    current = names();
  }
  return current;
}

// True once no worker thread is left (within ten seconds).
inline bool wait_until_gone() {
  return wait_for_names(0).empty();
}

} // namespace worker_threads
