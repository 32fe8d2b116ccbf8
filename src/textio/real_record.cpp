#include "textio/real_record.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/digit_runs.h"
#include "textio/number_parse.h"
#include "textio/token_scanner.h"

namespace defslice {
namespace {

// The short number text at p, a byte other than a blank before `end`: an optional sign
// and one to seven digits around one point, ending at a space, a tab or `end` (the form
// of nearly every grid value). Stores its value and returns where the next value is
// sought: after the blank that ends the text, or at `end`; nullptr when the text is of
// another form. One word holds the digits of both sides, the point and, for up to six
// digits, the byte after the text: the first two bytes in it that are not digits are
// the point and that byte.
[[gnu::always_inline]] inline const char* take_short_text(const char* p, const char* end, float& value) {
  const unsigned first = static_cast<unsigned char>(*p);
  // "+" (0x2B) and "-" (0x2D) differ only in bit 1.
  const unsigned sign = ((first - '+') & ~2u) == 0;
  const char* const text = p + sign;
  std::uint64_t word;
  std::memcpy(&word, text, 8);
  const std::uint64_t values = word ^ digit_bytes_zero;
  // A byte above 9 gets its high bit; a carry out of a byte above 0x89 can only mark
  // bytes after a marked one.
  const std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  const unsigned before_point = static_cast<unsigned>(std::countr_zero(marks)) >> 3;
  if (before_point == 8 || ((values >> (8 * before_point)) & 0xFF) != ('.' ^ '0')) return nullptr;
  const std::uint64_t after_marks = marks & (marks - 1);
  // The byte after the text: within the word, or right after it for seven digits.
  const unsigned length = after_marks == 0 ? 8 : static_cast<unsigned>(std::countr_zero(after_marks)) >> 3;
  const unsigned digits = length - 1;
  const char* const after = text + length;
  const unsigned stop =
      length < 8 ? static_cast<unsigned>(values >> (8 * length)) & 0xFF : static_cast<unsigned char>(*after) ^ 0x30u;
  const char* next;
  if (stop == (' ' ^ '0') || stop == ('\t' ^ '0')) {
    next = after + 1;
  } else if (after == end) {
    next = after;
  } else {
    return nullptr;
  }
  if (digits == 0) return nullptr;
  // The digits after the point moved down one byte to follow those before it.
  const std::uint64_t below = (std::uint64_t{1} << (8 * before_point)) - 1;
  const std::uint64_t joined = (values & below) | ((values >> 8) & ~below);
  value = short_decimal_to_real32(static_cast<std::uint32_t>(digit_run_value(joined, digits)),
                                  static_cast<std::int32_t>(before_point) - static_cast<std::int32_t>(digits),
                                  first == '-');
  return next;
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

}  // namespace

bool can_run(real_record_code code) {
  return code == real_record_code::portable || (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"));
}

bool take_real_record_as(real_record_code code, const char* record, const char* end, std::size_t skipped,
                         float* values, std::size_t count) {
  return code == real_record_code::bmi2 ? take_record_bmi2(record, end, skipped, values, count)
                                        : take_record_portable(record, end, skipped, values, count);
}

bool take_real_record(const char* record, const char* end, std::size_t skipped, float* values, std::size_t count) {
  static const real_record_code code = can_run(real_record_code::bmi2) ? real_record_code::bmi2
                                                                        : real_record_code::portable;
  return take_real_record_as(code, record, end, skipped, values, count);
}

}  // namespace defslice
