#pragma once
// A matcher of our own for the patterns RE2 cannot be asked to stop: RE2 runs one search to
// its end, and a pattern whose matches have no bound in length cannot be searched window by
// window, so one search of a long text (seconds for 1 MB with a pattern such as a[ab]{990,}c)
// would run on after its query is cancelled. This one steps through the text a character at
// a time and looks at the caller between steps. Like RE2's DFA it caches the sets of
// pattern positions it meets and the step from each on each class of characters, so most
// texts cost a table look-up per character; when the states do not fit its bounded cache it
// steps through the sets of positions without caching them, as RE2's own fallback does.
// Which characters a class or category matches is asked of RE2, so both agree.

#include "pattern_program.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace qn_jsonpath::detail {

enum class Anchoring : std::uint8_t {
  Search, // some part of the text matches
  Whole,  // the whole text matches
};

// The memory the matcher may use for its cached states and character classes in one run;
// a run whose states do not fit keeps stepping through sets of positions without caching.
inline constexpr std::size_t STEP_CACHE_MEMORY = std::size_t{16} << 20;

// How one run went, for tests and benchmarks.
struct StepStats {
  std::size_t states = 0;      // states built
  std::size_t resets = 0;      // times the cache was emptied
  bool uncached = false;       // whether it ended stepping without the cache
  std::size_t peak_memory = 0; // the most bytes the cache held
};

// Runs `look` before it starts and then every few hundred thousand steps; `look` may throw to
// stop the run. `cache_memory` 0 steps through sets of positions from the start.
bool step_match(const StepProgram& program, std::string_view text, Anchoring anchoring,
                const std::function<void()>& look, std::size_t cache_memory = STEP_CACHE_MEMORY,
                StepStats* stats = nullptr);

} // namespace qn_jsonpath::detail
