#include "qn_json/hash.hpp"

#include <sys/random.h>

namespace qn_json::detail {

std::uint64_t random_hash_seed() noexcept {
  std::uint64_t s = 0x9E3779B97F4A7C15ULL;
  if (getrandom(&s, sizeof s, 0) != static_cast<ssize_t>(sizeof s)) {
    s ^= reinterpret_cast<std::uintptr_t>(&s);
  }
  return s;
}

// Texts over 16 bytes: 16 bytes per multiply, the last 16 read in one piece (they may overlap
// bytes already mixed).
std::uint64_t seeded_hash_long(std::string_view text, std::uint64_t seed) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  std::uint64_t h = seed ^ (n * HASH_K1);
  // The seed on both sides of every multiply: no input word known in advance can zero one.
  const std::uint64_t k = seed ^ HASH_K1;
  std::uint64_t a;
  std::uint64_t b;
  while (n > 16) {
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    h = hash_mix(a ^ k, b ^ h);
    p += 16;
    n -= 16;
  }
  std::memcpy(&a, p + n - 16, 8);
  std::memcpy(&b, p + n - 8, 8);
  return hash_mix(a ^ k ^ HASH_K2, b ^ h);
}

} // namespace qn_json::detail
