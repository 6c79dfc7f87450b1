#pragma once
// Builds values straight into arena blocks for the readers.

#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "block.hpp"
#include "qn_json/value.hpp"

namespace qn_json::detail {

struct ValueBuilder {
  static JsonValue text(JsonKind kind, std::string_view s, Arena* arena);
  // An inline text of at most ShortText::INLINE bytes, copied with one 16-byte load: the
  // caller guarantees 16 readable bytes at s. The spare bytes are zero, as for every inline
  // text.
  template <class T> static T short_text(const char* s, std::size_t n) {
    static_assert(sizeof(T) == 16);
    T t;
#ifdef __SSE2__
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i keep = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), positions);
    __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), keep);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&t), bytes);
#else
    std::memcpy(static_cast<void*>(&t), s, n);
#endif
    t.buf_[ShortText::INLINE] = static_cast<unsigned char>(n);
    return t;
  }
  // Marks a container just built as freed by dropping n arena references at once.
  static void set_bulk(JsonValue& v, std::size_t n) {
    auto count = static_cast<std::uint32_t>(n);
    std::memcpy(v.buf_ + 8, &count, sizeof count);
  }
  static JsonValue short_value(JsonKind kind, const char* s, std::size_t n) {
    JsonValue v = short_text<JsonValue>(s, n);
    v.kind_ = kind;
    return v;
  }
  static JsonText key(std::string_view s, Arena* arena);
  // Moves n items into a new array; the sources are left null.
  static JsonValue array(JsonValue* items, std::size_t n, Arena* arena);
  // Moves n members into a new object, leaving every key and value empty; a repeated key keeps
  // its first place and takes the last value. With reject_duplicates, a repeated key fails and
  // is named in `duplicate`.
  static bool object(JsonText* keys, JsonValue* values, std::size_t n, Arena* arena,
                     bool reject_duplicates, JsonValue& out, std::string& duplicate);
};

} // namespace qn_json::detail
