#pragma once
// Writes history records on a thread of their own, in the order they were asked for: a record
// of a 60 MiB text writes a 60 MiB blob file, which the window thread must not wait for. The
// store is the window thread's own: it may use it again only after `wait_idle`, so that the
// connection is never used by two threads at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <qn_platform/history.hpp>
#include <string>
#include <thread>

namespace qn_app::jobs {

class HistoryWriter {
public:
  HistoryWriter();
  // Writes what is queued, then ends the thread.
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Queues a record of `text` under the tool id into `store`, pruning the tool's rows beyond
  // `keep`. The store must outlive the writer.
  void record(qn_platform::HistoryStore& store, std::string tool, std::string title,
              std::shared_ptr<const std::string> text, std::size_t keep);
  // Waits until every queued record is written (or dropped).
  void wait_idle();

private:
  struct Record {
    qn_platform::HistoryStore* store = nullptr;
    std::string tool;
    std::string title;
    std::shared_ptr<const std::string> text;
    std::size_t keep = 1;
  };
  void run();
  static void write(const Record& record);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Record> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace qn_app::jobs
