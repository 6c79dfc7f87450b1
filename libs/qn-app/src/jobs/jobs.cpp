/*
 * Runs JSON jobs on a pool of worker threads. `JobSystem::send` puts requests on an unbounded job
 * channel. Each worker takes one, `run_job` dispatches on the request's kind to the core or
 * conversion library, and the result goes back on a result channel that the window polls with
 * `try_receive`. Cancellation is a shared flag per request. `JobSystem` keeps the newest
 * validation token per tab in `pending_` and the newest conversion per tab in `conversions_`, and
 * cancels any token that another replaces.
 */
#include "jobs/jobs.hpp"

#include "runtime/log.hpp"
#include "runtime/overloaded.hpp"

#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <new>
#include <pthread.h>
#include <system_error>
#include <utility>

namespace qn_app::jobs {

namespace {

constexpr std::string_view TARGET = "qn_app::jobs";

// An empty `std::function` becomes `steady_clock::now`, so workers never call an empty clock.
MonotonicClock or_steady(MonotonicClock clock) {
  if (clock) {
    return clock;
  }
  return [] { return std::chrono::steady_clock::now(); };
}

// Constructing `std::thread` throws `system_error` when no thread can start. That becomes an error
// string, so the pool logs it and goes on. Detaching is possible because each worker owns what it
// uses.
std::expected<void, std::string> spawn_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

} // namespace

Elapsed Elapsed::between(std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point end) noexcept {
  // Also keeps a negative duration away from the unsigned fields.
  if (end <= start) {
    return {};
  }
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  // For example, 1,500,000,000 ns becomes 1 s and 500,000,000 ns.
  return {static_cast<std::uint64_t>(ns / 1'000'000'000),
          static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

std::uint64_t Elapsed::millis() const noexcept {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t part = nanoseconds / 1'000'000;
  // The result `seconds * 1000 + part` fits exactly when `seconds <= (max - part) / 1000`, so the
  // test stops the overflow before it happens. For example, {2 s, 345,678,901 ns} gives 2345.
  if (seconds > (max - part) / 1000) {
    return max;
  }
  return seconds * 1000 + part;
}

ByteSummary ByteSummary::of(std::uint64_t source_bytes, std::uint64_t result_bytes) noexcept {
  ByteSummary s{source_bytes, result_bytes, 0.0};
  if (source_bytes != 0) {
    const double source = static_cast<double>(source_bytes);
    const double saved = source - static_cast<double>(result_bytes);
    // Rounds to hundredths of a percent. Source 300 and result 190 give 36.666… × 100 + 0.5 =
    // 3667.17, floored to 3667, so 36.67. Source 100 and result 120 give -20. With a zero source,
    // `rate` stays 0.
    s.rate = std::floor(saved / source * 100.0 * 100.0 + 0.5) / 100.0;
  }
  return s;
}

const ParseError* JobError::parse_error() const noexcept {
  // Only the Core alternative can carry a parse error.
  if (const auto* core = std::get_if<qn_core::CoreError>(&payload)) {
    return core->parse_error();
  }
  return nullptr;
}

std::string JobError::display() const {
  // `std::visit` needs a handler for every alternative, so a new alternative of `payload` without
  // a lambda here does not compile.
  return std::visit(
      Overloaded{
          [](const qn_core::CoreError& e) { return e.display(); },
          [](const qn_convert::ConvertError& e) { return e.display(); },
          [](const qn_platform::PlatformError& e) { return e.display(); },
          [](const InputTooLarge& e) {
            return fmt::format("输入超出上限：{} 字节，上限 {} 字节", e.size, e.limit);
          },
          [](const UnknownConverter& e) { return fmt::format("未知的转换器标识：{}", e.id); },
          [](const OutOfMemory&) { return std::string("内存不足，任务未能完成"); },
      },
      payload);
}

std::uint64_t JobResult::tab_id() const noexcept {
  // Each of the six result alternatives has `tab_id`, so one generic lambda serves all of them.
  return std::visit([](const auto& r) { return r.tab_id; }, value);
}

std::uint64_t JobResult::revision() const noexcept {
  return std::visit([](const auto& r) { return r.revision; }, value);
}

namespace {

JobResult run_kind(const JobRequest& request, const MonotonicClock& clock,
                   std::chrono::steady_clock::time_point start) {
  const std::uint64_t tab_id = request.tab_id;
  const std::uint64_t revision = request.revision;
  // A null text is run as empty. The view points into the string that `request` keeps alive for
  // the whole call.
  const std::string_view text = request.text ? std::string_view(*request.text) : std::string_view();
  // Read when each branch finishes, so the time covers the kind's work from `start` on.
  auto elapsed = [&] { return Elapsed::between(start, clock()); };
  auto failed = [&](JobError error) {
    return JobResult{JobResult::Failed{std::move(error), elapsed(), tab_id, revision}};
  };
  return std::visit(
      Overloaded{
          [&](const JobKind::Validate& o) -> JobResult {
            auto parsed =
                qn_core::parse::parse_json(text, o.allow_trailing_commas, o.allow_comments);
            JobResult::Validated v;
            // A parse error is a Validated result, not a Failed one.
            if (parsed) {
              v.value = std::move(*parsed);
            } else {
              v.error = std::move(parsed.error());
            }
            v.elapsed = elapsed();
            v.tab_id = tab_id;
            v.revision = revision;
            return {std::move(v)};
          },
          [&](const JobKind::Format& o) -> JobResult {
            auto out = qn_core::format_json(text, o.sort_keys, o.indent);
            if (!out) {
              return failed({std::move(out.error())});
            }
            const Elapsed e = elapsed();
            const ByteSummary summary = ByteSummary::of(text.size(), out->size());
            return {JobResult::Formatted{std::move(*out), summary, e, tab_id, revision}};
          },
          [&](const JobKind::Minify& o) -> JobResult {
            auto out = qn_core::minify_json(text, o.sort_keys);
            if (!out) {
              return failed({std::move(out.error())});
            }
            const Elapsed e = elapsed();
            const ByteSummary summary = ByteSummary::of(text.size(), out->size());
            return {JobResult::Minified{std::move(*out), summary, e, tab_id, revision}};
          },
          [&](const JobKind::Convert& o) -> JobResult {
            // A conversion also asks the token while it runs.
            auto out = qn_convert::convert(o.converter_id, text, o.options, request.token.check());
            // A cancelled conversion comes back as Cancelled, not as a failure, so no error is
            // shown for it.
            if (!out && out.error().kind == qn_convert::ConvertErrorKind::Cancelled) {
              return {JobResult::Cancelled{tab_id, revision}};
            }
            if (!out) {
              return failed({std::move(out.error())});
            }
            // The type of what it writes comes with the converter's entry, which a conversion
            // that succeeded has.
            return {JobResult::Output{std::move(*out), elapsed(), tab_id, revision,
                                      qn_convert::output_file_type(o.converter_id, o.options)}};
          },
          [&](const JobKind::Json5& o) -> JobResult {
            // A JSON5 result is always tagged as JSON output.
            auto out = qn_core::json5_to_json(text, o.indent);
            if (!out) {
              return failed({std::move(out.error())});
            }
            return {JobResult::Output{std::move(*out), elapsed(), tab_id, revision,
                                      &qn_convert::JSON_OUTPUT}};
          },
      },
      request.kind.options);
}

} // namespace

JobResult run_job(const JobRequest& request, const MonotonicClock& clock) {
  // Tested here for every job; a conversion asks again while it runs.
  if (request.token.is_cancelled()) {
    // A request cancelled before it starts never reads the clock and has no elapsed time.
    return {JobResult::Cancelled{request.tab_id, request.revision}};
  }
  const auto start = clock();
  try {
    // Only `bad_alloc` is caught here. Any other exception leaves `run_job`.
    return run_kind(request, clock, start);
  } catch (const std::bad_alloc&) {
    // What the job had built is gone with the stack; the tab shows the failure.
    return {JobResult::Failed{{JobError::OutOfMemory{}},
                              Elapsed::between(start, clock()),
                              request.tab_id,
                              request.revision}};
  }
}

void worker_loop(const JobReceiver& jobs, const ResultSender& results,
                 const MonotonicClock& clock) {
  while (true) {
    // Waits for the next request.
    std::optional<JobRequest> request = jobs.receive();
    if (!request) {
      return; // every sender is gone and nothing is left
    }
    JobResult result = run_job(*request, clock);
    request.reset(); // the worker's hold on the input goes before the result travels
    if (!results.send(std::move(result))) {
      return; // the window side is gone
    }
  }
}

void worker_thread(std::size_t index, JobReceiver jobs, ResultSender results,
                   MonotonicClock clock) {
  // Index 3 gives "qn-worker-3".
  const std::string name = fmt::format("qn-worker-{}", index);
  pthread_setname_np(pthread_self(), name.c_str());
  worker_loop(jobs, results, or_steady(std::move(clock)));
}

JobSystem::JobSystem(std::size_t worker_count, PoolOptions options)
    : worker_count_(worker_count == 0 ? 1 : worker_count) {
  // Each worker gets its own copy of `job_rx` and `result_tx`.
  auto [job_tx, job_rx] = channel::unbounded<JobRequest>();
  auto [result_tx, result_rx] = channel::unbounded<JobResult>();
  const ThreadSpawner spawn = options.spawner ? options.spawner : ThreadSpawner(spawn_detached);
  for (std::size_t i = 0; i < worker_count_; ++i) {
    // Each worker owns its own channel ends and clock, so nothing it uses can go before it.
    auto started = spawn([i, jobs = job_rx, results = result_tx, clock = options.clock]() mutable {
      worker_thread(i, std::move(jobs), std::move(results), std::move(clock));
    });
    // A failed start is logged and the loop goes on. `worker_count_` still counts the requested
    // workers.
    if (!started) {
      log::event(spdlog::level::err, TARGET, "工作线程创建失败",
                 {{"error", started.error()}, {"index", std::to_string(i)}});
    }
  }
  // From here on the receivers of jobs and the senders of results are exactly the workers.
  jobs_ = std::move(job_tx);
  // The local `job_rx` and `result_tx` end with the constructor. If no worker started, the job
  // channel has no receiver, and `send` returns false.
  results_ = std::move(result_rx);
}

bool JobSystem::send(JobRequest request) {
  if (std::holds_alternative<JobKind::Convert>(request.kind.options)) {
    auto [it, inserted] = conversions_.try_emplace(request.tab_id);
    // Sending again with the same token does not cancel the request itself.
    if (!inserted && !it->second.token.same_as(request.token)) {
      it->second.token.cancel();
    }
    // The entry always ends up holding this request's revision and token.
    it->second = Conversion{request.revision, request.token};
  }
  return jobs_.send(std::move(request)).has_value();
}

std::optional<JobResult> JobSystem::try_receive() const {
  return results_.try_receive();
}

void JobSystem::track(std::uint64_t tab_id, CancelToken token) {
  // A new tab's token is inserted. For a known tab, a different token replaces the old one after
  // cancelling it.
  auto [it, inserted] = pending_.try_emplace(tab_id, token);
  if (!inserted) {
    if (!it->second.same_as(token)) {
      it->second.cancel();
    }
    it->second = std::move(token);
  }
}

void JobSystem::cancel(std::uint64_t tab_id) {
  // A tab may be in neither map, one of them, or both. Each is handled on its own.
  auto it = pending_.find(tab_id);
  if (it != pending_.end()) {
    it->second.cancel();
    pending_.erase(it);
  }
  auto conversion = conversions_.find(tab_id);
  if (conversion != conversions_.end()) {
    conversion->second.token.cancel();
    conversions_.erase(conversion);
  }
}

void JobSystem::cancel_outdated_conversions(
    const std::function<std::optional<std::uint64_t>(std::uint64_t tab_id)>& revision_of) {
  std::erase_if(conversions_, [&](const auto& entry) {
    const auto& [tab_id, conversion] = entry;
    // A closed tab gives no revision, which never equals a stored one, so its entry goes. A
    // conversion started at revision 7 on a tab now at 8 is cancelled and erased.
    if (revision_of(tab_id) == conversion.revision) {
      return false;
    }
    conversion.token.cancel();
    return true;
  });
}

std::vector<std::shared_ptr<const void>> JobSystem::take_cancelled_inputs() const {
  std::vector<std::shared_ptr<const void>> inputs;
  // The requests stay queued and are still answered Cancelled. Only their text is moved out.
  jobs_.for_each_queued([&](JobRequest& request) {
    // Cancelled stays cancelled, so the worker never reads the text taken here.
    if (request.text && request.token.is_cancelled()) {
      inputs.push_back(std::move(request.text));
    }
  });
  return inputs;
}

} // namespace qn_app::jobs
