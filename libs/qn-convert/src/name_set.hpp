#pragma once
// Helpers of the code generators: a hash of names seeded once per process (so crafted member
// names cannot force collisions), and the set of names already used with the "Name2",
// "Name3" ... uniquing rule.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <unordered_map>
#include <unordered_set>

namespace qn_convert::detail {

inline std::uint64_t name_hash_seed() noexcept {
  static const std::uint64_t value = [] {
    std::uint64_t s = 0x243F6A8885A308D3ULL;
    if (getrandom(&s, sizeof s, 0) != static_cast<ssize_t>(sizeof s)) {
      s ^= reinterpret_cast<std::uintptr_t>(&s);
    }
    return s;
  }();
  return value;
}

// Seeded multiply-mix over eight bytes at a time.
inline std::uint64_t name_hash(std::string_view text) noexcept {
  constexpr std::uint64_t k1 = 0xA0761D6478BD642FULL;
  constexpr std::uint64_t k2 = 0xE7037ED1A0B428DBULL;
  auto mix = [](std::uint64_t a, std::uint64_t b) {
    __uint128_t r = static_cast<__uint128_t>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  std::uint64_t h = name_hash_seed() ^ (text.size() * k1);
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

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return name_hash(text); }
};

// Names handed out so far. A wanted name already taken becomes the wanted name followed by 2,
// 3, ... (the first free one); a counter per wanted name remembers where to go on, which gives
// the same names as trying from 2 every time, because the set only grows.
class NameSet {
public:
  std::string unique(std::string wanted) {
    if (used_.insert(wanted).second) {
      return wanted;
    }
    auto it = next_.try_emplace(wanted, 2).first;
    std::uint64_t n = it->second;
    std::string candidate;
    for (;; ++n) {
      candidate = wanted;
      candidate += std::to_string(n);
      if (used_.insert(candidate).second) {
        break;
      }
    }
    it->second = n + 1;
    return candidate;
  }

  bool contains(std::string_view name) const { return used_.find(name) != used_.end(); }

private:
  std::unordered_set<std::string, NameHash, std::equal_to<>> used_;
  std::unordered_map<std::string, std::uint64_t, NameHash, std::equal_to<>> next_;
};

} // namespace qn_convert::detail
