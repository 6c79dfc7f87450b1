#pragma once
// The application of AppFixture for documents in and out, shared by the tests of opening and
// saving files and of exporting converted outputs: one fixture for the FileActions tests.

#include "app_fixture.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class FileActions : public AppFixture {
protected:
  // Runs the active tab's job with the real worker and waits until it has come back.
  void run_job_to_end(const std::function<void(qn_app::App&)>& start) {
    const std::uint64_t before = tab(0).output_version;
    run([&](qn_app::App& a, qn_app::gui::Gui&) { start(a); });
    for (int i = 0; i < 20000 && tab(0).output_version == before &&
                    tab(0).status.kind != qn_app::TabStatusKind::Failed;
         ++i) {
      run([](qn_app::App& a, qn_app::gui::Gui& g) { a.poll_jobs(g); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};
