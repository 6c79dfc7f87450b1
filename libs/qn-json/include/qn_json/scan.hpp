#pragma once
// Byte scanners shared by the strict reader and the direct writer of the JSON core: they must
// accept exactly the same strings, so they use the same code. None reads past `end`.

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qn_json::scan {

inline bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The first byte at or after p that is not an ASCII digit, or `end`.
inline const char* skip_digits(const char* p, const char* end) {
  while (end - p >= 8) {
    unsigned long long w;
    __builtin_memcpy(&w, p, 8);
    // A byte is a digit when its high nibble is 3 both as it is and with 6 added. A carry out
    // of a byte (0xFA and above) only disturbs later bytes, past a byte already not a digit.
    constexpr unsigned long long high = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr unsigned long long three = 0x3030303030303030ULL;
    unsigned long long off =
        ((w & high) ^ three) | (((w + 0x0606060606060606ULL) & high) ^ three);
    if (off != 0) {
      return p + __builtin_ctzll(off) / 8;
    }
    p += 8;
  }
  while (p != end && is_digit(*p)) {
    ++p;
  }
  return p;
}

#ifdef __SSE2__
// The end of a valid number starting at p, which has 16 bytes or more to read; null for an
// error, which the byte-by-byte path then places. The digit runs inside the first 16 bytes come
// from one load (the bits of the bytes that are not digits mark where each run ends); only a run
// reaching past them is followed byte by byte.
inline const char* number_end(const char* p, const char* end) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Signed compares: bytes 0x80 and above are negative, below '0'.
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(digit)) ^ 0xFFFFu;
  auto digits_end = [&](const char* from) {
    auto k = static_cast<unsigned>(from - p);
    if (k < 16) {
      if (unsigned rest = stops & (~0u << k); rest != 0) {
        return p + __builtin_ctz(rest);
      }
      from = p + 16;
    }
    return skip_digits(from, end);
  };
  const char* first = p + (*p == '-' ? 1 : 0);
  const char* at = digits_end(first);
  if (at == first || (*first == '0' && at > first + 1)) {
    return nullptr;
  }
  if (at != end && *at == '.') {
    const char* fraction = digits_end(at + 1);
    if (fraction == at + 1) {
      return nullptr;
    }
    at = fraction;
  }
  if (at != end && (*at | 0x20) == 'e') {
    const char* exponent = at + 1;
    if (exponent != end && (*exponent == '+' || *exponent == '-')) {
      ++exponent;
    }
    at = digits_end(exponent);
    if (at == exponent) {
      return nullptr;
    }
  }
  return at;
}
#endif

#ifdef __SSE2__
// One bit per byte of v that needs attention inside a string: a quote, a backslash, a control
// character or any byte of a multi-byte character.
inline int string_special_mask(__m128i v) {
  // Signed compare: bytes 0x80..0xFF are negative, so "< 0x20" also catches them.
  __m128i special = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  return _mm_movemask_epi8(special);
}
#endif

// The first byte at or after p that needs attention inside a string: a quote, a backslash, a
// control character or any byte of a multi-byte character; `end` when there is none.
inline const char* skip_plain(const char* p, const char* end) {
#ifdef __SSE2__
  while (end - p >= 16) {
    int mask = string_special_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) {
      return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
    p += 16;
  }
#endif
  while (p != end) {
    auto b = static_cast<unsigned char>(*p);
    if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) {
      break;
    }
    ++p;
  }
  return p;
}

#ifdef __SSE2__
// One bit per byte of v that is not JSON white space.
inline unsigned not_blank_mask(__m128i v) {
  __m128i blank = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
  return static_cast<unsigned>(_mm_movemask_epi8(blank)) ^ 0xFFFFu;
}
#endif

// The first byte at or after p that is not JSON white space, or `end`.
inline const char* skip_space(const char* p, const char* end) {
  while (p != end && is_space(*p)) {
    ++p;
#ifdef __SSE2__
    // Indentation comes in runs, mostly of spaces: past the first blank, look 16 bytes at a
    // time for the first byte that is not a space, and only when that one is a tab or a line
    // break test the block for all four blanks.
    while (end - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      auto other = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) ^
                   0xFFFFu;
      if (other != 0) {
        const char* stop = p + __builtin_ctz(other);
        if (!is_space(*stop)) {
          return stop;
        }
        other = not_blank_mask(v);
        if (other != 0) {
          return p + __builtin_ctz(other);
        }
      }
      p += 16;
    }
#endif
  }
  return p;
}

// Length of a well-formed two-byte character, or a three-byte one outside the lead bytes E0
// and ED (whose second byte has a narrower range); 0 for anything else, which the caller checks
// with the general rule (valid_utf8_sequence).
inline std::size_t common_multibyte_length(const char* p, const char* end) {
  auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  auto b0 = static_cast<unsigned char>(*p);
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    return end - p >= 2 && continuation(p[1]) ? 2 : 0;
  }
  if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED) {
    return end - p >= 3 && continuation(p[1]) && continuation(p[2]) ? 3 : 0;
  }
  return 0;
}

// Moves over text inside a string that starts at p, at a character boundary: well-formed UTF-8
// up to the next quote, backslash or control character, which it returns. Where it cannot
// tell (no wide vector unit, the last bytes of the text, or a malformed sequence), it stops
// early at a character boundary, p itself at the latest, and the caller goes on byte by byte.
const char* skip_valid_text(const char* p, const char* end);

} // namespace qn_json::scan
