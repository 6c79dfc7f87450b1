#include "jobs/history_writer.hpp"

#include "runtime/log.hpp"

#include <pthread.h>
#include <system_error>

namespace qn_app::jobs {

namespace {
constexpr std::string_view TARGET = "qn_app::state";
}

HistoryWriter::HistoryWriter(Opener open) : open_(std::move(open)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& e) {
    // Records are then written by the caller, as they come.
    log::event(spdlog::level::warn, TARGET, "历史记录线程创建失败", {{"error", e.what()}});
  }
}

HistoryWriter::~HistoryWriter() {
  {
    std::lock_guard lock(mutex_);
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
  if (!thread_.joinable()) {
    write(record);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(record));
  }
  changed_.notify_all();
}

void HistoryWriter::wait_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

qn_platform::HistoryStore* HistoryWriter::store() {
  return open_store().value_or(nullptr);
}

std::expected<qn_platform::HistoryStore*, qn_platform::PlatformError> HistoryWriter::open_store() {
  wait_idle();
  if (auto failed = open_once()) {
    return std::unexpected(std::move(*failed));
  }
  return store_ ? &*store_ : nullptr;
}

bool HistoryWriter::open_tried() {
  std::lock_guard lock(mutex_);
  // With the queue idle the writer's last open happened before it took the lock.
  return busy_ || !queue_.empty() || open_tried_;
}

void HistoryWriter::run() {
  pthread_setname_np(pthread_self(), "qn-history");
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return; // stopping, and everything asked for is written
    }
    Record record = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    write(record);
    record = Record{};
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

std::optional<qn_platform::PlatformError> HistoryWriter::open_once() {
  if (store_ || open_tried_) {
    return std::nullopt;
  }
  open_tried_ = true;
  auto opened = open_();
  if (opened) {
    store_.emplace(std::move(*opened));
    return std::nullopt;
  }
  log::event(spdlog::level::warn, TARGET, "历史记录库打开失败",
             {{"error", opened.error().display()}});
  return std::move(opened.error());
}

void HistoryWriter::write(const Record& record) {
  (void)open_once(); // logged
  if (!store_ || !record.text) {
    return;
  }
  if (auto inserted = store_->insert(record.tool, record.title, *record.text, record.keep);
      !inserted) {
    log::event(spdlog::level::warn, TARGET, "历史记录写入失败",
               {{"error", inserted.error().display()}});
  }
}

} // namespace qn_app::jobs
