#include "textio/real_record.h"

#include "textio/number_parse.h"
#include "textio/token_scanner.h"

namespace defslice {

bool take_real_record(const char* record, const char* end, std::size_t skipped, float* values, std::size_t count) {
  const char* p = record;
  const std::size_t fields = skipped + count;
  for (std::size_t field = 0; field < fields; ++field) {
    // The end byte is no blank, so this stops at the end at the latest.
    while (*p == ' ' || *p == '\t') ++p;
    if (p == end) return false;
    float value;
    if (const short_number text = scan_short_number(p, end); text.length != 0) {
      value = short_decimal_to_real32(text.digits, text.scale, text.negative);
      p += text.length;
    } else {
      const common_number number = scan_padded_common_number(p, end);
      if (number.length == 0 || !number.exact) return false;
      const real32_result result = decimal_to_real32(number.digits, number.scale, number.negative);
      if (result.status != conversion_status::ok) return false;
      value = result.value;
      p += number.length;
      // A common text may also end at ")", "/" or ",", which the free form reads as more
      // than a separator.
      if (p != end && *p != ' ' && *p != '\t') return false;
    }
    if (field >= skipped) values[field - skipped] = value;
  }
  return true;
}

}  // namespace defslice
