#include "textio/real_record.h"

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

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
// dropped, all into values[0]. Returns where the next value is sought, or nullptr.
template <bool keep>
[[gnu::always_inline]] inline const char* take_values(const char* p, const char* end, float* values,
                                                     std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The end byte is no blank, so this stops at the end at the latest.
    while (*p == ' ' || *p == '\t') ++p;
    if (p == end) return nullptr;
    float& value = values[keep ? i : 0];
    if (const char* const next = take_short_text(p, end, value); next != nullptr) {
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
  const char* const p = take_values<false>(record, end, &dropped, skipped);
  return p != nullptr && take_values<true>(p, end, values, count) != nullptr;
}

// Eight short texts, scanned, whose values are made together: the digits of each as
// one word (scan_short_number's digit_word) and their number, the number of digits
// after the point, and whether a "-" leads.
struct short_text_batch {
  alignas(32) std::uint64_t digit_words[8];
  alignas(32) std::uint64_t digit_counts[8];
  alignas(32) std::int32_t fraction_digits[8];
  alignas(32) std::uint32_t negatives[8];  // 0 or 1
};

// A text's digits moved up so that its last digit is the highest byte of the word,
// zeros before the first, for four texts from `first` on.
[[gnu::target("avx2,bmi,bmi2")]] inline __m256i aligned_digits(const short_text_batch& batch, int first) {
  const __m256i counts = _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.digit_counts + first));
  const __m256i shifts = _mm256_sub_epi64(_mm256_set1_epi64x(64), _mm256_slli_epi64(counts, 3));
  return _mm256_sllv_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(batch.digit_words + first)), shifts);
}

// The eight values of a batch into values[0..7]. A short text has at most seven
// digits, so its digits d and 10^f (f the digits after the point) are both binary32
// numbers, and d / 10^f, one binary32 division, is its value correctly rounded: the
// value short_decimal_to_real32 gives (checked for every d and f by the tests). The
// quotient is zero or at least 10^-7, so the run's flush-to-zero mode does not touch it.
[[gnu::target("avx2,bmi,bmi2")]] inline void make_batch_values(const short_text_batch& batch, float* values) {
  const __m256i low = aligned_digits(batch, 0);
  const __m256i high = aligned_digits(batch, 4);
  // Pairs of digits (the first one times 10), then fours (the first pair times 100):
  // each text's word gives two 32-bit numbers, its first four digits and its last four.
  const __m256i tens = _mm256_set1_epi16(0x010A);
  const __m256i hundreds = _mm256_set1_epi32(0x0001'0064);
  const __m256i low_fours = _mm256_madd_epi16(_mm256_maddubs_epi16(low, tens), hundreds);
  const __m256i high_fours = _mm256_madd_epi16(_mm256_maddubs_epi16(high, tens), hundreds);
  // Both halves below 10^4: packed to 16 bits and joined, the first times 10^4. The
  // packing interleaves the two registers' 128-bit halves: texts 0 1 4 5 2 3 6 7.
  const __m256i joined = _mm256_madd_epi16(_mm256_packus_epi32(low_fours, high_fours), _mm256_set1_epi32(0x0001'2710));
  const __m256i digits = _mm256_permutevar8x32_epi32(joined, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  const __m256 powers = _mm256_setr_ps(1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f);
  const __m256 divisors = _mm256_permutevar8x32_ps(
      powers, _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.fraction_digits)));
  const __m256 magnitudes = _mm256_div_ps(_mm256_cvtepi32_ps(digits), divisors);
  const __m256i sign_bits =
      _mm256_slli_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(batch.negatives)), 31);
  _mm256_storeu_ps(values, _mm256_or_ps(magnitudes, _mm256_castsi256_ps(sign_bits)));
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
      const short_number number = scan_short_number(p, end);
      if (number.length != 0) {
        batch.digit_words[lane] = number.digit_word;
        batch.digit_counts[lane] = number.digit_count;
        batch.fraction_digits[lane] = -number.scale;
        batch.negatives[lane] = number.negative;
        p = number.next;
        continue;
      }
      const std::size_t length = take_common_text(p, end, other_values[lane]);
      if (length == 0) return nullptr;
      batch.digit_words[lane] = 0;
      batch.digit_counts[lane] = 0;
      batch.fraction_digits[lane] = 0;
      batch.negatives[lane] = 0;
      others |= 1u << lane;
      p += length;
    }
    make_batch_values(batch, values + taken);
    for (; others != 0; others &= others - 1) {
      const unsigned lane = static_cast<unsigned>(std::countr_zero(others));
      values[taken + lane] = other_values[lane];
    }
  }
  return take_values<true>(p, end, values + taken, count - taken);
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
  const char* const p = take_values<false>(record, end, &dropped, skipped);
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
