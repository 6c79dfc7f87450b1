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

std::uint64_t seeded_hash_long(std::string_view text, std::uint64_t seed) noexcept {
  std::uint64_t h = seed ^ (text.size() * HASH_K1);
  const char* p = text.data();
  std::size_t n = text.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = hash_mix(h ^ w, HASH_K1);
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  if (n > 0) {
    std::memcpy(&tail, p, n);
  }
  h = hash_mix(h ^ tail, HASH_K2);
  return hash_mix(h, HASH_K1 ^ HASH_K2);
}

} // namespace qn_json::detail
