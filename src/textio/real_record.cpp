#include "textio/real_record.h"

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/number_parse.h"
#include "textio/token_scanner.h"

namespace defslice {
namespace {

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

// The short number text at p, a byte other than a blank before `end`, found with one
// 16-byte look: the text runs to the first byte at or below a blank, which must be a
// blank, a tab or the end byte. It is a sign and one to seven digits around a point:
// moved up to end in the highest byte of a word, digit zeros below it, exactly one of
// its bytes, the point, may be no digit. Returns where the next value is sought, after
// the blank that ends the text or at `end`; nullptr when the text is of another form.
// Sets `digits` to the digit values joined (the last one in the highest byte) and
// `point` to 8 times the point's place before the join. Where the next text starts
// depends only on the look for the stop, so the reading of one text overlaps with the
// next.
[[gnu::always_inline]] inline const char* look_at_short_text(const char* p, const char* end, std::uint64_t& digits,
                                                           unsigned& point) {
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
  // The word as text_to_real32's short road reads it.
  const std::uint64_t values = (text ^ digit_bytes_zero) << (64 - 8 * rest);
  const std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  point = static_cast<unsigned>(std::countr_zero(marks)) & 56;
  if ((marks & (marks - 1)) != 0 || ((values >> point) & 0xFF) != ('.' ^ '0')) return nullptr;
  const std::uint64_t up_to_point = ((std::uint64_t{1} << point) << 8) - 1;
  digits = (values & ~up_to_point) | ((values << 8) & up_to_point);
  return after == end ? end : after + 1;
}

// The short number text at p, a byte other than a blank before `end`: stores its value
// (when `keep`) and returns where the next value is sought, after the blank that ends
// the text or at `end`; nullptr when the text is of another form.
template <bool keep>
[[gnu::always_inline]] inline const char* take_short_text(const char* p, const char* end, float& value) {
  std::uint64_t digits;
  unsigned point;
  const char* const next = look_at_short_text(p, end, digits, point);
  if (keep && next != nullptr) {
    value = short_decimal_to_real32(static_cast<std::uint32_t>(digit_run_value(digits, 8)),
                                    static_cast<std::int32_t>(point >> 3) - 7, *p == '-');
  }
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
    const std::size_t length = take_common_text(p, end, value);
    if (length == 0) return nullptr;
    p += length;
  }
  return p;
}

}  // namespace

bool take_real_record(const char* p, const char* end, std::size_t skipped, std::size_t count,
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

}  // namespace defslice
