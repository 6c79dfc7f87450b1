/*
 * Moves history writes off the window thread: `record` queues records under `mutex_`, and one
 * thread started in the constructor takes them in order, writes each through its own connection,
 * and on failure puts the record back first with a time for the next try. The window opens a
 * second connection through `store` and `open_store`. The two sides share only the state under
 * `mutex_`, above all `open_failure_`, so one failed open or refusal turns off both. Given-up
 * records add up in `given_up_` until `take_given_up` collects them.
 */
#include "jobs/history_writer.hpp"

#include "runtime/log.hpp"

#include <algorithm>
#include <pthread.h>
#include <system_error>
#include <utility>

namespace qn_app::jobs {

namespace {
constexpr std::string_view TARGET = "qn_app::state";
} // namespace

std::expected<qn_platform::HistoryStore, qn_platform::PlatformError>
HistoryWriter::open_default_store(std::chrono::milliseconds busy_timeout) {
  return qn_platform::HistoryStore::open_default(busy_timeout);
}

HistoryWriter::HistoryWriter(Opener open, RetryPolicy policy)
    : open_(std::move(open)), policy_(policy) {
  try {
    // `thread_` is the last member, so every field `run` touches is built before the thread
    // starts. If creating the thread throws, `thread_` stays not joinable, and `record` and the
    // destructor check for that.
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    // Records are then written by the caller, as they come.
    log::event(spdlog::level::warn, TARGET, "历史记录线程创建失败", {{"error", e.what()}});
  }
}

HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that `run` cannot test `stopping_` and then start waiting after this
    // notify has already passed.
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void HistoryWriter::record(std::string tool, std::string title,
                           std::shared_ptr<const std::string> text, std::size_t keep) {
  Record record{std::move(tool), std::move(title), std::move(text), keep};
  // With no writer thread, the record is written here, on the caller's thread, with the short
  // window timeout.
  if (!thread_.joinable()) {
    // Without a thread the window writes, and so waits no longer than for its own operations;
    // nothing is tried again.
    if (auto failed = write(record, WINDOW_BUSY_TIMEOUT)) {
      // `write` runs unlocked, but `given_up_` is read by `take_given_up` under the mutex, so the
      // count changes only under it.
      std::lock_guard lock(mutex_);
      give_up(1, *failed);
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(record));
    // The record just pushed is counted. With `max_queued` 32, a 33rd waiting record drops the
    // oldest. The record being written is not in the queue and is never dropped here.
    drop_overflow();
  }
  changed_.notify_all();
}

void HistoryWriter::wait_idle() {
  std::unique_lock lock(mutex_);
  // `busy_` covers the record that `run` has popped but not finished, so an empty queue alone does
  // not mean idle. `run` notifies after each record.
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

qn_platform::HistoryStore* HistoryWriter::store() {
  return open_store().value_or(nullptr);
}

std::expected<qn_platform::HistoryStore*, qn_platform::PlatformError> HistoryWriter::open_store() {
  Opened opened = open_once(window_store_, window_open_tried_, WINDOW_BUSY_TIMEOUT);
  if (!opened.error) {
    return &*window_store_;
  }
  // Another call, on either side, already saw and logged the failure. A null store then comes back
  // as a value, not as an error, so the error is reported once.
  if (opened.seen_before) {
    return nullptr;
  }
  return std::unexpected(std::move(*opened.error));
}

HistoryWriter::Opened HistoryWriter::open_once(std::optional<qn_platform::HistoryStore>& store,
                                               bool& tried,
                                               std::chrono::milliseconds busy_timeout) {
  {
    std::lock_guard lock(mutex_);
    // `open_failure_` is tested first, so a refusal noted after this side opened still drops its
    // open store here.
    if (open_failure_) {
      // History is off: a store opened before goes too (each side drops only its own).
      store.reset();
      return {open_failure_, true};
    }
    if (store) {
      return {};
    }
    // Set before the open runs, so `open_tried` is already true while `open_` is still working
    // unlocked.
    tried = true;
  }
  // Called without the lock: it may wait up to `busy_timeout`, and holding `mutex_` would block
  // `record` and the window for that long.
  auto opened = open_(busy_timeout);
  if (!opened) {
    log::event(spdlog::level::warn, TARGET, "历史记录库打开失败",
               {{"error", opened.error().display()}});
    std::lock_guard lock(mutex_);
    // Both sides may fail at the same time, and only the first error is kept.
    if (!open_failure_) {
      open_failure_ = opened.error();
    }
    // `seen_before` is false: this call made the error, so `open_store` passes it on.
    return {std::move(opened.error()), false};
  }
  store.emplace(std::move(*opened));
  return {};
}

bool HistoryWriter::open_tried() {
  std::lock_guard lock(mutex_);
  return busy_ || !queue_.empty() || writer_open_tried_ || window_open_tried_;
}

std::size_t HistoryWriter::pending() {
  std::lock_guard lock(mutex_);
  // For example, two queued records plus one being written give 3.
  return queue_.size() + (busy_ ? 1 : 0);
}

bool HistoryWriter::retrying() {
  std::lock_guard lock(mutex_);
  return retry_at_.has_value();
}

void HistoryWriter::retry_now() {
  {
    std::lock_guard lock(mutex_);
    // Clearing the time and notifying wakes `wait_until` in `run` early. Its loop then finds no
    // `retry_at_` and writes the front record at once.
    retry_at_.reset();
  }
  changed_.notify_all();
}

void HistoryWriter::set_retry_policy(RetryPolicy policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

HistoryWriter::GivenUp HistoryWriter::take_given_up() {
  std::lock_guard lock(mutex_);
  return std::exchange(given_up_, GivenUp{});
}

void HistoryWriter::run() {
  // The thread gets the name "qn-history" under pthreads.
  pthread_setname_np(pthread_self(), "qn-history");
  std::unique_lock lock(mutex_);
  for (;;) {
    // The thread ends only once the queue is empty, so records queued before the destructor still
    // get their turn. A spurious wakeup just goes round the loop again.
    if (queue_.empty()) {
      if (stopping_) {
        return;
      }
      changed_.wait(lock);
      continue;
    }
    // Any notify (a new record, `retry_now`, the destructor) ends the wait early and the state is
    // checked again. Only a timeout clears the retry time. While stopping, the wait is skipped.
    if (retry_at_ && !stopping_) {
      if (changed_.wait_until(lock, *retry_at_) == std::cv_status::timeout) {
        retry_at_.reset();
      }
      continue;
    }
    // The record leaves the queue while it is written, so that a full queue never drops it
    // from under the writer; a failed one goes back first.
    Record record = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Unlocked while writing, so `record` and the window's calls never wait for a slow blob or a
    // locked database.
    lock.unlock();
    std::optional<qn_platform::PlatformError> failed = write(record, WRITER_BUSY_TIMEOUT);
    lock.lock();
    busy_ = false;
    if (failed) {
      settle_failure(std::move(record), *failed);
    } else {
      // A success clears the last error. A later overflow then reports the queue-full error, not
      // an old failure.
      last_error_.reset();
    }
    changed_.notify_all();
  }
}

std::optional<qn_platform::PlatformError>
HistoryWriter::write(const Record& record, std::chrono::milliseconds busy_timeout) {
  if (Opened opened = open_once(writer_store_, writer_open_tried_, busy_timeout); opened.error) {
    return opened.error;
  }
  // A record with no text counts as written, but it still opens the writer's connection.
  if (!record.text) {
    return std::nullopt;
  }
  // `writer_store_` is used without the lock because only one thread writes: the writer thread, or
  // the caller when there is none.
  auto inserted = writer_store_->insert(record.tool, record.title, *record.text, record.keep);
  if (!inserted) {
    note_failure(*writer_store_);
    return std::move(inserted.error());
  }
  return std::nullopt;
}

void HistoryWriter::settle_failure(Record record, const qn_platform::PlatformError& error) {
  last_error_ = error;
  // Counted before the test. With `attempts` 6, the sixth failure gives the record up.
  ++record.attempts;
  if (stopping_) {
    // Closing: the window goes now, it does not wait for a lock to pass.
    give_up(1 + queue_.size(), error);
    queue_.clear();
    return;
  }
  // A store that cannot be opened, or refused an entry of its folders, stays so for the run.
  if (!writer_store_ || open_failure_ || record.attempts >= std::max(policy_.attempts, 1u)) {
    give_up(1, error);
    retry_at_.reset();
    return;
  }
  log::event(spdlog::level::debug, TARGET, "历史记录写入失败，稍后重试",
             {{"error", error.display()}, {"attempt", std::to_string(record.attempts)}});
  // With the default policy, the waits after failures 1, 2 and 3 are 250, 500 and 1000 ms.
  retry_at_ = std::chrono::steady_clock::now() + wait_after(record.attempts);
  queue_.push_front(std::move(record));
  // Erasing from the front means an overfull queue drops this re-queued record first.
  drop_overflow();
}

void HistoryWriter::note_failure(const qn_platform::HistoryStore& store) {
  if (const auto& refusal = store.refusal()) {
    std::lock_guard lock(mutex_);
    turn_off(*refusal);
  }
}

void HistoryWriter::turn_off(const qn_platform::PlatformError& refusal) {
  // Only the first cause is kept and logged.
  if (open_failure_) {
    return;
  }
  open_failure_ = refusal;
  log::event(spdlog::level::warn, TARGET, "历史记录已停用", {{"error", refusal.display()}});
}

void HistoryWriter::give_up(std::size_t count, const qn_platform::PlatformError& error) {
  // Counts add up until taken. The message keeps only the latest error.
  given_up_.count += count;
  given_up_.message = error.display();
  log::event(spdlog::level::warn, TARGET, "历史记录写入失败",
             {{"error", error.display()}, {"records", std::to_string(count)}});
}

void HistoryWriter::drop_overflow() {
  // A `max_queued` of 0 is taken as 1.
  const std::size_t room = std::max<std::size_t>(policy_.max_queued, 1);
  if (queue_.size() <= room) {
    return;
  }
  // The oldest go: the newest inputs are the ones worth keeping.
  const std::size_t excess = queue_.size() - room;
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(excess));
  // The dropped records are given up with the last write error if one is still unresolved, else
  // with the queue-full error.
  give_up(excess, last_error_ ? *last_error_ : qn_platform::PlatformError::history("写入队列已满"));
}

std::chrono::milliseconds HistoryWriter::wait_after(unsigned attempts) const {
  std::chrono::milliseconds wait = policy_.first_wait;
  // The loop stops once `wait` reaches the cap. With 250 and 4000, attempts 5 and 6 both give
  // 4000. `min` clips an overshoot: a first wait of 3000 doubles to 6000 and comes back as 4000.
  for (unsigned i = 1; i < attempts && wait < policy_.longest_wait; ++i) {
    wait *= 2;
  }
  return std::min(wait, policy_.longest_wait);
}

} // namespace qn_app::jobs
