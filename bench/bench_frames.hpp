#pragma once
// Frames of a headless page shared by the page benchmarks.

#include "runtime/harness.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <imgui_internal.h>

namespace qn_bench {

// One frame per iteration, each scrolled on by a few rows (or, sideways, columns) with the
// mouse over the scrolled pane, turning back now and then.
inline void scroll_frames(benchmark::State& state, qn_app::harness::Harness& h,
                          const qn_app::harness::Harness::FrameFn& fn, bool sideways) {
  float direction = -1.0f;
  std::int64_t steps = 0;
  for (auto _ : state) {
    if (++steps % 5000 == 0) {
      direction = -direction;
    }
    if (sideways) {
      h.context()->IO.MouseWheelH = direction * 50.0f;
    } else {
      h.context()->IO.MouseWheel = direction * 10.0f;
    }
    h.frame(fn);
  }
}

} // namespace qn_bench
