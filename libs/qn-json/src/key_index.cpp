/*
 * Finds object members by key through open-addressed hash tables whose slots hold member indexes.
 * Two layouts share probe_slot: an inline table whose first word is passed as the mask, with its
 * slots following it, and KeyIndex, a vector of slots hashed with its own seed_. A lookup probes
 * until it finds the key or an empty slot, and an insertion writes the new member's index into
 * that empty slot.
 */
#include "key_index.hpp"

#include "reps.hpp"

#include <algorithm>

namespace qn_json::detail {

// The position of `key` in an inline table, or npos; with `add`, a missing key is recorded at
// position `add` (the table has room for every member).
std::size_t inline_probe(std::uint32_t* table, const JsonMember* members, std::string_view key,
                         std::size_t add) noexcept {
  std::uint32_t* slots = table + 1;
  std::size_t s = probe_slot(slots, table[0], members, key, seeded_hash(key));
  if (slots[s] != EMPTY_SLOT) {
    return slots[s];
  }
  if (add != JsonObject::npos) {
    slots[s] = static_cast<std::uint32_t>(add);
  }
  return JsonObject::npos;
}

std::uint64_t KeyIndex::hash(std::string_view key) const noexcept {
  return seeded_hash(key, seed_);
}

void KeyIndex::reset(std::size_t n) {
  slots_.assign(slots_for(n), EMPTY_SLOT);
}

std::size_t KeyIndex::find_or_reserve(const JsonMember* members, std::string_view key,
                                      std::size_t new_index) noexcept {
  std::size_t s = probe_slot(slots_.data(), slots_.size() - 1, members, key, hash(key));
  if (slots_[s] != EMPTY_SLOT) {
    return slots_[s];
  }
  slots_[s] = static_cast<std::uint32_t>(new_index);
  return JsonObject::npos;
}

void KeyIndex::rebuild(const JsonMember* members, std::size_t n, std::size_t room) {
  reset(std::max(n, room));
  for (std::size_t i = 0; i < n; ++i) {
    place(members, i);
  }
}

void KeyIndex::add(const JsonMember* members, std::size_t n, std::size_t i, std::size_t room) {
  // With 8 slots, a fifth member (10 > 8) triggers a rebuild sized by slots_for(max(n, room));
  // otherwise only member i is placed.
  if (n * 2 > slots_.size()) {
    rebuild(members, n, room);
  } else {
    place(members, i);
  }
}

void KeyIndex::place(const JsonMember* members, std::size_t i) {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash(members[i].key()) & mask;
  while (slots_[s] != EMPTY_SLOT) {
    s = (s + 1) & mask;
  }
  slots_[s] = static_cast<std::uint32_t>(i);
}

std::size_t KeyIndex::find(const JsonMember* members, std::string_view key) const noexcept {
  std::size_t s = probe_slot(slots_.data(), slots_.size() - 1, members, key, hash(key));
  return slots_[s] == EMPTY_SLOT ? JsonObject::npos : slots_[s];
}

} // namespace qn_json::detail
