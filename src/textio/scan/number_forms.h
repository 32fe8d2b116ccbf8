// The forms of number text that are read without the general rules: the short form and
// the common form. Each form is recognised here and nowhere else; the free-form reader,
// the plain-record reader and the text-to-number conversion all take their texts of
// these forms through these functions. Pure word arithmetic over the text's bytes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/scan/digit_runs.h"

#if defined(__SSE2__) && !DEFSLICE_PORTABLE
#include <emmintrin.h>
#endif

namespace defslice {

// A text is padded when the byte at its `end` is one that no number text holds (a line
// feed, a carriage return or a NUL byte) and the text_padding bytes from `end` on can be
// read: the records of a connection are.
inline constexpr std::size_t text_padding = 16;

// The short form: an optional minus sign, then one to seven digits and exactly one point,
// 2 to 8 bytes after the sign. Nearly every grid value is written so; a text with a plus
// sign is of the common form only, which reads it to the same value.
//
// Its digits joined across the point: `joined` holds eight digit values (each byte xored
// with "0"), the first in the lowest byte, whose number is the text's magnitude times
// 10^(7 - place); `point` is 8 times that place, the point's among the eight bytes.
struct short_form {
  std::uint64_t joined;
  unsigned point;
  bool negative;
};

// The rule of the short form, for the bytes after the sign xored with "0" and moved up
// to end in the highest byte of `values`, digit zeros below them: exactly one of the
// eight bytes is no digit, and that byte is the point. Sets `point` and `joined`.
[[gnu::always_inline]] inline bool join_at_point(std::uint64_t values, unsigned& point, std::uint64_t& joined) {
  const std::uint64_t marks = non_digit_marks(values);
  // No mark at all looks at the lowest byte, a digit.
  point = static_cast<unsigned>(std::countr_zero(marks)) & 56;
  if ((marks & (marks - 1)) != 0 || ((values >> point) & 0xFF) != ('.' ^ '0')) return false;
  // The digits before the point move up one byte, next to those after it. The point's
  // byte and all below it: the mask up to the point's mark.
  const std::uint64_t up_to_point = marks + marks - 1;
  joined = values ^ ((values ^ (values << 8)) & up_to_point);
  return true;
}

// "+" (0x2B) and "-" (0x2D) differ only in bit 1.
[[gnu::always_inline]] inline bool is_sign_byte(char c) {
  return ((static_cast<unsigned char>(c) - static_cast<unsigned>('+')) & ~2u) == 0;
}

// The whole text `text`..`text + length` in the short form. Reads no byte outside it.
[[gnu::always_inline]] inline bool match_short_text(const char* text, std::size_t length, short_form& form) {
  if (length == 0) return false;
  form.negative = text[0] == '-';
  const char* const bytes = text + form.negative;
  const std::size_t rest = length - form.negative;
  // The bytes are read in two overlapping halves, so that none outside them is touched
  // and no branch parts the commonest lengths. Each half is xored before its shift, so
  // the zeros that the shift brings in are digit zeros already. The bits under the
  // bytes, 8 * (8 - rest), are taken modulo 64, as a shift takes its count.
  const unsigned below = 0u - 8 * static_cast<unsigned>(rest);
  std::uint64_t values;
  if (rest - 4 <= 4) [[likely]] {
    std::uint32_t first;
    std::uint32_t last;  // bytes rest - 4 to rest - 1, some of them also in `first`
    std::memcpy(&first, bytes, 4);
    std::memcpy(&last, text + length - 4, 4);  // bytes + rest - 4, read without waiting for the sign
    values = (std::uint64_t{first ^ 0x30303030u} << (below & 63)) | (std::uint64_t{last ^ 0x30303030u} << 32);
  } else if (rest - 2 <= 1) {
    std::uint16_t first;
    std::uint16_t last;
    std::memcpy(&first, bytes, 2);
    std::memcpy(&last, text + length - 2, 2);
    values = (std::uint64_t{static_cast<std::uint16_t>(first ^ 0x3030u)} << (below & 63)) |
             (std::uint64_t{static_cast<std::uint16_t>(last ^ 0x3030u)} << 48);
  } else {
    return false;
  }
  return join_at_point(values, form.point, form.joined);
}

// The short text at `p`, a byte before or at `end` of a padded text, ended by a space, a
// tab or `end`. Returns where the next value is sought: after the blank that ends the
// text, or `end`; nullptr when the text at `p` is of another form. Where the next value
// starts depends only on one look at the bytes for the text's end, so that the reading
// of one text overlaps with that of the next.
[[gnu::always_inline]] inline const char* match_padded_short_text(const char* p, const char* end, short_form& form) {
  form.negative = *p == '-';
  const char* const bytes = p + form.negative;
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  const std::uint64_t values = word ^ digit_bytes_zero;
#if defined(__SSE2__) && !DEFSLICE_PORTABLE
  // The text's end: the first byte at or below a blank, or from 0x80 on, among 16 at
  // once. Kept beside the word form below, which is slower in the grid read and on
  // plain records (the grid_read benchmarks).
  const __m128i look = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_set1_epi8(' ' + 1), look)));
  const unsigned rest = static_cast<unsigned>(std::countr_zero(stops | 0x10000u)) - form.negative;
#else
  // The text's end: the second byte after the sign that is no digit (the first is to be
  // the point), or the byte after the word when it holds no second one.
  const std::uint64_t marks = non_digit_marks(values);
  const unsigned rest = static_cast<unsigned>(std::countr_zero(marks & (marks - 1))) >> 3;
#endif
  // A point and one to seven digits: 2 to 8 bytes.
  if (rest - 2 > 6) return nullptr;
  const char* const after = bytes + rest;
  if (const char stop = *after; stop != ' ') [[unlikely]] {
    if (stop != '\t' && after != end) return nullptr;
  }
  if (!join_at_point(values << (64 - 8 * rest), form.point, form.joined)) return nullptr;
  return after == end ? end : after + 1;
}

// The common form: an optional sign, digits with at most one point (at least one digit),
// then an optional exponent: a letter E, e, D, d, Q or q with an optional sign, or a sign
// alone, and the exponent's digits (none counts as 0).
struct common_form {
  const char* end;                // the byte after the form; nullptr when no digit stands before the exponent
  std::uint64_t digits;           // the mantissa digits read as one integer, when `exact`
  std::int32_t exponent;          // the exponent with its sign, when `exact`
  std::uint32_t fraction_digits;  // mantissa digits after the point, when `exact`
  // At most 19 mantissa digits (leading zeros counted) and at most 4 exponent digits: the
  // value is digits x 10^(exponent - fraction_digits), as decimal_to_real32 takes it.
  bool exact;
  bool negative;
  bool point;
  bool exponent_letter;
  bool exponent_sign;         // a sign stands before the exponent's digits (after a letter or alone)
  bool exponent_digit;        // the exponent has a digit

  bool has_exponent() const { return exponent_letter || exponent_sign; }
};

inline constexpr std::size_t exact_mantissa_digits = 19;
inline constexpr std::size_t exact_exponent_digits = 4;

// How a recogniser reads the digits of a text: one byte at a time (a text of a few
// bytes that ends at its length), eight bytes at a time while eight remain before the
// end, or eight at a time anywhere (a padded text).
enum class text_reading { bytes, words, padded };

// Reads the digits of a mantissa from `p` on, with at most one point among them, into
// `digits` (as one integer, modulo 2^64) and the counts of digits before and after the
// point; returns the byte after them.
template <text_reading reading>
[[gnu::always_inline]] inline const char* read_mantissa(const char* p, const char* end, std::uint64_t& digits,
                                                       std::size_t& integer_digits, std::size_t& fraction_digits,
                                                       bool& point) {
  if constexpr (reading == text_reading::bytes) {
    unsigned digit;
    const char* const first = p;
    while (p != end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) < 10) {
      digits = digits * 10 + digit;
      ++p;
    }
    integer_digits = static_cast<std::size_t>(p - first);
    if (p == end || *p != '.') return p;
    point = true;
    const char* const first_fraction = ++p;
    while (p != end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) < 10) {
      digits = digits * 10 + digit;
      ++p;
    }
    fraction_digits = static_cast<std::size_t>(p - first_fraction);
    return p;
  } else {
    constexpr bool padded = reading == text_reading::padded;
    if constexpr (padded) {
      // Up to seven digits around a point in one word: the digits after the point move
      // down one byte to follow those before it, with the byte after the word on top.
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t values = word ^ digit_bytes_zero;
      const unsigned run = digit_run_length(values);
      if (run < 8) {
        integer_digits = run;
        if (p[run] != '.') {
          digits = digit_run_value(values, run);
          return p + run;
        }
        point = true;
        const std::uint64_t before = (std::uint64_t{1} << (8 * run)) - 1;
        const std::uint64_t joined = (values & before) | ((values >> 8) & ~before) |
                                     (std::uint64_t{static_cast<unsigned char>(p[8]) ^ 0x30u} << 56);
        const unsigned joined_run = digit_run_length(joined);
        if (joined_run < 8) {
          digits = digit_run_value(joined, joined_run);
          fraction_digits = joined_run - run;
          return p + joined_run + 1;
        }
        digits = digit_run_value(values, run);
        return take_digit_run<true>(p + run + 1, end, digits, fraction_digits);
      }
    }
    p = take_digit_run<padded>(p, end, digits, integer_digits);
    if ((!padded && p >= end) || *p != '.') return p;
    point = true;
    return take_digit_run<padded>(p + 1, end, digits, fraction_digits);
  }
}

// The bytes that begin an exponent: its letter, or a sign where an exponent may be
// written without one ("1.0+5").
namespace exponent_byte {
inline constexpr std::uint8_t letter = 1;
inline constexpr std::uint8_t sign = 2;

consteval std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (const char c : {'E', 'e', 'D', 'd', 'Q', 'q'}) classes[static_cast<unsigned char>(c)] = letter;
  classes['+'] = classes['-'] = sign;
  return classes;
}
inline constexpr std::array<std::uint8_t, 256> classes = make_classes();
}  // namespace exponent_byte

constexpr bool is_exponent_letter(char c) {
  return exponent_byte::classes[static_cast<unsigned char>(c)] == exponent_byte::letter;
}

// What may begin the exponent of a common form: its letter only, or also a sign.
enum class exponent_starts : std::uint8_t {
  letter = exponent_byte::letter,
  letter_or_sign = exponent_byte::letter | exponent_byte::sign,
};

// The common form from `text` on, up to `end` or the first byte that does not continue
// it, its digits read as `reading` says and its exponent begun as `starts` allows.
template <text_reading reading, exponent_starts starts>
[[gnu::always_inline]] inline common_form match_common_form(const char* text, const char* end) {
  constexpr bool padded = reading == text_reading::padded;
  const char* p = text;
  bool negative = false;
  if ((padded || p < end) && is_sign_byte(*p)) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t digits = 0;
  std::size_t integer_digits = 0;
  std::size_t fraction_digits = 0;
  bool point = false;
  p = read_mantissa<reading>(p, end, digits, integer_digits, fraction_digits, point);
  const std::size_t mantissa_digits = integer_digits + fraction_digits;
  bool exponent_letter = false;
  bool exponent_sign = false;
  std::int32_t exponent = 0;
  std::size_t exponent_digits = 0;
  const unsigned start = (padded || p < end) && mantissa_digits != 0
                             ? exponent_byte::classes[static_cast<unsigned char>(*p)] & static_cast<unsigned>(starts)
                             : 0;
  if (start != 0) {
    bool exponent_negative = *p == '-';
    ++p;
    if (start == exponent_byte::letter) {
      exponent_letter = true;
      if ((padded || p < end) && is_sign_byte(*p)) {
        exponent_sign = true;
        exponent_negative = *p == '-';
        ++p;
      }
    } else {
      exponent_sign = true;
    }
    // The value wraps beyond 32 bits; it is kept only for a few digits.
    std::uint32_t magnitude = 0;
    const char* const first_digit = p;
    unsigned digit;
    while ((padded || p < end) && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
      magnitude = magnitude * 10 + digit;
      ++p;
    }
    exponent_digits = static_cast<std::size_t>(p - first_digit);
    exponent = static_cast<std::int32_t>(exponent_negative ? 0u - magnitude : magnitude);
  }
  // One return, so that the form stays in registers where it is used.
  return {mantissa_digits != 0 ? p : nullptr,
          digits,
          exponent,
          static_cast<std::uint32_t>(fraction_digits),
          mantissa_digits <= exact_mantissa_digits && exponent_digits <= exact_exponent_digits,
          negative,
          point,
          exponent_letter,
          exponent_sign,
          exponent_digits != 0};
}

}  // namespace defslice
