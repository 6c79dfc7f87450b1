#pragma once
// Open-addressing hash index from key to member position, kept beside large objects.

#include "qn_json/hash.hpp"
#include "qn_json/value.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qn_json::detail {

class KeyIndex {
public:
  // Objects up to this size are searched linearly.
  static constexpr std::size_t MIN_MEMBERS = 12;

  KeyIndex() : seed_(hash_seed()) {}
  // Sizes the table for n members, dropping what it held.
  void reset(std::size_t n);
  void rebuild(const JsonMember* members, std::size_t n);
  void add(const JsonMember* members, std::size_t n, std::size_t i);
  std::size_t find(const JsonMember* members, std::string_view key) const noexcept;
  // One probe for building: the position of the member named `key`, or npos after recording
  // `new_index` as that name's position (the caller puts the member there). The table must
  // have room (see reset).
  std::size_t find_or_reserve(const JsonMember* members, std::string_view key,
                              std::size_t new_index) noexcept;
  std::uint64_t hash(std::string_view key) const noexcept;

private:
  static constexpr std::uint32_t EMPTY_SLOT = UINT32_MAX;
  void place(const JsonMember* members, std::size_t i);
  std::uint64_t seed_;
  std::vector<std::uint32_t> slots_;
};

} // namespace qn_json::detail
