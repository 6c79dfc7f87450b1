#include "builder.hpp"

#include "reps.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace qn_json::detail {

namespace {
// Inline texts keep their spare bytes zero, so two inline keys are equal exactly when their
// bytes are; two heap keys with the same bytes share their text.
[[gnu::always_inline]] inline bool same_key(const JsonText& a, const JsonText& b) noexcept {
  auto raw_a = reinterpret_cast<const unsigned char*>(&a);
  auto raw_b = reinterpret_cast<const unsigned char*>(&b);
  if (std::memcmp(raw_a, raw_b, sizeof(JsonText)) == 0) {
    return true;
  }
  return (raw_a[ShortText::INLINE] == ShortText::HEAP_MARK ||
          raw_b[ShortText::INLINE] == ShortText::HEAP_MARK) &&
         a.view() == b.view();
}
// One of 64 bits, from the key's length and its first and last bytes.
std::uint64_t key_fingerprint(std::string_view key) noexcept {
  unsigned h = static_cast<unsigned>(key.size()) * 7;
  if (!key.empty()) {
    h += static_cast<unsigned char>(key.front()) * 3 + static_cast<unsigned char>(key.back());
  }
  return std::uint64_t{1} << (h & 63);
}
} // namespace

namespace {
// Copies one 16-byte value, key or handle.
[[gnu::always_inline]] inline void copy_16(void* to, const void* from) noexcept {
#ifdef __SSE2__
  _mm_storeu_si128(static_cast<__m128i*>(to), _mm_loadu_si128(static_cast<const __m128i*>(from)));
#else
  std::memcpy(to, from, 16);
#endif
}

// A text's 16 bytes, built in registers and written with one store (see short_text).
template <class T> T compose_text(std::string_view s, Arena* arena, unsigned char last) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  if (s.size() <= ShortText::INLINE) {
    unsigned char raw[16] = {};
    if (!s.empty()) {
      std::memcpy(raw, s.data(), s.size());
    }
    std::memcpy(&low, raw, 8);
    std::memcpy(&high, raw + 8, 8);
    high |= static_cast<std::uint64_t>(s.size()) << (8 * (ShortText::INLINE - 8));
  } else {
    low = reinterpret_cast<std::uintptr_t>(text_block(s, arena));
    high = s.size() |
           (static_cast<std::uint64_t>(ShortText::HEAP_MARK) << (8 * (ShortText::INLINE - 8)));
  }
  high |= static_cast<std::uint64_t>(last) << 56;
  return ValueBuilder::from_words<T>(low, high);
}
} // namespace

JsonValue ValueBuilder::text(JsonKind kind, std::string_view s, Arena* arena) {
  return compose_text<JsonValue>(s, arena, static_cast<unsigned char>(kind));
}

JsonText ValueBuilder::key(std::string_view s, Arena* arena) {
  return compose_text<JsonText>(s, arena, 0);
}

ArrayRep* ValueBuilder::array_rep(const JsonValue* items, std::size_t n, Arena* arena) {
  if (n == 0) {
    return nullptr;
  }
  ArrayRep* rep = resize_block<ArrayRep, JsonValue>(nullptr, n, arena);
  // Values hold no pointers into themselves: a byte copy moves them. Most arrays are short,
  // and a call to memcpy costs more than copying a few values in place.
  if (n <= 8) {
    for (std::size_t i = 0; i < n; ++i) {
      copy_16(rep->items() + i, items + i);
    }
  } else {
    std::memcpy(static_cast<void*>(rep->items()), items, n * sizeof(JsonValue));
  }
  rep->size = static_cast<std::uint32_t>(n);
  return rep;
}

JsonValue ValueBuilder::array(JsonValue* items, std::size_t n, Arena* arena) {
  ArrayRep* rep = array_rep(items, n, arena);
  for (std::size_t i = 0; i < n; ++i) {
    items[i].kind_ = JsonKind::Null;
  }
  return container(JsonKind::Array, rep, 0);
}

namespace {
// Whether the n names read are those of `last`, in order, with no name repeated there (it kept
// every member it was built with).
bool same_names(const ObjectRep* last, const JsonText* keys, std::size_t n) noexcept {
  if (last == nullptr || last->size != n || last->cap != n ||
      (n > KeyIndex::MIN_MEMBERS && last->inline_table() == nullptr)) {
    return false;
  }
  const JsonMember* members = last->members();
  for (std::size_t i = 0; i < n; ++i) {
    if (!same_key(members[i].key_text(), keys[i])) {
      return false;
    }
  }
  return true;
}
} // namespace

bool ValueBuilder::object(JsonText* keys, JsonValue* values, std::size_t n, Arena* arena,
                          bool reject_duplicates, ObjectShape& shape, ObjectRep*& out,
                          std::string& duplicate) {
  out = nullptr;
  if (n == 0) {
    return true;
  }
  // Large objects get their index up front in their own block, sized for every member: one
  // probe per key both finds a repeat and records a new name.
  std::uint32_t* table = nullptr;
  ObjectRep* rep;
  // Records repeat their objects' names: the names of the last object of this size, when they
  // match, need no check for a repeat, and a large object's index fits them all.
  const ObjectRep*& last = shape.last[n % ObjectShape::SLOTS];
  const bool same_as_last = same_names(last, keys, n);
  if (n > KeyIndex::MIN_MEMBERS) {
    if (n > UINT32_MAX / 4) {
      throw std::length_error("JSON container too large");
    }
    const std::size_t slots = KeyIndex::slots_for(n);
    std::size_t member_bytes = sizeof(ObjectRep) + n * sizeof(JsonMember);
    rep = static_cast<ObjectRep*>(
        block_alloc(member_bytes + (slots + 1) * sizeof(std::uint32_t), arena));
    rep->size = 0;
    rep->cap = static_cast<std::uint32_t>(n);
    table = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(rep) + member_bytes);
    table[0] = static_cast<std::uint32_t>(slots - 1);
    if (same_as_last) {
      std::memcpy(table + 1, last->inline_table() + 1, slots * sizeof(std::uint32_t));
    } else {
      std::memset(table + 1, 0xFF, slots * sizeof(std::uint32_t));
    }
    rep->index = reinterpret_cast<KeyIndex*>(reinterpret_cast<std::uintptr_t>(table) | 1);
  } else {
    rep = resize_block<ObjectRep, JsonMember>(nullptr, n, arena);
  }
  JsonMember* members = rep->members();
  if (same_as_last) {
    for (std::size_t i = 0; i < n; ++i) {
      copy_16(&members[i].key_, &keys[i]);
      copy_16(&members[i].value, &values[i]);
    }
    rep->size = static_cast<std::uint32_t>(n);
    out = rep;
    return true;
  }
  // Small objects: a 64-bit mask of a cheap key fingerprint skips the scan for every key
  // whose fingerprint has not been seen, which is nearly every key of a normal object.
  std::uint64_t fingerprints = 0;
  // The count stays in a register: kept in the block, every member stored would reload it.
  std::uint32_t size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t existing = JsonObject::npos;
    if (table != nullptr) {
      existing = inline_probe(table, members, keys[i].view(), size);
    } else if (std::uint64_t bit = key_fingerprint(keys[i].view()); (fingerprints & bit) == 0) {
      fingerprints |= bit;
    } else {
      for (std::size_t j = 0; j < size; ++j) {
        if (same_key(members[j].key_, keys[i])) {
          existing = j;
          break;
        }
      }
    }
    if (existing != JsonObject::npos) {
      if (reject_duplicates) {
        duplicate = std::string(keys[i].view());
        // The members moved so far go with the object dropped here; the caller still
        // destroys the rest.
        for (std::size_t j = 0; j < i; ++j) {
          keys[j].buf_[ShortText::INLINE] = 0;
          values[j].kind_ = JsonKind::Null;
        }
        rep->size = size;
        JsonValue dropped = container(JsonKind::Object, rep, 0);
        return false;
      }
      // The value dropped here may hold a remembered object.
      shape = ObjectShape();
      members[existing].value = std::move(values[i]);
      // Every key is used up, as every value: the caller drops them without destructors.
      keys[i] = JsonText();
      continue;
    }
    // Keys and values hold no pointers into themselves: byte copies move them.
    copy_16(&members[size].key_, &keys[i]);
    copy_16(&members[size].value, &values[i]);
    ++size;
  }
  rep->size = size;
  // An object that shrank through repeated names may no longer need its index.
  if (table != nullptr && rep->size <= KeyIndex::MIN_MEMBERS) {
    rep->index = nullptr;
  }
  if (rep->size == n) {
    last = rep;
  }
  out = rep;
  return true;
}

} // namespace qn_json::detail
