#pragma once
// Background work: the job and result messages, the worker pool and the job error. The window
// thread and the workers share only the two channels and one cancellation flag per job.

#include "jobs/channel.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <qn_convert/convert.hpp>
#include <qn_core/format.hpp>
#include <qn_core/parse.hpp>
#include <qn_json/value.hpp>
#include <qn_platform/error.hpp>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

namespace qn_app::jobs {

using qn_core::IndentStyle;
using qn_core::ParseError;
using qn_json::JsonValue;

// The monotonic clock the workers time their jobs with; tests put their own in.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// A job's run time as whole seconds and nanoseconds.
struct Elapsed {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  // Zero when `end` lies before `start`.
  static Elapsed between(std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point end) noexcept;
  // seconds × 1000 + nanoseconds ÷ 1,000,000, saturating at the largest u64.
  std::uint64_t millis() const noexcept;
  friend bool operator==(const Elapsed&, const Elapsed&) = default;
};

// Sizes of a Format or Minify result and the share of bytes saved.
struct ByteSummary {
  std::uint64_t source_bytes = 0;
  std::uint64_t result_bytes = 0;
  // Percent saved, rounded to hundredths with halves up; negative when the output grew.
  double rate = 0.0;

  static ByteSummary of(std::uint64_t source_bytes, std::uint64_t result_bytes) noexcept;
  friend bool operator==(const ByteSummary&, const ByteSummary&) = default;
};

// A shared cancellation flag: false when made, set by the window thread, read by a worker
// before it starts the job (and by a conversion while it runs). Never cleared.
class CancelToken {
public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void cancel() const noexcept { flag_->store(true, std::memory_order_release); }
  bool is_cancelled() const noexcept { return flag_->load(std::memory_order_acquire); }
  // The flag as the conversion engine asks it; lives as long as this token.
  qn_convert::CancelCheck check() const noexcept { return qn_convert::CancelCheck(*flag_); }
  // True when both handles share one flag.
  bool same_as(const CancelToken& o) const noexcept { return flag_ == o.flag_; }

private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// What a job does, with the options it carries; the alternative's index is the kind's number.
struct JobKind {
  struct Validate {
    bool allow_trailing_commas = false;
    bool allow_comments = false;
  };
  struct Format {
    bool sort_keys = false;
    IndentStyle indent = IndentStyle::TwoSpaces;
  };
  struct Minify {
    bool sort_keys = false;
  };
  struct Convert {
    std::string converter_id;
    qn_convert::ConvertOptions options;
  };
  struct Json5 {
    IndentStyle indent = IndentStyle::TwoSpaces;
  };
  std::variant<Validate, Format, Minify, Convert, Json5> options;
};

struct JobRequest {
  JobKind kind;
  // The tab's text when the job was started, shared, never copied; the worker never touches
  // the tab itself.
  std::shared_ptr<const std::string> text;
  std::uint64_t tab_id = 0;
  std::uint64_t revision = 0;
  CancelToken token;
};

enum class JobErrorKind : std::uint8_t {
  Core = 0,
  Convert = 1,
  Platform = 2,
  InputTooLarge = 3,
  UnknownConverter = 4,
  OutOfMemory = 5,
};

// The error of a job. Workers produce Core, Convert and OutOfMemory.
struct JobError {
  struct InputTooLarge {
    std::uint64_t size = 0;
    std::uint64_t limit = 0;
    friend bool operator==(const InputTooLarge&, const InputTooLarge&) = default;
  };
  struct UnknownConverter {
    std::string id;
    friend bool operator==(const UnknownConverter&, const UnknownConverter&) = default;
  };
  // The job ran out of memory (std::bad_alloc); the program goes on.
  struct OutOfMemory {
    friend bool operator==(const OutOfMemory&, const OutOfMemory&) = default;
  };
  std::variant<qn_core::CoreError, qn_convert::ConvertError, qn_platform::PlatformError,
               InputTooLarge, UnknownConverter, OutOfMemory>
      payload;

  JobErrorKind kind() const noexcept { return static_cast<JobErrorKind>(payload.index()); }
  // The ParseError of a Core error that holds a parse or JSON5 failure, else null.
  const ParseError* parse_error() const noexcept;
  // The wrapped error's own text, or "输入超出上限：{} 字节，上限 {} 字节",
  // "未知的转换器标识：{}" and "内存不足，任务未能完成".
  std::string display() const;
  friend bool operator==(const JobError&, const JobError&) = default;
};

struct JobResult {
  struct Validated {
    std::optional<ParseError> error;
    std::optional<JsonValue> value;
    Elapsed elapsed;
    std::uint64_t tab_id = 0;
    std::uint64_t revision = 0;
  };
  struct Formatted {
    std::string output;
    ByteSummary summary;
    Elapsed elapsed;
    std::uint64_t tab_id = 0;
    std::uint64_t revision = 0;
  };
  struct Minified {
    std::string output;
    ByteSummary summary;
    Elapsed elapsed;
    std::uint64_t tab_id = 0;
    std::uint64_t revision = 0;
  };
  // A conversion's or a JSON5 text's result: another document than the input.
  struct Output {
    std::string output;
    Elapsed elapsed;
    std::uint64_t tab_id = 0;
    std::uint64_t revision = 0;
    // What the document is written in, from the converter's entry; JSON for a JSON5 text's.
    const qn_convert::OutputFileType* file_type = nullptr;
  };
  struct Failed {
    JobError error;
    Elapsed elapsed;
    std::uint64_t tab_id = 0;
    std::uint64_t revision = 0;
  };
  struct Cancelled {
    std::uint64_t tab_id = 0;
    std::uint64_t revision = 0;
  };
  std::variant<Validated, Formatted, Minified, Output, Failed, Cancelled> value;

  std::uint64_t tab_id() const noexcept;
  std::uint64_t revision() const noexcept;
};

using JobSender = channel::Sender<JobRequest>;
using JobReceiver = channel::Receiver<JobRequest>;
using ResultSender = channel::Sender<JobResult>;
using ResultReceiver = channel::Receiver<JobResult>;

// Runs one request (the cancellation test included) and gives its result. A job that runs out
// of memory fails with OutOfMemory; a conversion whose token is set while it runs comes back
// Cancelled.
JobResult run_job(const JobRequest& request, const MonotonicClock& clock);

// Takes requests until the job channel is closed and drained, or the result channel has no
// receiver left.
void worker_loop(const JobReceiver& jobs, const ResultSender& results, const MonotonicClock& clock);

// The body of one worker thread: names the thread "qn-worker-{index}" and runs the loop.
void worker_thread(std::size_t index, JobReceiver jobs, ResultSender results, MonotonicClock clock);

// Starts one thread; tests put in a spawner that fails. The default starts a std::thread and
// releases it at once.
using ThreadSpawner = std::function<std::expected<void, std::string>(std::function<void()> body)>;

struct PoolOptions {
  MonotonicClock clock;  // steady_clock::now when empty
  ThreadSpawner spawner; // detached std::thread when empty
};

// The pool as the application object holds it.
class JobSystem {
public:
  // Starts max(worker_count, 1) workers named qn-worker-0, qn-worker-1, ...; a worker that
  // cannot start is logged and skipped.
  explicit JobSystem(std::size_t worker_count, PoolOptions options = {});

  // Queues a request; false when no worker is there to take it (the request is dropped). The
  // token of a Convert request is kept (see `cancel_outdated_conversions`), and the tab's
  // previous conversion is cancelled: only the newest one's result is wanted.
  bool send(JobRequest request);
  // The next finished result, without waiting.
  std::optional<JobResult> try_receive() const;

  // Keeps the token of a tab's newest validation; the one it replaces is cancelled.
  void track(std::uint64_t tab_id, CancelToken token);
  // Cancels and forgets the tab's validation and conversion tokens, if it has them.
  void cancel(std::uint64_t tab_id);
  // Cancels and forgets each kept conversion whose tab is gone or whose text has changed since
  // it started: `revision_of` gives a tab's current revision, or none for a closed tab.
  void cancel_outdated_conversions(
      const std::function<std::optional<std::uint64_t>(std::uint64_t tab_id)>& revision_of);
  // The input texts of cancelled requests still waiting in the queue, taken out of them. A
  // worker answers such a request without reading its text, but while the workers are busy
  // every edit would otherwise leave one more whole copy of the document waiting with it.
  std::vector<std::shared_ptr<const void>> take_cancelled_inputs() const;

  std::size_t worker_count() const noexcept { return worker_count_; }
  const std::unordered_map<std::uint64_t, CancelToken>& pending() const noexcept {
    return pending_;
  }
  // A tab's newest conversion: the revision it started from and its token.
  struct Conversion {
    std::uint64_t revision = 0;
    CancelToken token;
  };
  const std::unordered_map<std::uint64_t, Conversion>& conversions() const noexcept {
    return conversions_;
  }

private:
  JobSender jobs_;
  ResultReceiver results_;
  std::size_t worker_count_ = 1;
  std::unordered_map<std::uint64_t, CancelToken> pending_;
  std::unordered_map<std::uint64_t, Conversion> conversions_;
};

} // namespace qn_app::jobs
