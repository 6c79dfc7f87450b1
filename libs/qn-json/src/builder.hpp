#pragma once
// Builds values straight into arena blocks for the readers.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "block.hpp"
#include "qn_json/value.hpp"

namespace qn_json::detail {

// The last objects a reader built without a repeated name, one for each member count
// modulo SLOTS (records nest objects of other sizes: a post and its author). A reader's arena
// frees nothing before the read ends, but a repeated name that drops a value forgets them all
// the same, so that nothing leans on a dropped object.
struct ObjectShape {
  static constexpr std::size_t SLOTS = 64;
  const ObjectRep* last[SLOTS] = {};
};

struct ValueBuilder {
  static JsonValue text(JsonKind kind, std::string_view s, Arena* arena);
  // An inline text of at most ShortText::INLINE bytes, copied with one 16-byte load: the
  // caller guarantees 16 readable bytes at s. The spare bytes are zero, as for every inline
  // text. `last` is the 16th byte (a value's kind). The length and kind join the bytes in the
  // register, so the value is written with one store: a byte written after it would stall the
  // 16-byte load that moves the value onto the reader's stack.
  template <class T> static T short_text(const char* s, std::size_t n, unsigned char last = 0) {
    static_assert(sizeof(T) == 16 && ShortText::INLINE == 14);
    T t;
#ifdef __SSE2__
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), positions);
    __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), keep);
    __m128i tail = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(n | (unsigned{last} << 8))), 14);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&t), _mm_or_si128(bytes, tail));
#else
    unsigned char raw[16] = {};
    std::memcpy(raw, s, n);
    raw[ShortText::INLINE] = static_cast<unsigned char>(n);
    raw[15] = last;
    std::memcpy(static_cast<void*>(&t), raw, 16);
#endif
    return t;
  }
  // A value or text from its two 8-byte halves, written with one store (see short_text).
  template <class T> static T from_words(std::uint64_t low, std::uint64_t high) {
    static_assert(sizeof(T) == 16 && std::endian::native == std::endian::little);
    T t;
#ifdef __SSE2__
    __m128i bytes = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&t), bytes);
#else
    std::memcpy(static_cast<void*>(&t), &low, 8);
    std::memcpy(reinterpret_cast<char*>(&t) + 8, &high, 8);
#endif
    return t;
  }
  // A container handle: `bulk` is the count of arena blocks that frees its whole tree at once,
  // 0 to walk it (see JsonValue::bulk_blocks).
  static JsonValue container(JsonKind kind, const void* rep, std::uint32_t bulk) {
    return from_words<JsonValue>(reinterpret_cast<std::uintptr_t>(rep),
                                 bulk | (static_cast<std::uint64_t>(kind) << 56));
  }
  static JsonValue short_value(JsonKind kind, const char* s, std::size_t n) {
    return short_text<JsonValue>(s, n, static_cast<unsigned char>(kind));
  }
  static JsonText key(std::string_view s, Arena* arena);
  // Moves n items into a new array block (null for none) by byte copies: the caller must drop
  // the items without a destructor call.
  static ArrayRep* array_rep(const JsonValue* items, std::size_t n, Arena* arena);
  // Moves n items into a new array; the sources are left null.
  static JsonValue array(JsonValue* items, std::size_t n, Arena* arena);
  // Moves n members into a new object block (null for none) by byte copies: on success the
  // caller must drop every key and value without a destructor call. A repeated key keeps its
  // first place and takes the last value. With reject_duplicates, a repeated key fails and is
  // named in `duplicate`; the members moved before it are left empty, the rest still owned by
  // the caller.
  static bool object(JsonText* keys, JsonValue* values, std::size_t n, Arena* arena,
                     bool reject_duplicates, ObjectShape& shape, ObjectRep*& out,
                     std::string& duplicate);
};

} // namespace qn_json::detail
