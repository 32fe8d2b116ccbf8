#include "textio/read/real_record.h"

#if defined(__x86_64__) && !DEFSLICE_PORTABLE
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/convert/number_parse.h"
#include "textio/scan/number_forms.h"
#include "textio/scan/token_scanner.h"

namespace defslice {
namespace {

// Any other common number text at p; its length, 0 when there is none or its value is
// beyond the digit entry. Its value is stored when `keep`; a value only checked is made
// only where it could be beyond the binary32 range: below 10^19 x 10^19 it is not.
template <bool keep>
std::size_t take_common_text(const char* p, const char* end, float& value) {
  const common_number number = scan_padded_common_number(p, end);
  if (number.length == 0 || !number.exact) return 0;
  // A common text may also end at ")", "/" or ",", which the free form reads as more
  // than a separator.
  const char after = p[number.length];
  if (p + number.length != end && after != ' ' && after != '\t') return 0;
  if (!keep && number.scale <= 19) return number.length;
  const real32_result result = decimal_to_real32(number.digits, number.scale, number.negative);
  if (result.status != conversion_status::ok) return 0;
  value = result.value;
  return number.length;
}

// The short text at p, a byte other than a blank before `end`: stores its value (when
// `keep`) and returns where the next value is sought, after the blank that ends the text
// or at `end`; nullptr when the text is of another form.
template <bool keep>
[[gnu::always_inline]] inline const char* take_short_text(const char* p, const char* end, float& value) {
  short_form form;
  const char* const next = match_padded_short_text(p, end, form);
  if (keep && next != nullptr) value = short_form_to_real32(form);
  return next;
}

// Reads `count` values from p on; stores each (when `keep`) in values[0], values[1] ...,
// or drops them (a place is still needed for the value). Returns where the next value
// is sought, or nullptr.
template <bool keep>
[[gnu::always_inline]] inline const char* take_values(const char* p, const char* end, float* values,
                                                      std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The end byte is no blank, so this stops at the end at the latest.
    while (*p == ' ' || *p == '\t') ++p;
    if (p == end) return nullptr;
    float& value = values[keep ? i : 0];
    if (const char* const next = take_short_text<keep>(p, end, value); next != nullptr) {
      p = next;
      continue;
    }
    const std::size_t length = take_common_text<keep>(p, end, value);
    if (length == 0) return nullptr;
    p += length;
  }
  return p;
}

// take_real_record with the values read one by one.
bool take_record_portable(const char* p, const char* end, std::size_t skipped, std::size_t count,
                          std::span<const std::size_t> picks, float* values) {
  float dropped;
  std::size_t at = 0;  // the values before this one have been read
  p = take_values<false>(p, end, &dropped, skipped);
  for (const std::size_t pick : picks) {
    if (p == nullptr) return false;
    p = take_values<false>(p, end, &dropped, pick - at);
    if (p == nullptr) return false;
    p = take_values<true>(p, end, values++, 1);
    at = pick + 1;
  }
  return p != nullptr && take_values<false>(p, end, &dropped, count - at) != nullptr;
}

#if defined(__x86_64__) && !DEFSLICE_PORTABLE

// The bytes of 64 bytes of a record by class, one bit per byte (bit i for byte i):
// blanks (space, tab), digits, points and signs; a byte of any other class is in none.
struct window_classes {
  std::uint64_t blanks;
  std::uint64_t digits;
  std::uint64_t points;
  std::uint64_t signs;
};

constexpr std::size_t window_size = 64;

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline std::uint64_t bits_of(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline __m256i bytes_equal(__m256i bytes, char c) {
  return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline __m256i blank_bytes(__m256i bytes) {
  return _mm256_or_si256(bytes_equal(bytes, ' '), bytes_equal(bytes, '\t'));
}

// Bytes from '0' to '9': those whose distance from '0' is at most 9.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline __m256i digit_bytes(__m256i bytes) {
  const __m256i distance = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(distance, _mm256_set1_epi8(9)), distance);
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline __m256i sign_bytes(__m256i bytes) {
  return _mm256_or_si256(bytes_equal(bytes, '-'), bytes_equal(bytes, '+'));
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline window_classes classify_window(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {bits_of(blank_bytes(low), blank_bytes(high)), bits_of(digit_bytes(low), digit_bytes(high)),
          bits_of(bytes_equal(low, '.'), bytes_equal(high, '.')), bits_of(sign_bytes(low), sign_bytes(high))};
}

// Letters of an exponent (E, D, Q in either case), and the digits 0 and 1, one bit per
// byte of the 64 bytes: looked at only where a window holds bytes of other classes.
struct exponent_classes {
  std::uint64_t letters;
  std::uint64_t low_digits;
};

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline __m256i exponent_letter_bytes(__m256i bytes) {
  const __m256i lower = _mm256_or_si256(bytes, _mm256_set1_epi8(0x20));
  return _mm256_or_si256(_mm256_or_si256(bytes_equal(lower, 'e'), bytes_equal(lower, 'd')), bytes_equal(lower, 'q'));
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline __m256i low_digit_bytes(__m256i bytes) {
  return bytes_equal(_mm256_and_si256(bytes, _mm256_set1_epi8(static_cast<char>(0xFE))), '0');
}

[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline exponent_classes classify_exponents(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {bits_of(exponent_letter_bytes(low), exponent_letter_bytes(high)),
          bits_of(low_digit_bytes(low), low_digit_bytes(high))};
}

// What one window of a record shows: the texts of the common short form that it holds
// whole, from its start on, up to a number asked for.
struct window_texts {
  std::size_t count;     // texts found
  std::uint64_t starts;  // their first bytes
  std::size_t next;      // where the value after them is sought (from the window's start)
  bool stuck;            // the next value is to be read on its own
};

// The window is the 64 bytes from p on: the record's bytes up to `end`, then blanks
// where fewer are left. Its texts of the common short form, of at most 16 bytes, are
// found up to `wanted` of them, up to the first text of another form or one that does
// not end in the window (the window is then stuck at it, or at the blanks before it).
//
// A text of that form is a run of bytes other than blanks: a mantissa in which a sign
// stands only first, exactly one byte is a point, a digit stands next to the point,
// and no byte is of another class; then maybe an exponent letter with a sign or none
// and one or two digits, the first of two being 0 or 1. Its value is below
// 10^15 x 10^19, so it is never beyond the binary32 range. These rules repeat a part of
// the common grammar of the one scan (number_scan.h) to check 64 bytes of texts at once;
// the texts picked are still read by the scan itself (take_values), and the tests hold
// the two to the same texts. Reading every text on its own (take_record_portable) is
// slower for plain records (benchmark plain_record_read).
//
// Added to the run's bits, a point's bit carries through the rest of the run into the
// blank after it: a second point of the run receives a carry (its sum bit is set), and
// a run without a point leaves its blank without one. A letter's bit added the same way
// clears the sum bits from the letter to the run's end: the exponent.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] inline window_texts find_window_texts(const char* p, const char* end,
                                                                              std::size_t wanted) {
  const std::size_t left = static_cast<std::size_t>(end - p);
  alignas(32) char last[window_size];
  const char* window = p;
  if (left < window_size) {
    // The end byte and what follows it read as blanks: the last text ends at the end.
    std::memset(last, ' ', window_size);
    std::memcpy(last, p, left);
    window = last;
  }
  const window_classes c = classify_window(window);
  // The texts that end before a blank of the window, up to the number wanted.
  const std::uint64_t runs = ~c.blanks;
  std::uint64_t ends = runs & (c.blanks >> 1);
  if (ends == 0) return {0, 0, 0, true};
  std::size_t count = static_cast<std::size_t>(std::popcount(ends));
  unsigned last_end;  // the last byte of the last text counted
  if (count > wanted) {
    for (std::size_t i = 1; i < wanted; ++i) ends &= ends - 1;
    last_end = static_cast<unsigned>(std::countr_zero(ends));
    count = wanted;
  } else {
    last_end = 63 - static_cast<unsigned>(std::countl_zero(ends));
  }
  // Up to the blank after the last text counted: the texts' bytes, their first bytes,
  // and the blanks after them.
  const std::uint64_t region = (std::uint64_t{4} << last_end) - 1;
  const std::uint64_t text_bytes = runs & region;
  const std::uint64_t starts = text_bytes & ((c.blanks << 1) | 1);
  const std::uint64_t blanks_after = (text_bytes & (c.blanks >> 1)) << 1;
  const std::uint64_t points = c.points & region;
  const std::uint64_t carried = text_bytes + points;
  std::uint64_t long_runs = text_bytes;  // bit i: bytes i to i + 15 all in a text
  long_runs &= long_runs >> 1;
  long_runs &= long_runs >> 2;
  long_runs &= long_runs >> 4;
  long_runs &= long_runs >> 8;
  const std::uint64_t mantissa_faults = (carried & points) | (blanks_after & ~carried) |
                                        (points & ~((c.digits << 1) | (c.digits >> 1))) |
                                        (long_runs & (text_bytes >> 16));
  const std::uint64_t others = text_bytes & ~(c.digits | c.points | c.signs);
  std::uint64_t faults = mantissa_faults | others | (c.signs & text_bytes & ~starts);
  if (others != 0) {
    // Maybe exponents.
    const exponent_classes e = classify_exponents(window);
    const std::uint64_t letters = e.letters & text_bytes;
    const std::uint64_t exponents = text_bytes & ~(text_bytes + letters);  // from each letter on
    const std::uint64_t exponent_digits = exponents & c.digits;
    // Bytes of other classes but letters; signs first or right after the letter; one
    // letter, no point after it, a digit last; two digits at most, the first 0 or 1.
    faults = mantissa_faults | (others & ~letters) | (c.signs & text_bytes & ~(starts | (letters << 1))) |
             ((text_bytes + letters) & letters) | (points & exponents) | ((blanks_after >> 1) & exponents & ~c.digits) |
             (exponent_digits & (exponent_digits >> 1) & ~(e.low_digits & ~(exponent_digits >> 2)));
  }
  if (faults == 0) return {count, starts, std::min<std::size_t>(last_end + 2, left), false};
  // Only the texts before the first one with a fault.
  const std::uint64_t first_fault = faults & (0 - faults);
  const unsigned cut = 63 - static_cast<unsigned>(std::countl_zero(starts & ((first_fault << 1) - 1)));
  const std::uint64_t starts_before = starts & ((std::uint64_t{1} << cut) - 1);
  return {static_cast<std::size_t>(std::popcount(starts_before)), starts_before, cut, true};
}

// Texts read one by one after a window that found none of the common short form.
constexpr std::size_t texts_read_alone = 8;

// take_real_record with the texts of each window checked together: a text picked is
// converted where it stands, and a text of another form is read on its own, after which
// the next window starts.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] bool take_record_avx2(const char* p, const char* end, std::size_t skipped,
                                                              std::size_t count, std::span<const std::size_t> picks,
                                                              float* values) {
  const std::size_t total = skipped + count;
  std::size_t read = 0;    // values read
  std::size_t picked = 0;  // picks taken
  // The place of the next value picked among all values read, or none.
  const auto pick_place = [&] { return picked < picks.size() ? skipped + picks[picked] : total; };
  std::size_t next_pick = pick_place();
  float dropped;
  while (read < total) {
    const window_texts texts = find_window_texts(p, end, total - read);
    read += texts.count;
    // The picks are ascending: the starts before each are dropped once, so picking many
    // texts of a window costs one step per text.
    std::uint64_t starts = texts.starts;
    for (std::size_t i = read - texts.count; next_pick < read; next_pick = pick_place()) {
      for (; i < next_pick; ++i) starts &= starts - 1;
      if (take_values<true>(p + std::countr_zero(starts), end, values + picked++, 1) == nullptr) return false;
    }
    p += texts.next;
    if (!texts.stuck) continue;
    // The next text one by one; and the next few too where the window found none
    // (texts of other forms one after another), before the next window.
    const std::size_t one_by_one = std::min(texts.count == 0 ? texts_read_alone : 1, total - read);
    for (std::size_t i = 0; i < one_by_one; ++i, ++read) {
      if (read == next_pick) {
        p = take_values<true>(p, end, values + picked++, 1);
        next_pick = pick_place();
      } else {
        p = take_values<false>(p, end, &dropped, 1);
      }
      if (p == nullptr) return false;
    }
  }
  return true;
}

#endif  // the AVX2 code

}  // namespace

bool can_run(real_record_code code) {
  switch (code) {
    case real_record_code::portable: return true;
    case real_record_code::avx2:
#if defined(__x86_64__) && !DEFSLICE_PORTABLE
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt");
#else
      return false;  // not built: another processor, or a build without SIMD code
#endif
  }
  return false;
}

bool take_real_record_as(real_record_code code, const char* record, const char* end, std::size_t skipped,
                         std::size_t count, std::span<const std::size_t> picks, float* values) {
#if defined(__x86_64__) && !DEFSLICE_PORTABLE
  if (code == real_record_code::avx2) return take_record_avx2(record, end, skipped, count, picks, values);
#else
  (void)code;
#endif
  return take_record_portable(record, end, skipped, count, picks, values);
}

bool take_real_record(const char* record, const char* end, std::size_t skipped, std::size_t count,
                      std::span<const std::size_t> picks, float* values) {
  static const real_record_code code =
      can_run(real_record_code::avx2) ? real_record_code::avx2 : real_record_code::portable;
  return take_real_record_as(code, record, end, skipped, count, picks, values);
}

}  // namespace defslice
