// The short form of a number's text, read a word at a time: the fast path of the one
// scan (number_scan.h) for the texts that nearly every grid value is written as. Every
// text it takes is one that scan_number takes with the common grammar, to the same
// digits and scale; the free-form reader, the plain-record reader and the text-to-number
// conversion try it first. Pure word arithmetic over the text's bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/scan/digit_runs.h"
#include "textio/scan/number_scan.h"

#if defined(__SSE2__) && !DEFSLICE_PORTABLE
#include <emmintrin.h>
#endif

namespace defslice {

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
  // once. Kept beside the word form below, which is slower for the grid read and the
  // plain records (benchmarks grid_read and plain_record_read).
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

}  // namespace defslice
