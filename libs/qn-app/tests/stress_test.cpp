// Many tabs edited quickly while jobs run, tabs closed mid-job: every result must land in its
// own tab and revision, and the pool must shut down cleanly afterwards.

#include "app_jobs_test.hpp"
#include "worker_threads.hpp"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using qn_app::TabStatusKind;
using qn_app::jobs::JobSystem;
using qn_core::IndentStyle;

// A document that names its tab and a nonce, so a value that lands in the wrong tab or from
// an older text shows; every fifth one is broken.
std::string document(std::uint64_t tab, std::uint64_t nonce, std::mt19937& rng) {
  std::string text = "{\"tab\": " + std::to_string(tab) + ", \"nonce\": " + std::to_string(nonce) +
                     ", \"items\": [";
  const int n = static_cast<int>(rng() % 2000);
  for (int i = 0; i < n; ++i) {
    text += (i ? ", " : "") + std::string("{\"k\": \"v") + std::to_string(i) + "\"}";
  }
  text += "]}";
  if (nonce % 5 == 0) {
    text += ",";
  }
  return text;
}

TEST(Stress, ResultsLandOnlyInTheirOwnTabAndRevision) {
  std::mt19937 rng(12345);
  std::uint64_t nonce = 1;
  {
    AppDriver d(JobSystem(4));
    // Outputs a tab may show: those of the jobs started since its text last changed.
    std::map<std::uint64_t, std::set<std::string>> possible_outputs;
    auto edit = [&](std::uint64_t id) {
      d.tab(id).set_content(document(id, nonce++, rng), d.now());
      possible_outputs[id].clear();
    };
    for (int i = 0; i < 8; ++i) {
      edit(d.open(""));
    }

    for (int step = 0; step < 6000; ++step) {
      auto& tabs = d.app.tabs.tabs;
      const std::uint64_t id = tabs[rng() % tabs.size()].id;
      d.activate(id);
      switch (rng() % 10) {
      case 0:
      case 1:
      case 2:
        edit(id);
        break;
      case 3: {
        auto& tab = d.tab(id);
        possible_outputs[id].insert(
            qn_core::format_json(tab.input, tab.sort_keys, tab.indent).value_or(""));
        d.app.start_format();
        break;
      }
      case 4: {
        auto& tab = d.tab(id);
        possible_outputs[id].insert(qn_core::minify_json(tab.input, true).value_or(""));
        tab.sort_keys = true;
        d.app.start_minify();
        break;
      }
      case 5: {
        auto& tab = d.tab(id);
        tab.select_converter("csv");
        possible_outputs[id].insert(
            qn_convert::convert("csv", tab.input, tab.options).value_or(""));
        d.app.start_convert();
        break;
      }
      case 6:
        if (tabs.size() > 2) {
          // Close the tab mid-job, as the tab strip does.
          d.app.jobs.cancel(id);
          std::erase_if(tabs, [&](const qn_app::Tab& t) { return t.id == id; });
          d.app.tabs.active.reset();
          possible_outputs.erase(id);
        } else {
          edit(d.open(""));
        }
        break;
      case 7:
        edit(d.open(""));
        break;
      default:
        break;
      }
      // Several actions may fall into one frame.
      if (rng() % 3 != 0) {
        continue;
      }
      d.advance(std::chrono::milliseconds(rng() % 120));
      d.frame();
      // In every frame: a shown output belongs to the tab's current text, a value to its tab.
      for (const auto& tab : d.app.tabs.tabs) {
        if (!tab.output.empty()) {
          ASSERT_TRUE(possible_outputs[tab.id].contains(tab.output.str())) << "step " << step;
        }
        if (tab.parsed) {
          ASSERT_EQ(tab.parsed->find("tab")->number_text(), std::to_string(tab.id));
        }
      }
    }

    // Let every debounce fall due and every job come home.
    d.advance(1s);
    ASSERT_TRUE(d.pump_until([&] {
      for (const auto& tab : d.app.tabs.tabs) {
        if (tab.status.kind == TabStatusKind::Processing || tab.deadline) {
          return false;
        }
      }
      return true;
    }));
    for (const auto& tab : d.app.tabs.tabs) {
      SCOPED_TRACE(tab.input.str());
      const auto expected = qn_core::parse::parse_json(tab.input, false, false);
      if (expected) {
        ASSERT_TRUE(tab.parsed);
        EXPECT_EQ(*tab.parsed, *expected);
        EXPECT_EQ(tab.parsed->find("tab")->number_text(), std::to_string(tab.id));
        EXPECT_FALSE(tab.parse_error);
        // A conversion that finished after the validation may have failed.
        EXPECT_TRUE(tab.status.kind == TabStatusKind::Done ||
                    tab.status.kind == TabStatusKind::Failed);
      } else {
        EXPECT_FALSE(tab.parsed);
        if (tab.parse_error) {
          EXPECT_EQ(*tab.parse_error, expected.error());
        } else {
          // A failed conversion after the validation clears the parse error.
          EXPECT_EQ(tab.status.kind, TabStatusKind::Failed);
        }
      }
      if (tab.output.empty()) {
        continue;
      }
      EXPECT_TRUE(possible_outputs[tab.id].contains(tab.output.str()));
    }

    // Shut down with work in flight: the workers own what they use and end on their own.
    for (int i = 0; i < 4; ++i) {
      edit(d.app.tabs.tabs.front().id);
      d.activate(d.app.tabs.tabs.front().id);
      d.app.start_format();
    }
  }
  EXPECT_TRUE(worker_threads::wait_until_gone());
}

} // namespace
