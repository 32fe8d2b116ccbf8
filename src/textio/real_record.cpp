#include "textio/real_record.h"

#include <cstddef>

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
