#include "textio/real_record.h"

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/number_parse.h"
#include "textio/token_scanner.h"

namespace defslice {
namespace {

// The short number text at p, a byte other than a blank before `end` (the form of nearly
// every grid value): stores its value and returns where the next value is sought, after
// the blank that ends the text or at `end`; nullptr when the text is of another form.
[[gnu::always_inline]] inline const char* take_short_text(const char* p, const char* end, float& value) {
  const short_number number = scan_short_number(p, end);
  if (number.length == 0) return nullptr;
  value = short_decimal_to_real32(number.digits, number.scale, number.negative);
  return number.next;
}

// Any other common number text at p; its length, 0 when there is none or its value is
// beyond the digit entry.
std::size_t take_common_text(const char* p, const char* end, float& value) {
  const common_number number = scan_padded_common_number(p, end);
  if (number.length == 0 || !number.exact) return 0;
  const real32_result result = decimal_to_real32(number.digits, number.scale, number.negative);
  if (result.status != conversion_status::ok) return 0;
  // A common text may also end at ")", "/" or ",", which the free form reads as more
  // than a separator.
  const char after = p[number.length];
  if (p + number.length != end && after != ' ' && after != '\t') return 0;
  value = result.value;
  return number.length;
}

// Reads `count` values from p on, into values[0], values[1] ... or, when the values are
// dropped, all into values[0]. A short text is taken by `take_short` (as take_short_text:
// its value stored, where the next value is sought returned, nullptr for another form),
// any other common text by take_common_text. Returns where the next value is sought, or
// nullptr.
template <bool keep, typename short_taker>
[[gnu::always_inline]] inline const char* take_values(const char* p, const char* end, float* values,
                                                     std::size_t count, short_taker take_short) {
  for (std::size_t i = 0; i < count; ++i) {
    // The end byte is no blank, so this stops at the end at the latest.
    while (*p == ' ' || *p == '\t') ++p;
    if (p == end) return nullptr;
    float& value = values[keep ? i : 0];
    if (const char* const next = take_short(p, end, value); next != nullptr) {
      p = next;
      continue;
    }
    const std::size_t length = take_common_text(p, end, value);
    if (length == 0) return nullptr;
    p += length;
  }
  return p;
}

[[gnu::always_inline]] inline bool take_record(const char* record, const char* end, std::size_t skipped,
                                               float* values, std::size_t count) {
  float dropped;
  const char* const p = take_values<false>(record, end, &dropped, skipped, take_short_text);
  return p != nullptr && take_values<true>(p, end, values, count, take_short_text) != nullptr;
}

// Eight short texts, scanned, whose values are made together, one word each: the
// text's digit values moved up so that the last one is the highest byte. The at most
// seven digits leave the lowest byte free, and the high half of every digit byte: the
// lowest byte holds the text's first byte (a "-" makes the value negative), bits 12 to
// 14 the place of the point in the word before the digits were joined (7 minus the
// number of digits after it). Built in memory and read back as two vectors: a place per
// text, no more.
struct short_text_batch {
  alignas(32) std::uint64_t words[8];
};

constexpr int batch_point_shift = 12;
constexpr std::uint64_t batch_details = 0xF0F0'F0F0'F0F0'F0FFu;  // all but the digit values

// The short text at p (a byte other than a blank before `end`) as a batch word, found
// with one 16-byte look: the text runs to the first byte at or below a blank, which must
// be a blank, a tab or the end byte. It is a sign and one to seven digits around a
// point: moved up to end in the highest byte of a word, digit zeros below it, exactly
// one of its bytes, the point, may be no digit. Returns where the next value is sought,
// after the blank that ends the text or at `end`; nullptr when the text is of another
// form. Where the next text starts depends only on the look for the stop, so the
// reading of one text overlaps with the next.
[[gnu::target("avx2,bmi,bmi2")]] inline const char* take_short_text_word(const char* p, const char* end,
                                                                        std::uint64_t& word) {
  // Bytes at or below a blank, and those from 0x80 on, which are no part of a short text.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(' ' + 1), bytes)));
  const auto length = static_cast<unsigned>(std::countr_zero(stops | 0x10000u));  // 16 when none
  const char* const after = p + length;
  const unsigned first = static_cast<unsigned char>(*p);
  // "+" (0x2B) and "-" (0x2D) differ only in bit 1.
  const unsigned sign = ((first - '+') & ~2u) == 0;
  const unsigned rest = length - sign;  // a point and 1 to 7 digits: 2 to 8 bytes
  if (rest - 2 > 6) return nullptr;
  // The stop: a blank, a tab or the end byte.
  if (const char stop = *after; stop != ' ') [[unlikely]] {
    if (stop != '\t' && after != end) return nullptr;
  }
  std::uint64_t text;
  std::memcpy(&text, p + sign, 8);
  // The word as text_to_real32's short road reads it (kept inline here and there: a
  // shared helper cost 1 to 2% more instructions on both roads).
  const std::uint64_t values = (text ^ digit_bytes_zero) << (64 - 8 * rest);
  const std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  const unsigned point = static_cast<unsigned>(std::countr_zero(marks)) & 56;  // 8 x its place
  if ((marks & (marks - 1)) != 0 || ((values >> point) & 0xFF) != ('.' ^ '0')) return nullptr;
  const std::uint64_t up_to_point = ((std::uint64_t{1} << point) << 8) - 1;
  const std::uint64_t joined = (values & ~up_to_point) | ((values << 8) & up_to_point);
  word = joined | first | std::uint64_t{point} << (batch_point_shift - 3);
  return after == end ? end : after + 1;
}

// The eight values of a batch into values[0..7]. A short text has at most seven
// digits, so its digits d and 10^f (f the digits after the point) are both binary32
// numbers, and d / 10^f, one binary32 division, is its value correctly rounded: the
// value short_decimal_to_real32 gives (checked for every d and f by the tests). The
// quotient is zero or at least 10^-7, so the run's flush-to-zero mode does not touch it.
[[gnu::target("avx2,bmi,bmi2")]] inline void make_batch_values(const short_text_batch& batch, float* values) {
  const __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.words));
  const __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.words + 4));
  const __m256i details = _mm256_set1_epi64x(static_cast<long long>(batch_details));
  // Pairs of digits (the first one times 10), then fours (the first pair times 100):
  // each text's word gives two 32-bit numbers, its first four digits and its last four.
  const __m256i tens = _mm256_set1_epi16(0x010A);
  const __m256i hundreds = _mm256_set1_epi32(0x0001'0064);
  const __m256i low_fours = _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_andnot_si256(details, low), tens), hundreds);
  const __m256i high_fours =
      _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_andnot_si256(details, high), tens), hundreds);
  // Both halves below 10^4: packed to 16 bits and joined, the first times 10^4. The
  // packing interleaves the two registers' 128-bit halves: texts 0 1 4 5 2 3 6 7.
  const __m256i joined = _mm256_madd_epi16(_mm256_packus_epi32(low_fours, high_fours), _mm256_set1_epi32(0x0001'2710));
  const __m256i digits = _mm256_permutevar8x32_epi32(joined, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  // The low halves of the words, as 32-bit numbers of texts 0 4 1 5 2 6 3 7, put in order.
  const __m256i low_half = _mm256_set1_epi64x(0xFFFF'FFFF);
  const __m256i mixed = _mm256_or_si256(_mm256_and_si256(low, low_half), _mm256_slli_epi64(high, 32));
  const __m256i firsts = _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  // The permutation reads the low three bits of each place: the point's place p, and
  // 10^(7 - p) the divisor.
  const __m256 powers = _mm256_setr_ps(1e7f, 1e6f, 1e5f, 1e4f, 1e3f, 1e2f, 1e1f, 1e0f);
  const __m256 divisors = _mm256_permutevar8x32_ps(powers, _mm256_srli_epi32(firsts, batch_point_shift));
  const __m256 magnitudes = _mm256_div_ps(_mm256_cvtepi32_ps(digits), divisors);
  const __m256i minus = _mm256_cmpeq_epi32(_mm256_and_si256(firsts, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32('-'));
  const __m256i sign_bits = _mm256_slli_epi32(minus, 31);
  _mm256_storeu_ps(values, _mm256_or_ps(magnitudes, _mm256_castsi256_ps(sign_bits)));
}

// The short text at p as take_short_text takes it, found as take_values_batched finds
// it, for the values before and after the batches: its value made from its batch word
// alone, or, for a value dropped, not made at all.
[[gnu::target("avx2,bmi,bmi2")]] inline const char* pass_short_text_by_word(const char* p, const char* end, float&) {
  std::uint64_t word;
  return take_short_text_word(p, end, word);
}

[[gnu::target("avx2,bmi,bmi2")]] inline const char* take_short_text_by_word(const char* p, const char* end,
                                                                           float& value) {
  std::uint64_t word;
  const char* const next = take_short_text_word(p, end, word);
  if (next == nullptr) return nullptr;
  value = short_decimal_to_real32(static_cast<std::uint32_t>(digit_run_value(word & ~batch_details, 8)),
                                  static_cast<std::int32_t>((word >> batch_point_shift) & 7) - 7,
                                  (word & 0xFF) == '-');
  return next;
}

// take_values<true> that makes the values of short texts eight at a time. A text of
// another form is read on its own, and its place in the batch holds a zero until
// its value is put in.
[[gnu::target("avx2,bmi,bmi2")]] const char* take_values_batched(const char* p, const char* end, float* values,
                                                                 std::size_t count) {
  short_text_batch batch;
  std::size_t taken = 0;
  for (; count - taken >= 8; taken += 8) {
    float other_values[8];
    unsigned others = 0;
#pragma GCC unroll 8
    for (unsigned lane = 0; lane < 8; ++lane) {
      while (*p == ' ' || *p == '\t') ++p;
      if (p == end) return nullptr;
      if (const char* const next = take_short_text_word(p, end, batch.words[lane]); next != nullptr) {
        p = next;
        continue;
      }
      const std::size_t length = take_common_text(p, end, other_values[lane]);
      if (length == 0) return nullptr;
      batch.words[lane] = 0;
      others |= 1u << lane;
      p += length;
    }
    make_batch_values(batch, values + taken);
    for (; others != 0; others &= others - 1) {
      const unsigned lane = static_cast<unsigned>(std::countr_zero(others));
      values[taken + lane] = other_values[lane];
    }
  }
  return take_values<true>(p, end, values + taken, count - taken, take_short_text_by_word);
}

bool take_record_portable(const char* record, const char* end, std::size_t skipped, float* values,
                          std::size_t count) {
  return take_record(record, end, skipped, values, count);
}

// The same source with BMI2's shifts, which take their count from any register and
// leave the flags alone: about 7% fewer instructions per value.
[[gnu::target("bmi,bmi2")]] bool take_record_bmi2(const char* record, const char* end, std::size_t skipped,
                                                  float* values, std::size_t count) {
  return take_record(record, end, skipped, values, count);
}

// The BMI2 code with the values of the kept texts made eight at a time in AVX2.
[[gnu::target("avx2,bmi,bmi2")]] bool take_record_avx2(const char* record, const char* end, std::size_t skipped,
                                                       float* values, std::size_t count) {
  float dropped;
  const char* const p = take_values<false>(record, end, &dropped, skipped, pass_short_text_by_word);
  return p != nullptr && take_values_batched(p, end, values, count) != nullptr;
}

}  // namespace

bool can_run(real_record_code code) {
  const bool bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  switch (code) {
    case real_record_code::portable:
      return true;
    case real_record_code::bmi2:
      return bmi2;
    case real_record_code::avx2:
      return bmi2 && __builtin_cpu_supports("avx2");
  }
  return false;
}

bool take_real_record_as(real_record_code code, const char* record, const char* end, std::size_t skipped,
                         float* values, std::size_t count) {
  switch (code) {
    case real_record_code::avx2:
      return take_record_avx2(record, end, skipped, values, count);
    case real_record_code::bmi2:
      return take_record_bmi2(record, end, skipped, values, count);
    case real_record_code::portable:
      break;
  }
  return take_record_portable(record, end, skipped, values, count);
}

bool take_real_record(const char* record, const char* end, std::size_t skipped, float* values, std::size_t count) {
  static const real_record_code code = can_run(real_record_code::avx2)   ? real_record_code::avx2
                                       : can_run(real_record_code::bmi2) ? real_record_code::bmi2
                                                                         : real_record_code::portable;
  return take_real_record_as(code, record, end, skipped, values, count);
}

}  // namespace defslice
