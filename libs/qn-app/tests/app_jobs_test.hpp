#pragma once
// An application core driven by the headless harness: the injected clock of the harness
// schedules the validations, real workers run the jobs.

#include "runtime/harness.hpp"
#include "app/app.hpp"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// Workers whose threads start only when the test says so, so that requests can be queued
// before any worker takes one.
struct DeferredWorkers {
  std::vector<std::function<void()>> bodies;

  qn_app::jobs::PoolOptions options() {
    qn_app::jobs::PoolOptions o;
    o.spawner = [this](std::function<void()> body) -> std::expected<void, std::string> {
      bodies.push_back(std::move(body));
      return {};
    };
    return o;
  }
  void start() {
    for (auto& body : bodies) {
      std::thread(std::move(body)).detach();
    }
    bodies.clear();
  }
};

inline qn_platform::config::Settings settings_without_history() {
  qn_platform::config::Settings s;
  s.history.enabled = false;
  return s;
}

struct AppDriver {
  qn_app::harness::Harness harness;
  qn_platform::FakeClipboard clipboard;
  qn_app::App app;

  explicit AppDriver(qn_app::jobs::JobSystem jobs,
                     qn_platform::config::Settings settings = settings_without_history())
      : app(std::move(settings), std::move(jobs), clipboard) {}

  qn_app::gui::TimePoint now() const { return harness.now(); }
  void advance(qn_app::gui::Duration by) { harness.advance(by); }
  void frame() {
    harness.frame([&](qn_app::gui::Gui& g) { app.poll_jobs(g); });
  }
  // Runs frames (the injected clock standing still) until the condition holds; false after
  // twenty seconds of real time.
  bool pump_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      frame();
      if (done()) {
        return true;
      }
      if (std::chrono::steady_clock::now() > until) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  qn_app::Tab& tab(std::uint64_t id) { return *app.tabs.find(id); }
  std::uint64_t open(std::string text) {
    const auto id =
        app.tabs.new_tab(qn_app::ToolKind::Parse, "Parse", qn_core::IndentStyle::TwoSpaces, false);
    tab(id).set_content(std::move(text), now());
    return id;
  }
  void activate(std::uint64_t id) {
    for (std::size_t i = 0; i < app.tabs.tabs.size(); ++i) {
      if (app.tabs.tabs[i].id == id) {
        app.tabs.active = i;
      }
    }
  }
};
