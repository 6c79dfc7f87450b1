#pragma once
// The history store and the thread that writes its records, in the order they were asked for:
// a record of a 60 MiB text writes a 60 MiB blob file, and opening the database may wait on the
// disk, neither of which the window thread should wait for.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <qn_platform/history.hpp>
#include <string>
#include <thread>

namespace qn_app::jobs {

class HistoryWriter {
public:
  using Opener =
      std::function<std::expected<qn_platform::HistoryStore, qn_platform::PlatformError>()>;

  // The store is opened on first use, once per run, by whichever comes first: a record (on the
  // writer's thread) or `store` (on the caller's). A failure is logged once; every use after it
  // finds no store.
  explicit HistoryWriter(Opener open = qn_platform::HistoryStore::open_default);
  // Writes what is queued, then ends the thread.
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Queues a record of `text` under the tool id, pruning the tool's rows beyond `keep`.
  void record(std::string tool, std::string title, std::shared_ptr<const std::string> text,
              std::size_t keep);
  // Waits until every queued record is written (or dropped).
  void wait_idle();
  // The store for the caller's own use (listing, deleting, clearing): waits until the queue is
  // written, opens the store if nothing tried yet, and gives it, or none after a failed open.
  // The caller must not hold it across a later `record`.
  qn_platform::HistoryStore* store();
  // As `store`, but when this very call tried the open and it failed, the open's error (a
  // failure seen before gives none, silently).
  std::expected<qn_platform::HistoryStore*, qn_platform::PlatformError> open_store();
  // Whether opening the store was tried in this run, counting a queued record as a try: the
  // record opens the store when its turn comes. Does not wait for the queue.
  bool open_tried();

private:
  struct Record {
    std::string tool;
    std::string title;
    std::shared_ptr<const std::string> text;
    std::size_t keep = 1;
  };
  void run();
  // Both run with the queue idle or on the writer's thread, never at once.
  std::optional<qn_platform::PlatformError> open_once();
  void write(const Record& record);

  Opener open_;
  std::optional<qn_platform::HistoryStore> store_;
  bool open_tried_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Record> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace qn_app::jobs
