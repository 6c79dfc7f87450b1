// The JSONPath page drawn headless: the results and their count, copying one, the failures'
// toasts and error lines, and what a new text of the tab clears or keeps.

#include "page_fixture.hpp"
#include "pages/jsonpath_page.hpp"
#include "ui/display_text.hpp"

#include <GLFW/glfw3.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <imgui.h>
#include <optional>
#include <qn_core/parse.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace page_testing;

constexpr const char* STORE = R"({"store":{"book":[
  {"author":"Nigel Rees","title":"Sayings","price":8.95},
  {"author":"Evelyn Waugh","title":"Sword","price":12.99},
  {"author":"Herman Melville","title":"Moby Dick","price":1.50,"meta":{"z":1,"a":"##%s"}}]}})";

class JsonPathPageTest : public PageTest {
protected:
  JsonPathPageTest() : PageTest(ToolKind::JsonPath) {}
  void draw(Gui& g) override {
    pages::TabPages& p = store.of(tab());
    pages::jsonpath_page(g, tab(), p.jsonpath, p, catalog, toasts, clipboard);
  }
  pages::JsonPathPageState& jp() { return state().jsonpath; }
  // The tab's text and, when it is JSON, the value its validation would give.
  void document(std::string text) {
    tab().set_content(text, h.now());
    validated();
  }
  // The validation of the tab's text lands.
  void validated() {
    auto value = qn_core::parse::parse_json(tab().input.view(), false, false);
    tab().store_validation(
        value ? std::optional<qn_json::JsonValue>(std::move(*value)) : std::nullopt, std::nullopt);
    tab().deadline.reset();
    tab().status = qn_app::TabStatus::done(1);
  }
  // A change typed in the editor: the text changed in place, then marked.
  void type_over(std::string text) {
    tab().input.edit() = std::move(text);
    tab().mark_edited(h.now());
  }
  // Run clicked, and one frame more.
  void press_run(std::string query) {
    jp().query = std::move(query);
    frame();
    ASSERT_TRUE(click(label(ui::Run, "actions.execute")));
    frame();
  }
  // Run clicked, and the frame that takes the answer once the query's thread is done (on a
  // loaded machine it may finish later than the frame of Run waits).
  void run(std::string query) {
    press_run(std::move(query));
    if (jp().running) {
      jp().running->probe().wait_finished();
      frame();
    }
  }
  std::string count(std::size_t n) {
    return catalog.tr("desktop.jsonpath.count", {{"count", std::to_string(n)}});
  }
};

TEST_F(JsonPathPageTest, BeforeAnyRunNoMatchAndNoCount) {
  document(STORE);
  frame();
  const std::string text = drawn();
  EXPECT_NE(text.find(catalog.tr("desktop.jsonpath.noMatch")), std::string::npos);
  EXPECT_EQ(text.find(count(0)), std::string::npos);
  EXPECT_TRUE(has("##qn-jsonpath-query"));
}

TEST_F(JsonPathPageTest, AuthorsAreListedInDocumentOrderWithTheCount) {
  document(STORE);
  run("  $.store.book[*].author\t");
  EXPECT_EQ(jp().results, (std::vector<std::string>{"\"Nigel Rees\"", "\"Evelyn Waugh\"",
                                                    "\"Herman Melville\""}));
  EXPECT_FALSE(jp().error.has_value());
  EXPECT_TRUE(toasts.items().empty());
  const std::string text = drawn();
  EXPECT_NE(text.find(count(3)), std::string::npos);
  EXPECT_NE(text.find("\"Evelyn Waugh\""), std::string::npos);
}

TEST_F(JsonPathPageTest, AnObjectResultKeepsMemberOrderAndNumberText) {
  document(STORE);
  run("$.store.book[2]");
  ASSERT_EQ(jp().results.size(), 1u);
  EXPECT_EQ(jp().results[0], R"({"author":"Herman Melville","title":"Moby Dick","price":1.50,)"
                             R"("meta":{"z":1,"a":"##%s"}})");
  EXPECT_NE(drawn().find(R"("a":"##%s")"), std::string::npos);
}

TEST_F(JsonPathPageTest, ClickingTheThirdResultCopiesItWhole) {
  document(STORE);
  run("$..price");
  const std::vector<Item> rows = all("##qn-jsonpath-row");
  ASSERT_EQ(rows.size(), 3u);
  click_at(rows[2]);
  EXPECT_EQ(clipboard.text(), "1.50");
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Success);
  EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.copyValue"));

  clipboard.fail_with(
      qn_platform::ClipboardFailure{qn_platform::ClipboardFailureKind::Occupied, {}});
  click_at(all("##qn-jsonpath-row")[0]);
  EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Error);
  EXPECT_EQ(toast().rfind("剪贴板不可用：", 0), 0u);
}

TEST_F(JsonPathPageTest, ABlankQueryKeepsTheOldResultsAndCallsNoEngine) {
  document(STORE);
  run("$.store.book[*].title");
  ASSERT_EQ(jp().results.size(), 3u);
  for (const char* blank : {"", "   ", "\xE3\x80\x80\t"}) {
    run(blank);
    const std::string required = catalog.tr("desktop.jsonpath.required");
    EXPECT_EQ(toast(), required);
    EXPECT_EQ(jp().error, required);
    EXPECT_TRUE(jp().ran);
    EXPECT_EQ(jp().results.size(), 3u);
    const std::string text = drawn();
    EXPECT_NE(text.find(required), std::string::npos);
    EXPECT_NE(text.find(count(3)), std::string::npos);
    EXPECT_NE(text.find("\"Sword\""), std::string::npos);
  }
}

TEST_F(JsonPathPageTest, FailuresGiveTheirToastAndErrorLine) {
  const std::string invalid_prefix = catalog.tr("desktop.jsonpath.invalid", {{"message", ""}});
  const struct {
    const char* document; // nullptr: not JSON
    std::string query;
    bool required_toast;
    std::string error; // empty: the engine's own text, not checked here
  } cases[] = {
      {nullptr, "$.a", true, "no parsed value"},
      {STORE, "$.store[", false, ""},
      {STORE, std::string(100000, '['), false, ""},
      {STORE, "$" + std::string(10000, '[') + std::string(10000, ']'), false, ""},
      // A regular expression over the cost bound.
      {STORE, "$..book[?search(@.title, '(a|b){1000}(a|b){1000}c')]", false, ""},
  };
  for (const auto& c : cases) {
    document(c.document ? c.document : "{not json");
    jp().results = {"old"};
    run(c.query);
    ASSERT_TRUE(jp().error.has_value()) << c.query.substr(0, 40);
    EXPECT_TRUE(jp().results.empty());
    EXPECT_EQ(toasts.items().back().kind, ui::ToastKind::Error);
    if (c.required_toast) {
      EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.required"));
      EXPECT_EQ(*jp().error, c.error);
    } else {
      EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.invalid", {{"message", *jp().error}}))
          << c.query.substr(0, 40);
    }
    const std::string text = drawn();
    EXPECT_NE(text.find(ui::shown_text(*jp().error).substr(0, 20)), std::string::npos);
    EXPECT_NE(text.find(catalog.tr("desktop.jsonpath.noMatch")), std::string::npos);
  }
}

TEST_F(JsonPathPageTest, NoMatchGivesCountZeroAndNoToast) {
  document(STORE);
  run("$.nothing");
  EXPECT_TRUE(jp().results.empty());
  EXPECT_FALSE(jp().error.has_value());
  EXPECT_TRUE(toasts.items().empty());
  const std::string text = drawn();
  EXPECT_NE(text.find(count(0)), std::string::npos);
  EXPECT_NE(text.find(catalog.tr("desktop.jsonpath.noMatch")), std::string::npos);

  // A pattern that is no I-Regexp matches nothing.
  run("$.store.book[?match(@.title, '(')]");
  EXPECT_TRUE(jp().results.empty());
}

TEST_F(JsonPathPageTest, EnterInTheQueryFieldRunsNothing) {
  document(STORE);
  frame();
  ASSERT_TRUE(h.type_into("##qn-jsonpath-query", "$.store", fn));
  h.press_key(GLFW_KEY_ENTER);
  frame();
  frame();
  EXPECT_EQ(jp().query, "$.store");
  EXPECT_FALSE(jp().ran);
  EXPECT_TRUE(jp().results.empty());
  EXPECT_TRUE(toasts.items().empty());
}

TEST_F(JsonPathPageTest, ANewTextClearsTheResultsButKeepsTheQuery) {
  document(STORE);
  run("$..author");
  ASSERT_EQ(jp().results.size(), 3u);
  document("[1]");
  frame();
  EXPECT_TRUE(jp().results.empty());
  EXPECT_FALSE(jp().ran);
  EXPECT_EQ(jp().query, "$..author");
}

TEST_F(JsonPathPageTest, ARunNeverListsTheMatchesOfAnEarlierText) {
  document(STORE);
  run("$..author");
  ASSERT_EQ(jp().results.size(), 3u);

  // Emptied: no value to query (an empty text is never validated).
  type_over("");
  EXPECT_FALSE(tab().parsed);
  run("$..author");
  EXPECT_TRUE(jp().results.empty());
  EXPECT_EQ(jp().error, "no parsed value");
  EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.required"));

  // A new document and Run at once: the run waits for the new text's value.
  toasts = {};
  type_over(R"([{"author":"New"}])");
  run("$..author");
  EXPECT_FALSE(jp().ran);
  EXPECT_TRUE(jp().results.empty());
  EXPECT_TRUE(toasts.items().empty());
  validated();
  frame();
  EXPECT_EQ(jp().results, std::vector<std::string>{"\"New\""});
  EXPECT_FALSE(jp().error);
  EXPECT_TRUE(toasts.items().empty());

  // Waiting for a text that turns out invalid ends in the no-value failure.
  type_over("[1,");
  run("$..author");
  EXPECT_FALSE(jp().ran);
  validated();
  frame();
  EXPECT_EQ(jp().error, "no parsed value");
  EXPECT_TRUE(jp().results.empty());
}

TEST(JsonPathRun, ResultsPastTheBoundStopWithTheirOwnError) {
  // Ten strings of 100 bytes, each written with its two quotes.
  const auto doc = std::make_shared<const qn_json::JsonValue>(qn_json::JsonValue::array(
      qn_json::JsonArray(10, qn_json::JsonValue::string(std::string(100, 'x')))));
  const struct {
    std::size_t bound;
    bool fits;
  } cases[] = {{1020, true}, {1019, false}, {101, false}};
  for (const auto& c : cases) {
    auto run = pages::JsonPathRun::start("$[*]", doc, 1, c.bound);
    ASSERT_TRUE(run);
    run->probe().wait_finished();
    const std::optional<pages::JsonPathAnswer> answer = run->answer();
    ASSERT_TRUE(answer.has_value()) << c.bound;
    if (c.fits) {
      EXPECT_EQ(answer->results.size(), 10u);
      EXPECT_FALSE(answer->error.has_value());
    } else {
      EXPECT_EQ(answer->error, "results exceed " + std::to_string(c.bound) + " bytes");
      EXPECT_TRUE(answer->results.empty());
    }
  }
}

TEST_F(JsonPathPageTest, ALongResultIsShownCutAndCopiedWhole) {
  widen();
  const std::string long_text = "\"" + std::string(5000, 'y') + "\"";
  document(long_text);
  run("$");
  ASSERT_EQ(jp().results, std::vector<std::string>{long_text});
  const std::string text = drawn_in("qn-jsonpath-results");
  EXPECT_NE(text.find("\"" + std::string(999, 'y') + "…"), std::string::npos);
  EXPECT_EQ(text.find(std::string(1000, 'y')), std::string::npos);
  click_at(all("##qn-jsonpath-row").at(0));
  EXPECT_EQ(clipboard.text(), long_text);
}

// ---- queries off the window thread ----------------------------------------------------------

// A search that keeps the matcher busy for seconds: one string of 1 MB of "a" and "b", and a
// pattern whose matches have no bound in length, so that no window can split the search.
constexpr const char* COSTLY = "$[?search(@.s, 'a[ab]{990,}c')]";

// `bytes` of "a" and "b" in random order.
std::string random_ab(std::size_t bytes, unsigned seed) {
  std::string text(bytes, 'a');
  std::mt19937 random(seed);
  for (char& c : text) {
    c = (random() & 1) != 0 ? 'a' : 'b';
  }
  return text;
}

class JsonPathRunTest : public JsonPathPageTest {
protected:
  // The tab's value: [{"s": 1 MB}, {"n": 1}] (its text stays small; the value is what runs).
  void costly_document() {
    tab().set_content(R"([{"s":"ab"},{"n":1}])", h.now());
    qn_json::JsonObject costly;
    costly.insert("s", qn_json::JsonValue::string(random_ab(1'000'000, 7)));
    qn_json::JsonObject plain;
    plain.insert("n", qn_json::JsonValue::number("1"));
    qn_json::JsonArray items;
    items.push_back(qn_json::JsonValue::object(std::move(costly)));
    items.push_back(qn_json::JsonValue::object(std::move(plain)));
    tab().store_validation(qn_json::JsonValue::array(std::move(items)), std::nullopt);
    tab().deadline.reset();
    tab().status = qn_app::TabStatus::done(1);
  }
  // A costly query started, and a look at its run that outlives the page's hold on it.
  pages::JsonPathRun::Probe start_costly() {
    press_run(COSTLY);
    EXPECT_TRUE(jp().running.has_value());
    return jp().running->probe();
  }
  // The run saw its flag and stopped, without running the search to its end.
  static void expect_stopped(const pages::JsonPathRun::Probe& probe) {
    EXPECT_TRUE(probe.cancel_requested());
    probe.wait_finished();
    EXPECT_TRUE(probe.stopped_by_cancel());
  }
};

TEST_F(JsonPathRunTest, AnOrdinaryQueryAnswersInTheFrameOfRun) {
  document(STORE);
  jp().query = "$..author";
  frame();
  // The click's last frame (the release) runs the query and shows its matches.
  ASSERT_TRUE(click(label(ui::Run, "actions.execute")));
  EXPECT_FALSE(jp().running.has_value());
  EXPECT_EQ(jp().results.size(), 3u);
  EXPECT_NE(drawn_in("qn-jsonpath-results").find("\"Herman Melville\""), std::string::npos);
}

TEST_F(JsonPathRunTest, ACostlyQueryShowsItRunsWhileFramesGoOn) {
  costly_document();
  const auto probe = start_costly();
  EXPECT_TRUE(jp().results.empty());
  EXPECT_FALSE(jp().error.has_value());
  EXPECT_TRUE(toasts.items().empty());
  for (int i = 0; i < 3; ++i) {
    frame();
    EXPECT_NE(drawn().find(catalog.tr("status.processing")), std::string::npos);
    EXPECT_EQ(drawn().find(count(0)), std::string::npos);
    // The window comes back for the answer.
    EXPECT_TRUE(h.repaint_request().at.has_value());
  }
  EXPECT_FALSE(probe.cancel_requested());
}

TEST_F(JsonPathRunTest, ANewRunCancelsTheRunningQueryAndOnlyItsOwnAnswerLands) {
  costly_document();
  const auto probe = start_costly();
  run("$[*].n");
  expect_stopped(probe);
  EXPECT_FALSE(jp().running.has_value());
  for (int i = 0; i < 3; ++i) {
    frame();
  }
  EXPECT_EQ(jp().results, std::vector<std::string>{"1"});
  EXPECT_NE(drawn().find(count(1)), std::string::npos);

  // Also a blank Run, which runs nothing.
  const auto second = start_costly();
  run("  ");
  expect_stopped(second);
  EXPECT_EQ(toast(), catalog.tr("desktop.jsonpath.required"));
}

TEST_F(JsonPathRunTest, AnEditOfTheTextCancelsTheRunningQuery) {
  costly_document();
  const auto probe = start_costly();
  type_over(R"([{"n":2}])");
  frame();
  expect_stopped(probe);
  EXPECT_FALSE(jp().running.has_value());
  EXPECT_FALSE(jp().ran);
  EXPECT_TRUE(jp().results.empty());
  EXPECT_EQ(drawn().find(catalog.tr("status.processing")), std::string::npos);

  // A new text set from outside (a file, Format) cancels it as well.
  costly_document();
  const auto again = start_costly();
  document("[3]");
  frame();
  expect_stopped(again);
  EXPECT_FALSE(jp().running.has_value());
}

TEST_F(JsonPathRunTest, ClosingTheTabCancelsTheRunningQuery) {
  costly_document();
  const auto probe = start_costly();
  store.forget(tab().id);
  expect_stopped(probe);
}

TEST_F(JsonPathRunTest, TheDocumentOutlivesTheTabsHoldWhileTheQueryReadsIt) {
  // A query that reads the document for a second or so and then lands: 200 strings of 2000
  // random "a" and "b" and a "c", which the pattern matches when an "a" stands 501 before it.
  tab().set_content("[1]", h.now());
  qn_json::JsonArray items;
  std::size_t matching = 0;
  for (unsigned i = 0; i < 200; ++i) {
    const std::string s = random_ab(2000, i);
    matching += s[1499] == 'a' ? 1 : 0;
    qn_json::JsonObject item;
    item.insert("s", qn_json::JsonValue::string(s + "c"));
    items.push_back(qn_json::JsonValue::object(std::move(item)));
  }
  tab().store_validation(qn_json::JsonValue::array(std::move(items)), std::nullopt);
  tab().deadline.reset();
  tab().status = qn_app::TabStatus::done(1);
  press_run("$[?search(@.s, 'a[ab]{500}c')].s");
  ASSERT_TRUE(jp().running.has_value());
  // The tab lets go of its value (to the releasing thread, which frees it at once) while the
  // query may still read it; the query's own share keeps it.
  tab().leftovers.add(tab().parsed);
  (void)tab().leftovers.take();
  jp().running->probe().wait_finished();
  frame();
  EXPECT_FALSE(jp().running.has_value());
  EXPECT_EQ(jp().results.size(), matching);
  EXPECT_FALSE(jp().error.has_value());
}

} // namespace
