#pragma once
// A thread that frees what the window thread lets go of: replaced trees and texts of tens of
// megabytes would otherwise stall a frame while they are destroyed.

#include "jobs/channel.hpp"

#include <memory>
#include <thread>
#include <vector>

namespace qn_app::jobs {

class Releaser {
public:
  using Batch = std::vector<std::shared_ptr<const void>>;

  // Starts the thread "qn-release"; when it cannot start, batches are freed where they are
  // handed over.
  Releaser();
  // Frees what is still queued, then ends the thread.
  ~Releaser();
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;

  // Queues a batch; never waits.
  void release(Batch batch) const;

private:
  channel::Sender<Batch> sender_;
  std::thread thread_;
};

} // namespace qn_app::jobs
