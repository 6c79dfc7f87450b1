#include "app_jobs_test.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qn_json/writer.hpp>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qn_app::EditorMode;
using qn_app::TabStatus;
using qn_app::TabStatusKind;
using qn_app::jobs::JobSystem;
using qn_core::IndentStyle;

bool is(const qn_app::Tab& tab, TabStatusKind kind) {
  return tab.status.kind == kind;
}

TEST(JobStarts, NothingStartsWithoutATabATextOrForAnOversizedTab) {
  AppDriver d(JobSystem(1));
  d.app.start_format(); // no tab at all
  d.app.start_convert();

  const auto empty = d.open("");
  const auto oversized = d.open(std::string(67'108'865, ' '));
  for (auto id : {empty, oversized}) {
    d.activate(id);
    d.app.start_format();
    d.app.start_minify();
    d.app.start_convert();
    d.app.start_json5();
    EXPECT_EQ(d.tab(id).status, TabStatus::idle());
  }
  // A job for either would come back Failed (empty input); give the worker time to answer.
  const auto until = std::chrono::steady_clock::now() + 100ms;
  while (std::chrono::steady_clock::now() < until) {
    d.frame();
  }
  EXPECT_EQ(d.tab(empty).status, TabStatus::idle());
  EXPECT_EQ(d.tab(oversized).status, TabStatus::idle());
  EXPECT_EQ(d.tab(oversized).editor_mode, EditorMode::Oversized);
}

TEST(JobStarts, FormatMarksTheTabProcessingAndItsResultLandsInALaterFrame) {
  AppDriver d(JobSystem(2));
  const std::string text = R"({"b": 1, "a": [true, null]})";
  const auto id = d.open(text);
  d.tab(id).indent = IndentStyle::FourSpaces;
  d.tab(id).sort_keys = true;
  d.app.start_format();
  EXPECT_EQ(d.tab(id).status, TabStatus::processing());
  EXPECT_TRUE(d.tab(id).deadline); // the pending validation still runs when due
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  const auto expected = *qn_core::format_json(text, true, IndentStyle::FourSpaces);
  EXPECT_EQ(d.tab(id).output, expected);
  EXPECT_EQ(d.tab(id).summary, qn_app::ByteSummary::of(text.size(), expected.size()));
  // Done and no deadline reached yet: the next repaint is the validation's deadline.
  EXPECT_EQ(d.harness.repaint_request().at, d.tab(id).deadline);

  // Minify replaces the output and the summary; a converted text has none, and the minify
  // summary does not stay beside it.
  d.app.start_minify();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  EXPECT_EQ(d.tab(id).output, *qn_core::minify_json(text, true));
  const auto minified = d.tab(id).summary;
  d.tab(id).select_converter("url-query");
  d.app.start_convert();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  EXPECT_EQ(d.tab(id).output, *qn_convert::convert("url-query", text, d.tab(id).options));
  ASSERT_TRUE(minified);
  EXPECT_FALSE(d.tab(id).summary);
}

TEST(JobStarts, ValidationRunsAfterTheDelayAndReplacesValueAndError) {
  AppDriver d(JobSystem(1));
  const auto id = d.open("[1, 2]");
  d.advance(249ms);
  d.frame();
  EXPECT_EQ(d.tab(id).status, TabStatus::pending());
  EXPECT_EQ(d.harness.repaint_request().at, d.now() + 1ms);
  d.advance(1ms);
  d.frame();
  EXPECT_EQ(d.tab(id).status, TabStatus::processing());
  EXPECT_FALSE(d.tab(id).deadline);
  EXPECT_EQ(d.harness.repaint_request().at, d.now() + 30ms);
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  ASSERT_TRUE(d.tab(id).parsed);
  EXPECT_EQ(*d.tab(id).parsed, *qn_core::parse::parse_json("[1, 2]", false, false));
  EXPECT_FALSE(d.tab(id).parse_error);
  // Settled: no repaint asked for.
  d.frame();
  EXPECT_FALSE(d.harness.repaint_request().at);
  EXPECT_FALSE(d.harness.repaint_request().immediate);

  // Validation is strict, and a failed one leaves no value behind.
  d.tab(id).set_content("[1, 2, // c\n]", d.now());
  d.advance(250ms);
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  EXPECT_FALSE(d.tab(id).parsed);
  ASSERT_TRUE(d.tab(id).parse_error);
  EXPECT_EQ(d.tab(id).parse_error->kind, qn_core::ParseErrorKind::CommentNotAllowed);

  // An emptied tab whose deadline passes goes idle without a job.
  d.tab(id).input = std::string();
  d.tab(id).status = TabStatus::pending();
  d.tab(id).deadline = d.now();
  d.frame();
  EXPECT_EQ(d.tab(id).status, TabStatus::idle());
  EXPECT_FALSE(d.tab(id).deadline);
}

TEST(JobStarts, AnEditWhileFormatRunsDropsTheOlderResult) {
  DeferredWorkers workers;
  AppDriver d(JobSystem(1, workers.options()));
  const auto id = d.open(R"({"old": 1})");
  d.app.start_format();
  d.tab(id).input = R"({"new": 2})";
  d.tab(id).mark_edited(d.now());
  // A second tab's job queued behind it tells when the Format result has been drained.
  const auto marker = d.open("[0]");
  d.app.start_minify();
  workers.start();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(marker), TabStatusKind::Done); }));
  EXPECT_TRUE(d.tab(id).output.empty());
  EXPECT_EQ(d.tab(id).status, TabStatus::pending());

  d.advance(250ms);
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  EXPECT_EQ(*d.tab(id).parsed, *qn_core::parse::parse_json(R"({"new": 2})", false, false));
  EXPECT_TRUE(d.tab(id).output.empty());
}

TEST(JobStarts, EditsWithinTheDelayStartOneValidationAndANewerOneCancelsTheOlder) {
  DeferredWorkers workers;
  AppDriver d(JobSystem(1, workers.options()));
  const auto t0 = d.now();
  const auto id = d.open("[1");
  d.advance(100ms);
  d.tab(id).input = "[1,";
  d.tab(id).mark_edited(d.now());
  d.advance(200ms); // t0 + 300: the first deadline was moved to t0 + 350
  d.frame();
  EXPECT_TRUE(d.app.jobs.pending().empty());
  EXPECT_EQ(d.harness.repaint_request().at, t0 + 350ms);
  d.advance(50ms);
  d.frame();
  ASSERT_EQ(d.app.jobs.pending().size(), 1u);
  const qn_app::jobs::CancelToken first = d.app.jobs.pending().at(id);

  // The first validation still waits in the channel when the next one is sent.
  d.tab(id).input = "[1, 2]";
  d.tab(id).mark_edited(d.now());
  d.advance(250ms);
  d.frame();
  EXPECT_TRUE(first.is_cancelled());
  EXPECT_FALSE(d.app.jobs.pending().at(id).is_cancelled());
  workers.start();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  EXPECT_EQ(*d.tab(id).parsed, *qn_core::parse::parse_json("[1, 2]", false, false));

  // Closing the tab cancels and forgets its token.
  d.app.jobs.cancel(id);
  EXPECT_TRUE(d.app.jobs.pending().empty());
}

TEST(JobStarts, AConversionIsCancelledWhenItsTextChangesOrItsTabCloses) {
  DeferredWorkers workers;
  AppDriver d(JobSystem(1, workers.options()));
  const auto edited = d.open(R"([{"a": 1}])");
  d.tab(edited).select_converter("csv");
  d.app.start_convert();
  ASSERT_TRUE(d.app.jobs.conversions().contains(edited));
  const qn_app::jobs::CancelToken first = d.app.jobs.conversions().at(edited).token;
  // The same text converted again: only the newer conversion is wanted.
  d.app.start_convert();
  EXPECT_TRUE(first.is_cancelled());
  const qn_app::jobs::CancelToken second = d.app.jobs.conversions().at(edited).token;
  d.frame();
  EXPECT_FALSE(second.is_cancelled()); // the text is still the one it started from

  d.tab(edited).input = R"([{"b": 2}])";
  d.tab(edited).mark_edited(d.now());
  d.frame();
  EXPECT_TRUE(second.is_cancelled());
  EXPECT_FALSE(d.app.jobs.conversions().contains(edited));

  const auto closed = d.open(R"([{"c": 3}])");
  d.tab(closed).select_converter("csv");
  d.app.start_convert();
  const qn_app::jobs::CancelToken third = d.app.jobs.conversions().at(closed).token;
  d.app.close_tab(1);
  EXPECT_TRUE(third.is_cancelled());

  // The cancelled jobs come back Cancelled and change nothing; the edited tab's validation
  // brings its own result.
  const auto marker = d.open("[0]");
  d.app.start_minify();
  workers.start();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(marker), TabStatusKind::Done); }));
  EXPECT_TRUE(d.tab(edited).output.empty());
  EXPECT_EQ(d.tab(edited).status, TabStatus::pending());
}

TEST(JobStarts, FailedResultsSetOrClearTheParseError) {
  AppDriver d(JobSystem(1));
  const auto id = d.open("[1,]");
  d.app.start_format();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Failed); }));
  const auto error = qn_core::parse::parse_json("[1,]", false, false).error();
  EXPECT_EQ(d.tab(id).parse_error, error);
  EXPECT_EQ(d.tab(id).status.message, error.display());

  d.tab(id).select_converter("csv");
  d.app.start_convert();
  EXPECT_EQ(d.tab(id).status, TabStatus::processing()); // the Failed text is dropped
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Failed); }));
  EXPECT_FALSE(d.tab(id).parse_error);
  EXPECT_EQ(d.tab(id).status.message,
            qn_convert::convert("csv", "[1,]", d.tab(id).options).error().display());
}

// A failed job leaves the output of an earlier one in view, but it is no longer the tab's
// result (the page dims it; Save neither writes nor exports it), whatever made the job fail and
// whether or not the text changed since that output.
TEST(JobStarts, AFailedJobLeavesTheEarlierOutputNoLongerCurrent) {
  const struct {
    const char* name;
    const char* edited; // the text the failing job gets; null when it is unchanged
    const char* failing_converter;
  } cases[] = {
      {"another converter on the same text", nullptr, "url-query"},
      {"the same converter on an edited text", "[{\"a\": 1}", "table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppDriver d(JobSystem(1));
    const auto id = d.open("[{\"a\": 1}]");
    d.tab(id).select_converter("table");
    d.app.start_convert();
    ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
    ASSERT_TRUE(d.tab(id).saves_new_document());
    const std::string table(d.tab(id).output.view());
    if (c.edited != nullptr) {
      d.tab(id).input.edit() = c.edited;
      d.tab(id).mark_edited(d.now());
    }
    d.tab(id).select_converter(c.failing_converter);
    d.app.start_convert();
    ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Failed); }));
    EXPECT_EQ(d.tab(id).output.view(), table);
    EXPECT_FALSE(d.tab(id).output_is_current());
    EXPECT_FALSE(d.tab(id).saves_new_document());
  }
  // Out of memory, the program's own failure, does the same to a Format output.
  AppDriver d(JobSystem(1));
  const auto id = d.open("[1]");
  d.app.start_format();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  ASSERT_TRUE(d.tab(id).output_is_current());
  d.tab(id).apply_failure({qn_app::jobs::JobError::OutOfMemory{}}, {});
  EXPECT_FALSE(d.tab(id).output_is_current());
  EXPECT_FALSE(d.tab(id).output.empty());
}

// A job started right after an edit fails: the validation that the edit scheduled still runs
// (the window repaints until it is back) but leaves the failure, its text and its error position
// as they were; the next job or edit ends the failure.
TEST(JobStarts, AFailureStaysUntilTheNextJobOrEditWhileTheValidationRunsBehindIt) {
  AppDriver d(JobSystem(1));
  const std::string broken = "a: [1\n";
  const auto id = d.open(broken);
  d.tab(id).options.set("direction", qn_convert::OptionValue(std::string("text-to-json")));
  d.app.start_convert();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Failed); }));
  const TabStatus failure = d.tab(id).status;
  EXPECT_EQ(failure.message,
            qn_convert::convert("yaml", broken, d.tab(id).options).error().display());

  d.advance(250ms); // the edit's validation falls due
  d.frame();
  EXPECT_EQ(d.tab(id).status, failure);
  EXPECT_TRUE(d.tab(id).waits_for_job());
  EXPECT_EQ(d.harness.repaint_request().at, d.now() + 30ms);
  ASSERT_TRUE(d.pump_until([&] { return !d.tab(id).waits_for_job(); }));
  EXPECT_EQ(d.tab(id).status, failure);
  EXPECT_FALSE(d.tab(id).parse_error); // not the strict reader's complaint about YAML
  EXPECT_FALSE(d.tab(id).parsed);
  d.frame();
  EXPECT_FALSE(d.harness.repaint_request().at); // nothing outstanding

  d.app.start_convert();
  EXPECT_EQ(d.tab(id).status, TabStatus::processing());
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Failed); }));
  d.tab(id).mark_edited(d.now());
  EXPECT_EQ(d.tab(id).status, TabStatus::pending());
}

TEST(JobStarts, WithoutWorkersATabStaysProcessingAndTheWindowKeepsPolling) {
  qn_app::jobs::PoolOptions none;
  none.spawner = [](std::function<void()>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("no threads"));
  };
  AppDriver d(JobSystem(1, none));
  const auto id = d.open("[1]");
  d.app.start_json5();
  for (int i = 0; i < 3; ++i) {
    d.frame();
    EXPECT_EQ(d.tab(id).status, TabStatus::processing());
    EXPECT_EQ(d.harness.repaint_request().at, d.now() + 30ms);
    d.advance(30ms);
  }
}

TEST(JobStarts, ResultsOfAClosedTabAreDropped) {
  DeferredWorkers workers;
  AppDriver d(JobSystem(1, workers.options()));
  const auto closed = d.open("[1]");
  d.app.start_format();
  d.app.jobs.cancel(closed);
  d.app.tabs.tabs.erase(d.app.tabs.tabs.begin());
  const auto marker = d.open("[2]");
  d.app.start_format();
  workers.start();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(marker), TabStatusKind::Done); }));
  EXPECT_EQ(d.app.tabs.tabs.size(), 1u);
  EXPECT_EQ(d.tab(marker).output, "[\n  2\n]");
}

TEST(SharedTexts, AJobReadsTheTextItWasGivenWhileTheTabIsEdited) {
  DeferredWorkers workers;
  AppDriver d(JobSystem(1, workers.options()));
  const auto id = d.open("[1]");
  const std::string* sent = &d.tab(id).input.str();
  d.app.start_format();
  // The request holds the tab's own string: nothing was copied to send it.
  EXPECT_EQ(&d.tab(id).input.str(), sent);
  // An edit while the job waits works on a copy, so the job still formats "[1]".
  d.tab(id).input.edit() = "[7]";
  EXPECT_NE(&d.tab(id).input.str(), sent);
  const auto rev = d.tab(id).revision;
  workers.start();
  qn_app::Tab& tab = d.tab(id);
  std::optional<qn_app::jobs::JobResult> result;
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!(result = d.app.jobs.try_receive()) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(result);
  ASSERT_EQ(result->revision(), rev);
  const auto* formatted = std::get_if<qn_app::jobs::JobResult::Formatted>(&result->value);
  ASSERT_TRUE(formatted);
  EXPECT_EQ(formatted->output, "[\n  1\n]");
  EXPECT_EQ(tab.input, "[7]");
  // Once unshared, further edits stay in place.
  const std::string* own = &tab.input.str();
  tab.input.edit() += " ";
  EXPECT_EQ(&tab.input.str(), own);
}

TEST(SharedTexts, AReplacedValidationWaitingForAWorkerLetsGoOfItsText) {
  DeferredWorkers workers;
  AppDriver d(JobSystem(1, workers.options()));
  const auto id = d.open("[1]");
  d.app.start_format(); // not a validation: never cancelled, keeps its text
  d.advance(qn_app::VALIDATION_DELAY);
  d.frame(); // the first validation waits in the queue
  const std::weak_ptr<const std::string> first = d.tab(id).input.share();
  d.tab(id).input.edit() = "[2]";
  d.tab(id).mark_edited(d.now());
  d.advance(qn_app::VALIDATION_DELAY);
  d.frame(); // the second replaces it
  // The format request still holds the first text; nothing else does once the releasing
  // thread has run.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (first.use_count() > 1 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(first.use_count(), 1);
  workers.start();
  ASSERT_TRUE(d.pump_until(
      [&] { return is(d.tab(id), TabStatusKind::Done) && d.tab(id).parsed.has_value(); }));
  EXPECT_TRUE(first.expired());
  std::string parsed;
  ASSERT_TRUE(qn_json::write_compact(*d.tab(id).parsed, parsed));
  EXPECT_EQ(parsed, "[2]");
}

TEST(SharedTexts, ACopyForAnEditKeepsRoomForTheTypingThatFollows) {
  qn_app::SharedText text(std::string(100'000, 'a'));
  const auto held = text.share();
  std::string& own = text.edit();
  EXPECT_NE(&own, held.get());
  EXPECT_EQ(own, *held);
  const char* data = own.data();
  own.insert(1, std::string(1000, 'b'));
  EXPECT_EQ(own.data(), data); // no second copy
  EXPECT_EQ(*held, std::string(100'000, 'a'));
}

TEST(SharedTexts, ReplacedValuesLeaveTheTabAndTheWindowThread) {
  AppDriver d(JobSystem(2));
  const auto id = d.open("{\"a\": [1, 2, 3]}");
  d.advance(qn_app::VALIDATION_DELAY);
  ASSERT_TRUE(d.pump_until([&] { return d.tab(id).parsed.has_value(); }));
  d.app.start_format();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(id), TabStatusKind::Done); }));
  // The pump hands what a result replaced to the releasing thread in the same frame.
  d.tab(id).set_content("[2]", d.now());
  EXPECT_FALSE(d.tab(id).leftovers.empty());
  d.frame();
  EXPECT_TRUE(d.tab(id).leftovers.empty());
  EXPECT_FALSE(d.tab(id).parsed);
  EXPECT_TRUE(d.tab(id).output.empty());
}

TEST(SharedTexts, ATabClosedWhileItsBigJobRunsTakesNoResultAndLosesNothingElse) {
  AppDriver d(JobSystem(2));
  std::string big = "[";
  for (int i = 0; i < 200'000; ++i) {
    big += "{\"k\": " + std::to_string(i) + "},";
  }
  big.back() = ']';
  const auto closed = d.open(big);
  const auto kept = d.open("[1, 2]");
  d.activate(closed);
  d.app.start_format();
  d.app.jobs.cancel(closed);
  d.app.tabs.tabs.erase(d.app.tabs.tabs.begin());
  d.app.pages.forget(closed);
  d.app.tabs.active = 0;
  d.app.start_minify();
  ASSERT_TRUE(d.pump_until([&] { return is(d.tab(kept), TabStatusKind::Done); }));
  EXPECT_EQ(d.tab(kept).output, "[1,2]");
  EXPECT_EQ(d.tab(kept).input, "[1, 2]");
  EXPECT_EQ(d.app.tabs.tabs.size(), 1u);
}

} // namespace
