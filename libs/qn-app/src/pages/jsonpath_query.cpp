/*
 * Runs a JSONPath query against a parsed document on a detached thread and hands the answer back
 * through state that the thread and its JsonPathRun share. answer_query does the work: it turns
 * matches into compact JSON texts within a byte budget and reads the cancel flag between steps.
 * start launches it with the thread's own share of the document. The thread sets finished and the
 * answer under the mutex and notifies landed. answer() takes the answer once, and Probe reads the
 * same state.
 */
#include "pages/jsonpath_query.hpp"

#include <condition_variable>
#include <fmt/format.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <qn_json/writer.hpp>
#include <qn_jsonpath/qn_jsonpath.hpp>
#include <system_error>
#include <thread>
#include <utility>

namespace qn_app::pages {

// Held by both the run and its thread, so it lives until the later of the two lets go. answer
// stays empty for a cancelled run.
struct JsonPathRun::Shared {
  std::atomic<bool> cancel{false};
  mutable std::mutex mutex;
  // Notified when the thread is done; waited on through a look from outside too.
  mutable std::condition_variable landed;
  bool finished = false;
  bool stopped_by_cancel = false;
  std::optional<JsonPathAnswer> answer;
};

namespace {

JsonPathAnswer failed(std::string message) {
  JsonPathAnswer answer;
  answer.error = std::move(message);
  return answer;
}

JsonPathAnswer cancelled() {
  JsonPathAnswer answer;
  answer.cancelled = true;
  return answer;
}

bool cancel_requested(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

} // namespace

JsonPathAnswer answer_query(std::string_view query, const qn_json::JsonValue& document,
                            std::size_t max_bytes, const std::atomic<bool>* cancel) {
  auto parsed_query = qn_jsonpath::parse(query);
  // A cancel that came during parsing wins over a parse error.
  if (cancel_requested(cancel)) {
    return cancelled();
  }
  if (!parsed_query) {
    return failed(std::move(parsed_query.error().message));
  }
  auto matches = qn_jsonpath::evaluate(*parsed_query, document, {.cancel = cancel});
  if (!matches) {
    return matches.error().cancelled ? cancelled() : failed(std::move(matches.error().message));
  }
  // `$` on a large document, or a million matches of large subtrees, would otherwise write
  // many times the document's size.
  JsonPathAnswer answer;
  std::size_t total = 0;
  answer.results.reserve(matches->size());
  for (std::size_t i = 0; i < matches->size(); ++i) {
    // The flag is read only every 4096 results, at i = 0, 4096, 8192 and so on, which keeps the
    // check cheap.
    if (i % 4096 == 0 && cancel_requested(cancel)) {
      return cancelled();
    }
    std::string out;
    // Each write gets only what is left of the budget: with max_bytes 100 and a first match of 60
    // bytes, the second may write at most 40.
    auto written = qn_json::write_compact(matches->value(i), out, max_bytes - total);
    if (!written) {
      return failed(fmt::format("results exceed {} bytes", max_bytes));
    }
    total += *written;
    answer.results.push_back(std::move(out));
  }
  return answer;
}

std::expected<JsonPathRun, std::string>
JsonPathRun::start(std::string query, std::shared_ptr<const qn_json::JsonValue> document,
                   std::uint64_t revision, std::size_t max_bytes) {
  auto shared = std::make_shared<Shared>();
  try {
    // The thread holds its own copies of shared, the query and the document, so the run may be
    // dropped while it works.
    std::thread([shared, query = std::move(query), document = std::move(document),
                 max_bytes]() mutable {
      pthread_setname_np(pthread_self(), "qn-jsonpath");
      JsonPathAnswer answer;
      try {
        answer = answer_query(query, *document, max_bytes, &shared->cancel);
      } catch (const std::bad_alloc&) {
        answer = failed("not enough memory to run the query");
      }
      // The document may be this thread's to free: the tab may have let go of it meanwhile.
      document.reset();
      {
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->stopped_by_cancel = answer.cancelled;
        // A cancelled answer is never stored, so answer() keeps returning nothing for that run.
        if (!answer.cancelled) {
          shared->answer = std::move(answer);
        }
      }
      shared->landed.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("the query could not be started: {}", e.what()));
  }
  return JsonPathRun(std::move(shared), revision);
}

JsonPathRun& JsonPathRun::operator=(JsonPathRun&& other) noexcept {
  if (this != &other) {
    // The run being replaced is cancelled before it is let go.
    cancel();
    shared_ = std::move(other.shared_);
    revision_ = other.revision_;
  }
  return *this;
}

JsonPathRun::~JsonPathRun() {
  cancel();
}

void JsonPathRun::cancel() const noexcept {
  if (shared_) {
    shared_->cancel.store(true, std::memory_order_relaxed);
  }
}

std::optional<JsonPathAnswer> JsonPathRun::answer(std::chrono::milliseconds wait) {
  if (!shared_) {
    return std::nullopt;
  }
  std::unique_lock lock(shared_->mutex);
  // Waits at most `wait`; the default of zero only looks.
  if (!shared_->landed.wait_for(lock, wait, [&] { return shared_->answer.has_value(); })) {
    return std::nullopt;
  }
  return std::exchange(shared_->answer, std::nullopt);
}

bool JsonPathRun::Probe::cancel_requested() const noexcept {
  return shared_->cancel.load(std::memory_order_relaxed);
}

bool JsonPathRun::Probe::finished() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->finished;
}

void JsonPathRun::Probe::wait_finished() const {
  std::unique_lock lock(shared_->mutex);
  shared_->landed.wait(lock, [&] { return shared_->finished; });
}

bool JsonPathRun::Probe::stopped_by_cancel() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->stopped_by_cancel;
}

} // namespace qn_app::pages
