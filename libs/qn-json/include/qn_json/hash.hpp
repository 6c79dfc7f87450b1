#pragma once
// A fast string hash seeded once per process from the system's random source, so that crafted
// member names cannot force the hash tables that index them into collisions.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace qn_json {

namespace detail {
std::uint64_t random_hash_seed() noexcept;

inline constexpr std::uint64_t HASH_K1 = 0xA0761D6478BD642FULL;
inline constexpr std::uint64_t HASH_K2 = 0xE7037ED1A0B428DBULL;

inline std::uint64_t hash_mix(std::uint64_t a, std::uint64_t b) noexcept {
  __uint128_t r = static_cast<__uint128_t>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

std::uint64_t seeded_hash_long(std::string_view text, std::uint64_t seed) noexcept;
} // namespace detail

// The process's seed.
inline std::uint64_t hash_seed() noexcept {
  static const std::uint64_t value = detail::random_hash_seed();
  return value;
}

// Seeded multiply-fold mixing. Member names are nearly always short: up to 16 bytes are read
// as two (possibly overlapping) words and mixed once, inline.
inline std::uint64_t seeded_hash(std::string_view text, std::uint64_t seed) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  if (n > 16) {
    return detail::seeded_hash_long(text, seed);
  }
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n >= 8) {
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    a = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
        (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
        static_cast<unsigned char>(p[n - 1]);
  }
  using detail::HASH_K1;
  using detail::HASH_K2;
  // The seed on both sides: no input word known in advance can zero a factor.
  return detail::hash_mix(a ^ seed ^ HASH_K1 ^ (n << 56), b ^ seed ^ HASH_K2);
}

inline std::uint64_t seeded_hash(std::string_view text) noexcept {
  return seeded_hash(text, hash_seed());
}

} // namespace qn_json
