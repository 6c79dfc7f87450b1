#pragma once
// The blocks behind arrays and objects, shared by the value types and the readers' builder.

#include "block.hpp"
#include "key_index.hpp"
#include "qn_json/value.hpp"

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace qn_json::detail {

// Containers are single blocks: a header (8 bytes for arrays, 16 for objects) followed by the
// elements. Values, keys and handles hold no pointers into themselves, so a block may move with
// realloc.
struct ArrayRep {
  std::uint32_t size;
  std::uint32_t cap;
  JsonValue* items() noexcept { return reinterpret_cast<JsonValue*>(this + 1); }
};

// A large object read by a reader keeps its index inside its own block, after the members:
// a mask and then the slots (member positions, EMPTY_SLOT for none). `index` then holds that
// table's address with the lowest bit set. Any change to the object first trades it for a
// KeyIndex of its own.
struct ObjectRep {
  std::uint32_t size;
  std::uint32_t cap;
  detail::KeyIndex* index;
  JsonMember* members() noexcept { return reinterpret_cast<JsonMember*>(this + 1); }
  const JsonMember* members() const noexcept {
    return reinterpret_cast<const JsonMember*>(this + 1);
  }
  const std::uint32_t* inline_table() const noexcept {
    auto bits = reinterpret_cast<std::uintptr_t>(index);
    return (bits & 1) != 0 ? reinterpret_cast<const std::uint32_t*>(bits & ~std::uintptr_t{1})
                           : nullptr;
  }
  KeyIndex* own_index() const noexcept {
    return (reinterpret_cast<std::uintptr_t>(index) & 1) != 0 ? nullptr : index;
  }
  // Drops an inline table (the caller builds a KeyIndex when it needs one); true when there
  // was one.
  bool forget_inline_table() noexcept {
    if (inline_table() == nullptr) {
      return false;
    }
    index = nullptr;
    return true;
  }
};

// The position of `key` in an inline table, or npos; with `add`, a missing key is recorded at
// position `add` (the table has room for every member).
std::size_t inline_probe(std::uint32_t* table, const JsonMember* members, std::string_view key,
                         std::size_t add) noexcept;

static_assert(sizeof(ArrayRep) == 8 && sizeof(ObjectRep) == 16);

// A new block for `cap` items (from the arena when one is given), or `rep` grown to `cap`.
template <class Rep, class Item>
Rep* resize_block(Rep* rep, std::size_t cap, Arena* arena = nullptr) {
  if (cap > UINT32_MAX) {
    throw std::length_error("JSON container too large");
  }
  std::size_t old_bytes = rep ? sizeof(Rep) + rep->cap * sizeof(Item) : 0;
  std::size_t new_bytes = sizeof(Rep) + cap * sizeof(Item);
  void* p = rep ? block_realloc(rep, old_bytes, new_bytes)
                : block_alloc(new_bytes, arena);
  auto* r = static_cast<Rep*>(p);
  if (rep == nullptr) {
    r->size = 0;
    if constexpr (std::is_same_v<Rep, ObjectRep>) {
      r->index = nullptr;
    }
  }
  r->cap = static_cast<std::uint32_t>(cap);
  return r;
}

} // namespace qn_json::detail
