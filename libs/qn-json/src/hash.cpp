#include "qn_json/hash.hpp"

#include <cstring>
#include <sys/random.h>

namespace qn_json {

std::uint64_t hash_seed() noexcept {
  static const std::uint64_t value = [] {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    if (getrandom(&s, sizeof s, 0) != static_cast<ssize_t>(sizeof s)) {
      s ^= reinterpret_cast<std::uintptr_t>(&s);
    }
    return s;
  }();
  return value;
}

std::uint64_t seeded_hash(std::string_view text, std::uint64_t seed) noexcept {
  constexpr std::uint64_t k1 = 0xA0761D6478BD642FULL;
  constexpr std::uint64_t k2 = 0xE7037ED1A0B428DBULL;
  auto mix = [](std::uint64_t a, std::uint64_t b) {
    __uint128_t r = static_cast<__uint128_t>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  std::uint64_t h = seed ^ (text.size() * k1);
  const char* p = text.data();
  std::size_t n = text.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w, k1);
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  if (n > 0) {
    std::memcpy(&tail, p, n);
  }
  h = mix(h ^ tail, k2);
  return mix(h, k1 ^ k2);
}

} // namespace qn_json
