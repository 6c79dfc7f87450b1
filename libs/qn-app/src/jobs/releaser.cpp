#include "jobs/releaser.hpp"

#include "runtime/log.hpp"

#include <malloc.h>
#include <pthread.h>
#include <system_error>

namespace qn_app::jobs {

namespace {

// What this thread frees was mostly allocated by other threads, in the middle of their heaps,
// where malloc's own trimming (which only cuts the top of a heap) never reaches: after frees,
// the free heap of every thread goes back to the system, at most once per interval and once
// the frees have paused for that long.
constexpr auto TRIM_INTERVAL = std::chrono::milliseconds(500);

void release_loop(const channel::Receiver<Releaser::Batch>& rx) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_trim = Clock::now() - TRIM_INTERVAL;
  bool freed_since_trim = false;
  while (true) {
    const Clock::time_point due = last_trim + TRIM_INTERVAL;
    std::optional<Releaser::Batch> batch = freed_since_trim ? rx.receive_until(due) : rx.receive();
    if (batch) {
      batch->clear();
      freed_since_trim = true;
    } else if (!freed_since_trim || Clock::now() < due) {
      return; // every sender is gone and nothing is left
    }
    if (freed_since_trim && Clock::now() >= due) {
      malloc_trim(0);
      last_trim = Clock::now();
      freed_since_trim = false;
    }
  }
}

} // namespace

Releaser::Releaser() {
  auto [tx, rx] = channel::unbounded<Batch>();
  try {
    thread_ = std::thread([rx = std::move(rx)] {
      pthread_setname_np(pthread_self(), "qn-release");
      release_loop(rx);
    });
    sender_ = std::move(tx);
  } catch (const std::system_error& e) {
    log::event(spdlog::level::warn, "qn_app::jobs", "释放线程创建失败", {{"error", e.what()}});
  }
}

Releaser::~Releaser() {
  sender_ = {};
  if (thread_.joinable()) {
    thread_.join();
  }
}

void Releaser::release(Batch batch) const {
  if (batch.empty() || !sender_.valid()) {
    return; // freed here, as the batch goes out of scope
  }
  if (auto refused = sender_.send(std::move(batch)); !refused) {
    refused.error().clear();
  }
}

} // namespace qn_app::jobs
