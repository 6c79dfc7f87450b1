#pragma once
// Open-addressing hash index from key to member position, kept beside large objects.

#include "qn_json/hash.hpp"
#include "qn_json/value.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qn_json::detail {

constexpr std::uint32_t EMPTY_SLOT = UINT32_MAX;

// The slot in a table of member positions (a power of two, mask = size - 1) that holds the
// member named `key`, or the empty slot where that name belongs.
inline std::size_t probe_slot(const std::uint32_t* slots, std::size_t mask,
                              const JsonMember* members, std::string_view key,
                              std::uint64_t hash) noexcept {
  std::size_t s = hash & mask;
  while (slots[s] != EMPTY_SLOT && members[slots[s]].key() != key) {
    s = (s + 1) & mask;
  }
  return s;
}

class KeyIndex {
public:
  // Objects up to this size are searched linearly.
  static constexpr std::size_t MIN_MEMBERS = 12;

  KeyIndex() : seed_(hash_seed()) {}
  // Table slots for n members: a power of two, at least 32 and twice n.
  static std::size_t slots_for(std::size_t n) {
    std::size_t slots = 32;
    while (slots < n * 2) {
      slots *= 2;
    }
    return slots;
  }
  // Sizes the table for n members, dropping what it held.
  void reset(std::size_t n);
  // With `room`, the table is sized for that many members (when more than n).
  void rebuild(const JsonMember* members, std::size_t n, std::size_t room = 0);
  void add(const JsonMember* members, std::size_t n, std::size_t i, std::size_t room = 0);
  // Whether n members fit without the table growing (add would rebuild it).
  bool has_room_for(std::size_t n) const noexcept { return n * 2 <= slots_.size(); }
  std::size_t find(const JsonMember* members, std::string_view key) const noexcept;
  // One probe for building: the position of the member named `key`, or npos after recording
  // `new_index` as that name's position (the caller puts the member there). The table must
  // have room (see reset).
  std::size_t find_or_reserve(const JsonMember* members, std::string_view key,
                              std::size_t new_index) noexcept;
  std::uint64_t hash(std::string_view key) const noexcept;

private:
  void place(const JsonMember* members, std::size_t i);
  std::uint64_t seed_;
  std::vector<std::uint32_t> slots_;
};

} // namespace qn_json::detail
