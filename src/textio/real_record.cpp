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
// of nearly every grid value). Stores its value and returns its length; 0 when the text
// is of another form. One word holds the digits of both sides and the point; the first
// two bytes in it that are not digits are the point and the byte after the text.
[[gnu::always_inline]] inline std::size_t take_short_text(const char* p, const char* end, float& value) {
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
  if (before_point == 8 || ((values >> (8 * before_point)) & 0xFF) != ('.' ^ '0')) return 0;
  const std::uint64_t after_marks = marks & (marks - 1);
  // The byte after the text: within the word, or right after it for seven digits.
  const unsigned length = after_marks == 0 ? 8 : static_cast<unsigned>(std::countr_zero(after_marks)) >> 3;
  const unsigned digits = length - 1;
  const char* const after = text + length;
  if (digits == 0 || (after != end && *after != ' ' && *after != '\t')) return 0;
  // The digits after the point moved down one byte to follow those before it.
  const std::uint64_t below = (std::uint64_t{1} << (8 * before_point)) - 1;
  const std::uint64_t joined = (values & below) | ((values >> 8) & ~below);
  value = short_decimal_to_real32(static_cast<std::uint32_t>(digit_run_value(joined, digits)),
                                  static_cast<std::int32_t>(before_point) - static_cast<std::int32_t>(digits),
                                  first == '-');
  return static_cast<std::size_t>(after - p);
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

}  // namespace

bool take_real_record(const char* record, const char* end, std::size_t skipped, float* values, std::size_t count) {
  const char* p = record;
  const std::size_t fields = skipped + count;
  float dropped;
  for (std::size_t field = 0; field < fields; ++field) {
    // The end byte is no blank, so this stops at the end at the latest.
    while (*p == ' ' || *p == '\t') ++p;
    if (p == end) return false;
    float& value = field < skipped ? dropped : values[field - skipped];
    std::size_t length = take_short_text(p, end, value);
    if (length == 0) length = take_common_text(p, end, value);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

}  // namespace defslice
