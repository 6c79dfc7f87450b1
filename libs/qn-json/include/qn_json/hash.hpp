#pragma once
// A fast string hash seeded once per process from the system's random source, so that crafted
// member names cannot force the hash tables that index them into collisions.

#include <cstdint>
#include <string_view>

namespace qn_json {

// The process's seed.
std::uint64_t hash_seed() noexcept;

// Seeded multiply-fold mixing, eight bytes at a time.
std::uint64_t seeded_hash(std::string_view text, std::uint64_t seed) noexcept;

inline std::uint64_t seeded_hash(std::string_view text) noexcept {
  return seeded_hash(text, hash_seed());
}

} // namespace qn_json
