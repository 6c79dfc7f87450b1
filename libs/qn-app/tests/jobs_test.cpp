/*
 * Tests the job layer: byte summaries, elapsed times, job error texts, the worker loop and the
 * JobSystem pool. Most worker-loop tests queue requests on an unbounded channel and close its
 * sending side. They then run worker_loop on the test thread and collect the results in order with
 * try_receive. Clocks are injected so that elapsed times and clock reads can be checked exactly.
 * Pool tests that must not run jobs pass a spawner that starts no thread, which leaves only the
 * pool's token bookkeeping to observe.
 */
#include "alloc_failure.hpp"
#include "jobs/jobs.hpp"
#include "log_capture.hpp"
#include "worker_threads.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qn_app::jobs::ByteSummary;
using qn_app::jobs::CancelToken;
using qn_app::jobs::Elapsed;
using qn_app::jobs::JobError;
using qn_app::jobs::JobErrorKind;
using qn_app::jobs::JobKind;
using qn_app::jobs::JobRequest;
using qn_app::jobs::JobResult;
using qn_app::jobs::JobSystem;
using qn_app::jobs::PoolOptions;
using qn_core::IndentStyle;
using Instant = std::chrono::steady_clock::time_point;

// The text is wrapped in a shared pointer to a const string, and each call builds a fresh
// CancelToken. Tab and revision both default to 1 for tests that never look at them.
JobRequest request(JobKind kind, std::string text, std::uint64_t tab = 1, std::uint64_t rev = 1) {
  return JobRequest{std::move(kind), std::make_shared<const std::string>(std::move(text)), tab, rev,
                    CancelToken{}};
}

// Runs the requests through one worker loop on this thread and gives the results in order.
std::vector<JobResult> run_all(std::vector<JobRequest> requests,
                               qn_app::jobs::MonotonicClock clock = {}) {
  // An empty clock is replaced with the steady clock, so callers that do not care about timing
  // pass nothing.
  if (!clock) {
    clock = [] { return std::chrono::steady_clock::now(); };
  }
  auto [job_tx, job_rx] = qn_app::channel::unbounded<JobRequest>();
  auto [result_tx, result_rx] = qn_app::channel::unbounded<JobResult>();
  for (auto& r : requests) {
    EXPECT_TRUE(job_tx.send(std::move(r)));
  }
  { auto closed = std::move(job_tx); }
  // The sender was moved into a scoped local and destroyed just above, which closes the job
  // channel. The loop therefore has an end to reach once it has taken every queued request.
  qn_app::jobs::worker_loop(job_rx, result_tx, clock);
  std::vector<JobResult> out;
  // The loop ran on this thread and has returned, so try_receive finds every result it sent, in
  // the order sent.
  while (auto r = result_rx.try_receive()) {
    out.push_back(std::move(*r));
  }
  return out;
}

// The rate is the saved share of the source in percent. For example, 100→75 saves 25 of 100,
// giving 25.0, and 3→2 saves 1/3, giving 33.33. The pair 32→31 saves 3.125 %, which rounds up to
// 3.13. The pair 32→33 is −3.125 %, which rounds up to −3.12. A zero source gives 0 whatever the
// result.
TEST(ByteSummary, RateIsTheShareSavedRoundedToHundredthsWithHalvesUp) {
  struct Case {
    std::uint64_t source, result;
    double rate;
  };
  const Case cases[] = {
      {100, 75, 25.0}, {100, 150, -50.0}, {0, 0, 0.0},     {0, 10, 0.0},  {3, 2, 33.33},
      {3, 1, 66.67},   {32, 31, 3.13},    {32, 33, -3.12}, {10, 10, 0.0}, {1, 0, 100.0},
  };
  for (const Case& c : cases) {
    const ByteSummary s = ByteSummary::of(c.source, c.result);
    EXPECT_EQ(s.source_bytes, c.source);
    EXPECT_EQ(s.result_bytes, c.result);
    EXPECT_DOUBLE_EQ(s.rate, c.rate) << c.source << " -> " << c.result;
  }
  // Counts beyond 2^53 go through doubles without overflowing.
  EXPECT_DOUBLE_EQ(ByteSummary::of(std::numeric_limits<std::uint64_t>::max(), 0).rate, 100.0);
}

// An end earlier than the start clamps to {0, 0}. The span 2500 ms + 7 ns splits into 2 s and
// 500000007 ns. millis() truncates, so 999999 ns reads as 0, and it clamps to max instead of
// wrapping.
TEST(Elapsed, NeverNegativeAndMillisecondsSaturate) {
  const Instant t0{std::chrono::seconds(100)};
  EXPECT_EQ(Elapsed::between(t0, t0 - 5ms), (Elapsed{0, 0}));
  EXPECT_EQ(Elapsed::between(t0, t0 + 2500ms + 7ns), (Elapsed{2, 500'000'007}));
  EXPECT_EQ((Elapsed{2, 500'000'007}).millis(), 2500u);
  EXPECT_EQ((Elapsed{0, 999'999}).millis(), 0u);
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ((Elapsed{max, 999'999'999}).millis(), max);
  EXPECT_EQ((Elapsed{max / 1000, 999'999'999}).millis(), max); // 1000·(max/1000) + 999 > max
}

// JobError's own cases use its own Chinese templates. Wrapped platform and convert errors show
// exactly their own display text. A convert error carries no parse error.
TEST(JobError, DisplaysItsOwnTemplatesAndTheWrappedErrorsText) {
  EXPECT_EQ((JobError{JobError::InputTooLarge{70, 64}}).display(),
            "输入超出上限：70 字节，上限 64 字节");
  EXPECT_EQ((JobError{JobError::UnknownConverter{"toml"}}).display(), "未知的转换器标识：toml");
  const auto platform = qn_platform::PlatformError::history("disk I/O error");
  EXPECT_EQ((JobError{platform}).display(), platform.display());
  const auto convert = qn_convert::ConvertError::unknown_converter("toml");
  EXPECT_EQ((JobError{convert}).display(), convert.display());
  EXPECT_EQ((JobError{convert}).parse_error(), nullptr);
}

// One loop runs the five requests in sequence, so results[i] answers requests[i]. Tab i+1 and
// revision (i+1)·10 come back unchanged.
TEST(WorkerLoop, RunsEveryKindAndAnswersWithTheRequestsTabAndRevision) {
  const std::string doc = R"({"b": [1, 2], "a": "x"})";
  std::vector<JobRequest> requests;
  requests.push_back(request({JobKind::Validate{}}, doc, 1, 10));
  requests.push_back(request({JobKind::Format{true, IndentStyle::Tab}}, doc, 2, 20));
  requests.push_back(request({JobKind::Minify{false}}, doc, 3, 30));
  requests.push_back(request({JobKind::Convert{"url-query", {}}}, R"({"a":1,"b":"x y"})", 4, 40));
  requests.push_back(request({JobKind::Json5{IndentStyle::TwoSpaces}}, "{a: 1, // c\n}", 5, 50));
  const auto results = run_all(std::move(requests));
  ASSERT_EQ(results.size(), 5u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].tab_id(), i + 1);
    EXPECT_EQ(results[i].revision(), (i + 1) * 10);
  }

  const auto& validated = std::get<JobResult::Validated>(results[0].value);
  EXPECT_FALSE(validated.error);
  ASSERT_TRUE(validated.value);
  EXPECT_EQ(*validated.value, *qn_core::parse::parse_json(doc, false, false));

  const auto& formatted = std::get<JobResult::Formatted>(results[1].value);
  EXPECT_EQ(formatted.output, *qn_core::format_json(doc, true, IndentStyle::Tab));
  // The summary is built from the source document's size and the formatted output's size.
  EXPECT_EQ(formatted.summary, ByteSummary::of(doc.size(), formatted.output.size()));

  const auto& minified = std::get<JobResult::Minified>(results[2].value);
  EXPECT_EQ(minified.output, *qn_core::minify_json(doc, false));
  EXPECT_EQ(minified.summary.source_bytes, doc.size());
  EXPECT_EQ(minified.summary.result_bytes, minified.output.size());
  // Minifying drops the spaces in the document, so the output is shorter and the rate is above
  // zero.
  EXPECT_GT(minified.summary.rate, 0.0);

  // file_type is a pointer, compared by address with the converter's registered output entry
  // rather than by content.
  EXPECT_EQ(std::get<JobResult::Output>(results[3].value).output,
            *qn_convert::convert("url-query", R"({"a":1,"b":"x y"})", {}));
  EXPECT_EQ(std::get<JobResult::Output>(results[4].value).output, "{\n  \"a\": 1\n}");
  // What each output is written in comes from the converter's entry; a JSON5 text's is JSON.
  EXPECT_EQ(std::get<JobResult::Output>(results[3].value).file_type,
            &qn_convert::converter_by_id("url-query")->output);
  EXPECT_EQ(std::get<JobResult::Output>(results[4].value).file_type, &qn_convert::JSON_OUTPUT);
}

// A Format on invalid text fails with kind Core. A Validate on the same text is not a failure: it
// comes back as Validated with the error and no value. An empty text given to Minify also fails as
// Core.
TEST(WorkerLoop, FailuresTravelAsFailedAndInvalidTextAsAValidationError) {
  const std::string bad = "{\"a\": 1,}";
  std::vector<JobRequest> requests;
  requests.push_back(request({JobKind::Format{false, IndentStyle::TwoSpaces}}, bad));
  requests.push_back(request({JobKind::Validate{}}, bad));
  requests.push_back(request({JobKind::Json5{IndentStyle::TwoSpaces}}, "{a: "));
  requests.push_back(request({JobKind::Convert{"toml", {}}}, "{}"));
  requests.push_back(request({JobKind::Minify{false}}, ""));
  const auto results = run_all(std::move(requests));
  ASSERT_EQ(results.size(), 5u);
  // The reference error is taken from the same parser on the same text, so whole ParseError values
  // can be compared.
  const qn_core::ParseError first_error = qn_core::parse::parse_json(bad, false, false).error();

  const auto& format = std::get<JobResult::Failed>(results[0].value);
  EXPECT_EQ(format.error.kind(), JobErrorKind::Core);
  EXPECT_EQ(format.error.display(), first_error.display());
  ASSERT_NE(format.error.parse_error(), nullptr);
  EXPECT_EQ(*format.error.parse_error(), first_error);

  const auto& validated = std::get<JobResult::Validated>(results[1].value);
  EXPECT_EQ(validated.error, first_error);
  EXPECT_FALSE(validated.value);

  const auto& json5 = std::get<JobResult::Failed>(results[2].value);
  // A JSON5 failure gets its own prefix in front of the text and still carries the parse error.
  EXPECT_TRUE(json5.error.display().starts_with("JSON5 解析失败：")) << json5.error.display();
  EXPECT_NE(json5.error.parse_error(), nullptr);

  // The engine's own error for an unknown id, not the job's UnknownConverter.
  const auto& convert = std::get<JobResult::Failed>(results[3].value);
  EXPECT_EQ(convert.error.kind(), JobErrorKind::Convert);
  EXPECT_EQ(convert.error.display(), qn_convert::ConvertError::unknown_converter("toml").display());

  EXPECT_EQ(std::get<JobResult::Failed>(results[4].value).error.kind(), JobErrorKind::Core);
}

TEST(WorkerLoop, ACancelledRequestComesBackCancelledWithoutRunning) {
  auto cancelled = request({JobKind::Validate{}}, "[1]", 7, 3);
  cancelled.token.cancel();
  auto live = request({JobKind::Validate{}}, "[1]", 7, 4);
  std::vector<JobRequest> requests;
  requests.push_back(std::move(cancelled));
  requests.push_back(std::move(live));
  // The counter is captured by reference so that the clock's reads can be checked after run_all
  // returns. The clock returns a fixed instant because only the count matters here.
  int clock_reads = 0;
  const auto results = run_all(std::move(requests), [&] {
    ++clock_reads;
    return Instant{};
  });
  ASSERT_EQ(results.size(), 2u);
  // The cancelled answer still names the tab and revision of its own request (7 and 3), not those
  // of the live one.
  const auto& c = std::get<JobResult::Cancelled>(results[0].value);
  EXPECT_EQ(c.tab_id, 7u);
  EXPECT_EQ(c.revision, 3u);
  EXPECT_TRUE(std::holds_alternative<JobResult::Validated>(results[1].value));
  EXPECT_EQ(clock_reads, 2); // start and end of the live job only
}

TEST(WorkerLoop, AJobThatRunsOutOfMemoryFailsAndTheNextOneRuns) {
  // A megabyte document: formatting, minifying or converting it needs a buffer of at least a
  // megabyte, which the injected failure refuses.
  std::string big = "[";
  // The document is one opening bracket, 100000 ten-digit strings of 12 bytes each with 99999
  // commas, and a closing bracket. That comes to 1300001 bytes, above the 2^20 = 1048576 passed to
  // the failure guard.
  for (int i = 0; i < 100'000; ++i) {
    big += i == 0 ? "\"0123456789\"" : ",\"0123456789\"";
  }
  big += "]";
  std::vector<JobRequest> requests;
  requests.push_back(request({JobKind::Format{false, IndentStyle::TwoSpaces}}, big, 1, 1));
  requests.push_back(request({JobKind::Convert{"yaml", {}}}, big, 2, 2));
  requests.push_back(request({JobKind::Json5{IndentStyle::TwoSpaces}}, big, 3, 3));
  std::vector<JobRequest> after;
  after.push_back(request({JobKind::Minify{false}}, "[1, 2]", 4, 4));

  std::vector<JobResult> results;
  {
    // The guard lives in its own block, so the follow-up run below allocates normally.
    const alloc_failure::FailAllocations out_of_memory(std::size_t{1} << 20);
    results = run_all(std::move(requests));
  }
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const auto* failed = std::get_if<JobResult::Failed>(&results[i].value);
    ASSERT_NE(failed, nullptr) << i;
    // Each of the three kinds reports the same OutOfMemory error with its fixed text, and each
    // keeps its request's tab and revision.
    EXPECT_EQ(failed->error.kind(), JobErrorKind::OutOfMemory);
    EXPECT_EQ(failed->error.display(), "内存不足，任务未能完成");
    EXPECT_EQ(failed->error.parse_error(), nullptr);
    EXPECT_EQ(failed->tab_id, i + 1);
    EXPECT_EQ(failed->revision, i + 1);
  }
  // The worker goes on with the next job.
  const auto next = run_all(std::move(after));
  ASSERT_EQ(next.size(), 1u);
  // A minify after the failures still produces "[1,2]", so a refused allocation leaves nothing
  // behind that stops later jobs.
  EXPECT_EQ(std::get<JobResult::Minified>(next[0].value).output, "[1,2]");
}

TEST(WorkerLoop, AConversionWhoseTokenIsSetComesBackCancelled) {
  // A token set while the worker still waits is found before the job starts; the conversion
  // engine asks the same flag while it runs.
  auto convert = request({JobKind::Convert{"yaml", {}}}, "[1]", 5, 6);
  convert.token.cancel();
  std::vector<JobRequest> requests;
  requests.push_back(std::move(convert));
  const auto results = run_all(std::move(requests));
  ASSERT_EQ(results.size(), 1u);
  const auto& c = std::get<JobResult::Cancelled>(results[0].value);
  EXPECT_EQ(c.tab_id, 5u);
  EXPECT_EQ(c.revision, 6u);

  CancelToken token;
  // check() gives a view of the token's flag whose requested() follows cancel() on the token
  // itself.
  EXPECT_FALSE(token.check().requested());
  token.cancel();
  EXPECT_TRUE(token.check().requested());
  // A token already set before the call makes convert return the cancelled error instead of a
  // result, even for this two-million-digit number.
  const std::string doc = "[" + std::string(2'000'000, '1') + "]";
  EXPECT_EQ(qn_convert::convert("yaml", doc, {}, token.check()).error(),
            qn_convert::ConvertError::cancelled());
}

TEST(WorkerLoop, AClockThatGoesBackwardsGivesZeroElapsed) {
  Instant t{std::chrono::hours(1)};
  auto backwards = [&] {
    // Each read moves the time 3 s back, so the end read is earlier than the start read and the
    // elapsed time clamps to zero.
    t -= 3s;
    return t;
  };
  auto forwards = [&] {
    // Each read moves the time 1.5 s forward. An elapsed time of exactly 1500 ms therefore means
    // the start and end are consecutive reads.
    t += 1500ms;
    return t;
  };
  std::vector<JobRequest> requests;
  requests.push_back(request({JobKind::Minify{false}}, "[1, 2]"));
  EXPECT_EQ(std::get<JobResult::Minified>(run_all(std::move(requests), backwards)[0].value).elapsed,
            (Elapsed{0, 0}));
  requests.clear();
  requests.push_back(request({JobKind::Format{false, IndentStyle::TwoSpaces}}, "[1, 2]"));
  EXPECT_EQ(std::get<JobResult::Formatted>(run_all(std::move(requests), forwards)[0].value)
                .elapsed.millis(),
            1500u);
}

TEST(WorkerLoop, EndsWhenTheWindowSideDropsTheResults) {
  auto [job_tx, job_rx] = qn_app::channel::unbounded<JobRequest>();
  auto [result_tx, result_rx] = qn_app::channel::unbounded<JobResult>();
  // Two requests are queued so that the one left behind shows the loop stopped after its first
  // failed send.
  ASSERT_TRUE(job_tx.send(request({JobKind::Validate{}}, "1")));
  ASSERT_TRUE(job_tx.send(request({JobKind::Validate{}}, "2")));
  { auto gone = std::move(result_rx); }
  // The job channel stays open; the loop still returns after its first failed send.
  qn_app::jobs::worker_loop(job_rx, result_tx, [] { return Instant{}; });
  EXPECT_TRUE(job_rx.try_receive()); // the second request was never taken
}

TEST(JobSystem, StartsNamedWorkersClampedToAtLeastOne) {
  // Workers of pools dropped by earlier tests end on their own, a moment later.
  ASSERT_TRUE(worker_threads::wait_until_gone());
  {
    // A count of 0 is raised to one worker. Names are numbered from 0, as "qn-worker-N".
    JobSystem one(0);
    EXPECT_EQ(one.worker_count(), 1u);
    EXPECT_EQ(worker_threads::wait_for_names(1), (std::vector<std::string>{"qn-worker-0"}));
  }
  ASSERT_TRUE(worker_threads::wait_until_gone());
  {
    JobSystem four(4);
    EXPECT_EQ(four.worker_count(), 4u);
    EXPECT_EQ(
        worker_threads::wait_for_names(4),
        (std::vector<std::string>{"qn-worker-0", "qn-worker-1", "qn-worker-2", "qn-worker-3"}));
  }
  // Dropping the pool closes the job channel; every worker ends on its own.
  EXPECT_TRUE(worker_threads::wait_until_gone());
}

// Four workers may finish the 40 jobs in any order. Each text "[ i ]" is sent with tab and
// revision i, so the minified "[i]" names its own job. The seen vector has slot 0 unused and
// catches any result delivered twice. Polling sleeps 1 ms between empty reads and gives up after
// 30 s. The last try_receive shows that no extra result exists.
TEST(JobSystem, RunsJobsOnTheWorkersAndDeliversEveryResult) {
  JobSystem pool(4);
  for (std::uint64_t i = 1; i <= 40; ++i) {
    ASSERT_TRUE(
        pool.send(request({JobKind::Minify{false}}, "[ " + std::to_string(i) + " ]", i, i)));
  }
  std::vector<bool> seen(41, false);
  const auto until = std::chrono::steady_clock::now() + 30s;
  std::size_t count = 0;
  while (count < 40 && std::chrono::steady_clock::now() < until) {
    if (auto r = pool.try_receive()) {
      const auto& m = std::get<JobResult::Minified>(r->value);
      EXPECT_EQ(m.output, "[" + std::to_string(m.tab_id) + "]");
      EXPECT_FALSE(seen[m.tab_id]);
      seen[m.tab_id] = true;
      ++count;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(count, 40u);
  EXPECT_FALSE(pool.try_receive());
}

TEST(JobSystem, AWorkerThatCannotStartIsLoggedAndSkipped) {
  LogCapture log;
  PoolOptions options;
  std::vector<std::size_t> started;
  // The spawner refuses only its second call. It detaches the threads it starts itself, which is
  // why the end of the test waits for them by name.
  options.spawner = [&, index = std::size_t(0)](
                        std::function<void()> body) mutable -> std::expected<void, std::string> {
    const std::size_t i = index++;
    if (i == 1) {
      return std::unexpected(std::string("Resource temporarily unavailable"));
    }
    started.push_back(i);
    std::thread(std::move(body)).detach();
    return {};
  };
  {
    JobSystem pool(3, options);
    // worker_count reports the count asked for, 3, even though only workers 0 and 2 started. The
    // refusal produces exactly one error log line carrying the spawner's text and the index.
    EXPECT_EQ(pool.worker_count(), 3u); // the number asked for
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 2}));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "error qn_app::jobs: 工作线程创建失败 error=\"Resource temporarily "
                        "unavailable\" index=1");
  }
  EXPECT_TRUE(worker_threads::wait_until_gone());
}

TEST(JobSystem, WithoutAnyWorkerEverySendFailsQuietly) {
  PoolOptions options;
  options.spawner = [](std::function<void()>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no threads"));
  };
  LogCapture log;
  // Both spawns fail, so the pool has no worker. send returns false, nothing ever comes back, and
  // one log line is written for each refused worker.
  JobSystem pool(2, options);
  EXPECT_FALSE(pool.send(request({JobKind::Validate{}}, "1")));
  EXPECT_FALSE(pool.try_receive());
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(JobSystem, TrackingCancelsTheTabsOlderValidationOnly) {
  PoolOptions idle;
  // The spawner reports success without running the body. No job ever runs, so tokens change only
  // through the pool's tracking.
  idle.spawner = [](std::function<void()>) -> std::expected<void, std::string> { return {}; };
  JobSystem pool(1, idle);
  CancelToken first, second, other;
  pool.track(1, first);
  pool.track(2, other);
  EXPECT_FALSE(first.is_cancelled());
  // Tracking a second token for tab 1 cancels the first token and replaces it. Tab 2's token is
  // untouched.
  pool.track(1, second);
  EXPECT_TRUE(first.is_cancelled());
  EXPECT_FALSE(second.is_cancelled());
  EXPECT_FALSE(other.is_cancelled());
  ASSERT_EQ(pool.pending().size(), 2u);
  EXPECT_TRUE(pool.pending().at(1).same_as(second));

  pool.cancel(3); // no token: nothing happens
  EXPECT_EQ(pool.pending().size(), 2u);
  // cancel on a tracked tab cancels its token and removes the entry. On an untracked tab it does
  // nothing.
  pool.cancel(1);
  EXPECT_TRUE(second.is_cancelled());
  EXPECT_FALSE(pool.pending().contains(1));
  EXPECT_FALSE(other.is_cancelled());
}

TEST(JobSystem, ConversionsAreKeptUntilTheirTabChangesOrCloses) {
  PoolOptions idle;
  idle.spawner = [](std::function<void()>) -> std::expected<void, std::string> { return {}; };
  JobSystem pool(1, idle);
  auto convert = [](std::uint64_t tab, std::uint64_t revision) {
    return request({JobKind::Convert{"csv", {}}}, "[]", tab, revision);
  };
  auto a = convert(1, 10);
  auto b = convert(2, 20);
  auto c = convert(3, 30);
  auto format = request({JobKind::Format{}}, "[]", 4, 40);
  // These copies are kept before the requests are moved into the pool. They see the cancellations
  // the pool makes, so they share the state of the tokens sent.
  const CancelToken ta = a.token, tb = b.token, tc = c.token, tf = format.token;
  for (auto* r : {&a, &b, &c, &format}) {
    pool.send(std::move(*r));
  }
  EXPECT_EQ(pool.conversions().size(), 3u); // other kinds are never kept

  // Tab 1 unchanged, tab 2 edited, tab 3 closed.
  pool.cancel_outdated_conversions([](std::uint64_t tab) -> std::optional<std::uint64_t> {
    if (tab == 3) {
      return std::nullopt;
    }
    return tab == 1 ? 10 : 21;
  });
  EXPECT_FALSE(ta.is_cancelled());
  EXPECT_TRUE(tb.is_cancelled());
  EXPECT_TRUE(tc.is_cancelled());
  EXPECT_FALSE(tf.is_cancelled());
  ASSERT_EQ(pool.conversions().size(), 1u);
  EXPECT_TRUE(pool.conversions().at(1).token.same_as(ta));

  // A newer conversion of the tab replaces the older; closing the tab cancels it.
  auto newer = convert(1, 10);
  const CancelToken tn = newer.token;
  // A new conversion for tab 1 replaces and cancels the kept one even at the same revision, 10.
  pool.send(std::move(newer));
  EXPECT_TRUE(ta.is_cancelled());
  EXPECT_FALSE(tn.is_cancelled());
  pool.cancel(1);
  EXPECT_TRUE(tn.is_cancelled());
  EXPECT_TRUE(pool.conversions().empty());
}

} // namespace
