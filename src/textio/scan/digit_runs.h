// Decimal digits read eight bytes at a time: the word arithmetic behind every digit run
// that the number forms, the token scanner and the conversion read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !DEFSLICE_PORTABLE
#include <emmintrin.h>
#endif

namespace defslice {

// Digit runs are taken eight bytes at a time, the first byte of a word being its lowest.
// Xor with "0" leaves the digit value in a digit byte and a value above 9 in any other.
inline constexpr std::uint64_t digit_bytes_zero = 0x3030303030303030u;

// The high bit of each byte of a word (after the xor with "0") that is no digit. Marks
// after the first are not to be trusted: a byte above 0x89 carries into the next byte.
[[gnu::always_inline]] inline std::uint64_t non_digit_marks(std::uint64_t values) {
  return ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
}

// Number of leading digit bytes of a word after the xor with "0": 0 to 8.
[[gnu::always_inline]] inline unsigned digit_run_length(std::uint64_t values) {
  return static_cast<unsigned>(std::countr_zero(non_digit_marks(values))) >> 3;  // 8 when every byte is a digit
}

// The first `count` (0 to 8) digit values of a word after the xor, read as one integer.
[[gnu::always_inline]] inline std::uint64_t digit_run_value(std::uint64_t values, unsigned count) {
  // Shifted up by the bytes that are not in the run, the run ends in the highest byte,
  // and zeros stand before it; a run of none is zero.
  std::uint64_t d = count == 0 ? 0 : values << ((64 - 8 * count) & 63);
  d = d * 10 + (d >> 8);  // pairs of digits in every other byte
  return (((d & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((d >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// The eight digit values of a word after the xor, read as one integer: digit_run_value
// of all eight, as a binary64.
[[gnu::always_inline]] inline double eight_digit_value(std::uint64_t values) {
#if defined(__SSE2__) && !DEFSLICE_PORTABLE
  // Kept beside the digit_run_value form below, which is slower for short texts
  // (benchmark real32_fixed_4). The digits widened to 16-bit lanes and summed in pairs
  // by three multiply-adds (x10, x100, x10000), which leave the number, below 10^8, in a
  // 32-bit lane.
  const __m128i digits = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(values)), _mm_setzero_si128());
  const __m128i pairs = _mm_madd_epi16(digits, _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10));
  const __m128i fours = _mm_madd_epi16(_mm_packs_epi32(pairs, pairs), _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const __m128i eight =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
  return _mm_cvtsd_f64(_mm_cvtepi32_pd(eight));
#else
  return static_cast<double>(static_cast<std::int64_t>(digit_run_value(values, 8)));
#endif
}

inline constexpr std::uint64_t digit_run_scale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Takes the run of decimal digits at `p`: `value` becomes value x 10^count + the run read
// as an integer (modulo 2^64), `count` grows by the run's length. Returns its end. Reads
// a word at a time while eight bytes remain before `end`, and everywhere when `padded`
// (eight bytes from any place before `end` can be read, and the byte at `end` is no
// digit).
template <bool padded = false>
[[gnu::always_inline]] inline const char* take_digit_run(const char* p, const char* end, std::uint64_t& value,
                                                         std::size_t& count) {
  while (padded || end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t values = word ^ digit_bytes_zero;
    const unsigned run = digit_run_length(values);
    value = value * digit_run_scale[run] + digit_run_value(values, run);
    count += run;
    p += run;
    if (run < 8) return p;
  }
  unsigned digit;
  while (p < end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
    value = value * 10 + digit;
    ++count;
    ++p;
  }
  return p;
}

}  // namespace defslice
