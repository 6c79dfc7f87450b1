#include "qn_json/scan.hpp"

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QN_SCAN_AVX2 1
#endif

namespace qn_json::scan {

namespace {

// Where a run of checked text ends early: the start of the last character that may reach
// beyond `p` (at most three bytes back), so that the caller resumes at a character boundary.
const char* back_to_boundary(const char* start, const char* p) {
  const char* q = p;
  for (int i = 0; i < 3 && q != start && (static_cast<unsigned char>(q[-1]) & 0xC0) == 0x80;
       ++i) {
    --q;
  }
  if (q != start && static_cast<unsigned char>(q[-1]) >= 0xC0) {
    --q;
  }
  return q;
}

#ifdef QN_SCAN_AVX2

// UTF-8 checked 32 bytes at a time by table look-ups on the high and low nibbles of each byte
// and the one before it, after Keiser and Lemire, "Validating UTF-8 in less than one
// instruction per byte". Each table entry holds the error classes that the nibble allows; a
// byte pair is wrong when all three look-ups share a class.
constexpr std::uint8_t TOO_SHORT = 1 << 0;  // a lead byte followed by a lead or ASCII byte
constexpr std::uint8_t TOO_LONG = 1 << 1;   // ASCII followed by a continuation byte
constexpr std::uint8_t OVERLONG_3 = 1 << 2; // E0 80..9F
constexpr std::uint8_t TOO_LARGE = 1 << 3;  // F4 90..BF, F5..FF
constexpr std::uint8_t SURROGATE = 1 << 4;  // ED A0..BF
constexpr std::uint8_t OVERLONG_2 = 1 << 5; // C0, C1
constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;
constexpr std::uint8_t OVERLONG_4 = 1 << 6; // F0 80..8F
constexpr std::uint8_t TWO_CONTS = 1 << 7;  // a continuation byte where none may follow
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

__attribute__((target("avx2"))) inline __m256i table(std::uint8_t a0, std::uint8_t a1,
                                                       std::uint8_t a2, std::uint8_t a3,
                                                       std::uint8_t a4, std::uint8_t a5,
                                                       std::uint8_t a6, std::uint8_t a7,
                                                       std::uint8_t a8, std::uint8_t a9,
                                                       std::uint8_t a10, std::uint8_t a11,
                                                       std::uint8_t a12, std::uint8_t a13,
                                                       std::uint8_t a14, std::uint8_t a15) {
  return _mm256_setr_epi8(
      static_cast<char>(a0), static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3),
      static_cast<char>(a4), static_cast<char>(a5), static_cast<char>(a6), static_cast<char>(a7),
      static_cast<char>(a8), static_cast<char>(a9), static_cast<char>(a10),
      static_cast<char>(a11), static_cast<char>(a12), static_cast<char>(a13),
      static_cast<char>(a14), static_cast<char>(a15), static_cast<char>(a0),
      static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3), static_cast<char>(a4),
      static_cast<char>(a5), static_cast<char>(a6), static_cast<char>(a7), static_cast<char>(a8),
      static_cast<char>(a9), static_cast<char>(a10), static_cast<char>(a11),
      static_cast<char>(a12), static_cast<char>(a13), static_cast<char>(a14),
      static_cast<char>(a15));
}

// The block shifted up by n bytes, the last n bytes of `previous` coming in at the bottom.
template <int N>
__attribute__((target("avx2"))) inline __m256i prev(__m256i block, __m256i previous) {
  return _mm256_alignr_epi8(block, _mm256_permute2x128_si256(previous, block, 0x21), 16 - N);
}

__attribute__((target("avx2"))) const char* skip_valid_text_avx2(const char* p,
                                                                  const char* end) {
  const char* const start = p;
  const __m256i byte_1_high =
      table(TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
            TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS, TOO_SHORT | OVERLONG_2, TOO_SHORT,
            TOO_SHORT | OVERLONG_3 | SURROGATE,
            TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4);
  const __m256i byte_1_low =
      table(CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4, CARRY | OVERLONG_2, CARRY, CARRY,
            CARRY | TOO_LARGE, CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000,
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000 | SURROGATE,
            CARRY | TOO_LARGE | TOO_LARGE_1000, CARRY | TOO_LARGE | TOO_LARGE_1000);
  const __m256i byte_2_high =
      table(TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
            TOO_SHORT, TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,
            TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,
            TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,
            TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE, TOO_SHORT, TOO_SHORT,
            TOO_SHORT, TOO_SHORT);
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  const __m256i control_max = _mm256_set1_epi8(0x1F);
  // The run starts at a character boundary: the bytes before it count as ASCII.
  __m256i previous = _mm256_setzero_si256();
  while (end - p >= 32) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Quote, backslash or control character (unsigned compare: below 0x20 only).
    __m256i special = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(block, quote), _mm256_cmpeq_epi8(block, backslash)),
        _mm256_cmpeq_epi8(_mm256_min_epu8(block, control_max), block));
    auto special_mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(special));
    __m256i prev1 = prev<1>(block, previous);
    __m256i classes = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(byte_1_high,
                                _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low_nibble)),
            _mm256_shuffle_epi8(byte_1_low, _mm256_and_si256(prev1, low_nibble))),
        _mm256_shuffle_epi8(byte_2_high,
                            _mm256_and_si256(_mm256_srli_epi16(block, 4), low_nibble)));
    // The third and fourth bytes of three- and four-byte characters must be continuations:
    // two bytes back from E0 up, or three back from F0 up, come out at 0x80 or more.
    __m256i third =
        _mm256_subs_epu8(prev<2>(block, previous), _mm256_set1_epi8(static_cast<char>(0x60)));
    __m256i fourth =
        _mm256_subs_epu8(prev<3>(block, previous), _mm256_set1_epi8(static_cast<char>(0x70)));
    __m256i must_continue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i error = _mm256_xor_si256(must_continue, classes);
    auto error_mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(error, _mm256_setzero_si256())));
    error_mask = ~error_mask;
    if (special_mask != 0) {
      // Up to and including the special byte, which shows a character cut short before it.
      unsigned at = static_cast<unsigned>(__builtin_ctz(special_mask));
      std::uint32_t upto = at == 31 ? 0xFFFFFFFFu : (2u << at) - 1;
      if ((error_mask & upto) != 0) {
        return back_to_boundary(start, p);
      }
      return p + at;
    }
    if (error_mask != 0) {
      return back_to_boundary(start, p);
    }
    previous = block;
    p += 32;
  }
  return back_to_boundary(start, p);
}

#endif

const char* skip_valid_text_scalar(const char* p, const char*) {
  return p;
}

using SkipFn = const char* (*)(const char*, const char*);

SkipFn choose_skip_valid_text() {
#ifdef QN_SCAN_AVX2
  if (__builtin_cpu_supports("avx2")) {
    return skip_valid_text_avx2;
  }
#endif
  return skip_valid_text_scalar;
}

const SkipFn skip_valid_text_impl = choose_skip_valid_text();

} // namespace

const char* skip_valid_text(const char* p, const char* end) {
  return skip_valid_text_impl(p, end);
}

} // namespace qn_json::scan
