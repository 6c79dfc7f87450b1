#pragma once
// Open-addressing hash index from key to member position, kept beside large objects.

#include <cstdint>
#include <string_view>
#include <vector>

#include "qn_json/value.hpp"

namespace qn_json::detail {

class KeyIndex {
public:
  // Objects up to this size are searched linearly.
  static constexpr std::size_t kMinMembers = 12;

  void rebuild(const JsonMember* members, std::size_t n);
  void add(const JsonMember* members, std::size_t n, std::size_t i);
  std::size_t find(const JsonMember* members, std::string_view key) const noexcept;
  static std::uint64_t hash(std::string_view key) noexcept;

private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  static std::uint64_t seed() noexcept;
  void place(const JsonMember* members, std::size_t i);
  std::vector<std::uint32_t> slots_;
};

} // namespace qn_json::detail
