#include "jobs/releaser.hpp"

#include "runtime/log.hpp"

#include <pthread.h>
#include <system_error>

namespace qn_app::jobs {

Releaser::Releaser() {
  auto [tx, rx] = channel::unbounded<Batch>();
  try {
    thread_ = std::thread([rx = std::move(rx)] {
      pthread_setname_np(pthread_self(), "qn-release");
      while (std::optional<Batch> batch = rx.receive()) {
        batch->clear();
      }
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
