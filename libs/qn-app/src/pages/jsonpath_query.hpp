#pragma once
// JSONPath queries off the window thread. One query can cost minutes (a pattern that keeps
// the matcher busy over a long string, hundreds of patterns to compile), so each Run gets a
// thread of its own; the page waits a short, fixed time for the answer and otherwise shows
// the query running until it lands. The thread holds its own share of the document, which
// stays alive and unchanged while it reads it. A cancelled run stops at its next look at the
// flag, and its answer goes nowhere: the page only ever reads the answer of its newest run.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <qn_json/value.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qn_app::pages {

// What one run of a query gives: the compact JSON text of each match in the engine's order,
// or the error text.
struct JsonPathAnswer {
  std::vector<std::string> results;
  std::optional<std::string> error;
  // The run stopped because it was cancelled; neither results nor an error count.
  bool cancelled = false;
};

// Runs the (trimmed, non-blank) query against the document on the calling thread. Results that
// together pass `max_bytes` fail with "results exceed {max_bytes} bytes". A set `cancel` flag
// stops the run between nodes, between pattern matches and between results.
JsonPathAnswer answer_query(std::string_view query, const qn_json::JsonValue& document,
                            std::size_t max_bytes, const std::atomic<bool>* cancel = nullptr);

// One query running on its own thread. Letting go of it (or cancelling it) sets its flag.
class JsonPathRun {
public:
  // Starts the thread; fails with a text when no thread can be started.
  static std::expected<JsonPathRun, std::string>
  start(std::string query, std::shared_ptr<const qn_json::JsonValue> document,
        std::uint64_t revision, std::size_t max_bytes);

  JsonPathRun(JsonPathRun&&) noexcept = default;
  JsonPathRun& operator=(JsonPathRun&& other) noexcept;
  ~JsonPathRun();

  // The answer once the run has one, waiting at most `wait` for it; taken only once.
  std::optional<JsonPathAnswer> answer(std::chrono::milliseconds wait = {});
  void cancel() const noexcept;
  // The revision of the tab's text that the query runs on.
  std::uint64_t revision() const noexcept { return revision_; }

  struct Shared;
  // A look at the run from outside that outlives the page's hold on it.
  class Probe {
  public:
    bool cancel_requested() const noexcept;
    // The thread is done with the query (and has let go of the document).
    bool finished() const;
    // It ended because it saw its flag set, not because the query ran to its end.
    bool stopped_by_cancel() const;
    // Returns once the thread is done with the query.
    void wait_finished() const;

  private:
    explicit Probe(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<const Shared> shared_;
    friend class JsonPathRun;
  };
  Probe probe() const { return Probe(shared_); }

private:
  JsonPathRun(std::shared_ptr<Shared> shared, std::uint64_t revision)
      : shared_(std::move(shared)), revision_(revision) {}
  std::shared_ptr<Shared> shared_;
  std::uint64_t revision_ = 0;
};

} // namespace qn_app::pages
