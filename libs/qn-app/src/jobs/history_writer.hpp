#pragma once
// The history store and the thread that writes its records, in the order they were asked for:
// a record of a 60 MiB text writes a 60 MiB blob file, and another instance may hold the
// database for a while, neither of which the window thread should wait for.
//
// Each side has a connection of its own: the writer's waits for a lock held elsewhere up to
// WRITER_BUSY_TIMEOUT, the window's (`store`) only WINDOW_BUSY_TIMEOUT, so a locked database
// fails a window operation within a frame instead of freezing it. A record that cannot be
// written stays first in the queue and is tried again after a wait that doubles each time; it
// is given up after its last attempt, when the queue is full, or when the store cannot be
// opened. Given-up records are counted for the window to report (`take_given_up`).

#include <chrono>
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

// Within a frame's budget.
inline constexpr std::chrono::milliseconds WINDOW_BUSY_TIMEOUT{4};
inline constexpr std::chrono::milliseconds WRITER_BUSY_TIMEOUT{1000};

// How the writer tries a record again.
struct HistoryRetryPolicy {
  // The wait before the second attempt at a record; it doubles up to `longest_wait`.
  std::chrono::milliseconds first_wait{250};
  std::chrono::milliseconds longest_wait{4000};
  // Attempts at one record before it is given up (at least 1).
  unsigned attempts = 6;
  // Records waiting beyond this many give up the oldest.
  std::size_t max_queued = 32;
};

class HistoryWriter {
public:
  // Opens a connection to the store with the given busy timeout.
  using Opener = std::function<std::expected<qn_platform::HistoryStore, qn_platform::PlatformError>(
      std::chrono::milliseconds)>;

  using RetryPolicy = HistoryRetryPolicy;

  // Records given up since the last `take_given_up`, with the display text of the last error.
  struct GivenUp {
    std::size_t count = 0;
    std::string message;
  };

  // The store is opened on first use, once per run for each side; a failed open of either side
  // is logged once and every use after it finds no store (records are then given up). So does a
  // store that refused an entry of its folders (a blob folder or file another user may have
  // planted): history is off for the run, and each side drops its store at its next use.
  explicit HistoryWriter(Opener open = open_default_store, RetryPolicy policy = {});
  // Writes what is queued, each record once (the first failure gives up the rest), then ends
  // the thread.
  ~HistoryWriter();
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  static std::expected<qn_platform::HistoryStore, qn_platform::PlatformError>
  open_default_store(std::chrono::milliseconds busy_timeout);

  // Queues a record of `text` under the tool id, pruning the tool's rows beyond `keep`. Never
  // waits for the writer.
  void record(std::string tool, std::string title, std::shared_ptr<const std::string> text,
              std::size_t keep);
  // Waits until every queued record is written or given up (tests and benchmarks; the window
  // never waits for the writer).
  void wait_idle();
  // The window's own connection for listing, deleting, clearing and restoring: opened if no
  // open failed yet, never waiting for the queue. None after a failed open.
  qn_platform::HistoryStore* store();
  // As `store`, but when this very call tried the open and it failed, the open's error (a
  // failure seen before gives none, silently).
  std::expected<qn_platform::HistoryStore*, qn_platform::PlatformError> open_store();
  // Whether opening the store was tried in this run, counting a queued record as a try: the
  // record opens the store when its turn comes. Does not wait for the queue.
  bool open_tried();

  // Records queued or being written.
  std::size_t pending();
  // The writer waits before trying its first record again.
  bool retrying();
  // Ends the wait before the next attempt: the database answered the window again.
  void retry_now();
  void set_retry_policy(RetryPolicy policy);
  GivenUp take_given_up();
  // After a failed operation of a store (the window's or the writer's own): a store that refused
  // an entry of its folders (`HistoryStore::refusal`) turns history off for the run, as a failed
  // open does.
  void note_failure(const qn_platform::HistoryStore& store);

private:
  struct Record {
    std::string tool;
    std::string title;
    std::shared_ptr<const std::string> text;
    std::size_t keep = 1;
    unsigned attempts = 0;
  };
  void run();
  // Opens one side's connection unless it is open or an open failed before (`seen_before`).
  struct Opened {
    std::optional<qn_platform::PlatformError> error;
    bool seen_before = false;
  };
  Opened open_once(std::optional<qn_platform::HistoryStore>& store, bool& tried,
                   std::chrono::milliseconds busy_timeout);
  // On the writer's thread (or the caller's when it has none): writes one record, opening the
  // writer's connection first. Gives the error of a failed attempt.
  std::optional<qn_platform::PlatformError> write(const Record& record,
                                                  std::chrono::milliseconds busy_timeout);
  // The rest run with the lock held.
  void settle_failure(Record record, const qn_platform::PlatformError& error);
  void give_up(std::size_t count, const qn_platform::PlatformError& error);
  // Turns history off for the run for the refusal of a store.
  void turn_off(const qn_platform::PlatformError& refusal);
  void drop_overflow();
  std::chrono::milliseconds wait_after(unsigned attempts) const;

  Opener open_;
  // Each used only by its own side.
  std::optional<qn_platform::HistoryStore> writer_store_;
  std::optional<qn_platform::HistoryStore> window_store_;

  std::mutex mutex_;
  std::condition_variable changed_;
  RetryPolicy policy_;
  std::deque<Record> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  bool writer_open_tried_ = false;
  bool window_open_tried_ = false;
  std::optional<qn_platform::PlatformError> open_failure_;
  std::optional<std::chrono::steady_clock::time_point> retry_at_;
  std::optional<qn_platform::PlatformError> last_error_;
  GivenUp given_up_;
  std::thread thread_;
};

} // namespace qn_app::jobs
