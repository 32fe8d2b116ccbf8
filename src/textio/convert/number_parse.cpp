// Text to number. Each conversion takes its text apart with the one scan (number_scan.h)
// in its own grammar. The real conversions keep the first 38 significant digits in two
// 64-bit integers and then compute the value with a fixed sequence of binary64
// operations; only text_to_real64 hands the digits to std::from_chars.
#include "textio/convert/number_parse.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "textio/convert/number_parse_tables.h"
#include "textio/scan/number_forms.h"
#include "textio/scan/number_scan.h"

namespace defslice {
namespace {

// A real text taken apart by the one scan with the conversion's grammar, and whether the
// conversion accepts it: a word that is no special word, or any byte left after the
// number (up to the length or a NUL byte, after blanks when they are ignored), makes it
// invalid.
struct real_text {
  scanned_number number;
  conversion_status status;
};

// The end of the text: its length or a NUL byte, after blanks in the blanks-ignored mode.
template <blank_rule blanks>
inline bool only_end_left(const char* p, const char* end) {
  if constexpr (blanks == blank_rule::ignored) {
    while (p != end && *p == ' ') ++p;
  }
  return p == end || *p == '\0';
}

template <blank_rule blanks>
inline real_text scan_real_text(const char* text, const char* end) {
  const scanned_number number = scan_number<grammars::conversion<blanks>>(text, end);
  const bool valid = number.stop != scan_stop::unknown_word && only_end_left<blanks>(number.end, end);
  return {number, valid ? conversion_status::ok : conversion_status::invalid};
}

// The NUL byte that ends a real text early is found by the scan itself.
real_text scan_real_text(const char* text, std::size_t length, blank_mode blanks) {
  const char* end = text + length;
  return blanks == blank_mode::ignored ? scan_real_text<blank_rule::ignored>(text, end)
                                       : scan_real_text<blank_rule::as_zero>(text, end);
}

float signed_float(std::uint32_t magnitude_bits, bool negative) {
  return std::bit_cast<float>(magnitude_bits | (negative ? 0x8000'0000u : 0u));
}

double signed_double(std::uint64_t magnitude_bits, bool negative) {
  return std::bit_cast<double>(magnitude_bits | (negative ? 0x8000'0000'0000'0000u : 0u));
}

// The sum of two terms of a decimal position, held at the end of the 64-bit range on
// the side where it goes beyond it (a sum can only go beyond on the side of both terms).
// Held, it stays beyond every range, on the same side, when a term below 2^61 in
// magnitude is added to it by held_sum again, just as the sum itself would.
constexpr std::int64_t held_sum(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// An exponent held at the scan's cap is such a term.
static_assert(scanned_exponent_cap * 10 < std::int64_t{1} << 61);

constexpr std::uint32_t float_infinity_bits = 0x7F80'0000u;
constexpr std::uint32_t float_nan_bits = 0x7FC0'0000u;
constexpr std::uint64_t double_infinity_bits = 0x7FF0'0000'0000'0000u;
constexpr std::uint64_t double_nan_bits = 0x7FF8'0000'0000'0000u;

// Rounds a positive binary64 value no greater than x_max to binary32, ties to even.
// Below the smallest normal binary32 the rounding is done on the bits: the hardware
// conversion would flush such results to zero in the run's floating-point mode.
std::uint32_t binary32_bits(double v) {
  if (v >= 0x1p-126) return std::bit_cast<std::uint32_t>(static_cast<float>(v));
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const int biased_exponent = static_cast<int>(bits >> 52);
  // A positive double that is not subnormal: v = significand * 2^(biased_exponent - 1075);
  // in units of the smallest binary32 subnormal 2^-149 that is significand >> shift.
  const std::uint64_t significand = (bits & 0x000F'FFFF'FFFF'FFFFu) | 0x0010'0000'0000'0000u;
  const int shift = 926 - biased_exponent;  // at least 30 here
  if (shift >= 64) return 0;
  const std::uint64_t quotient = significand >> shift;
  const std::uint64_t remainder = significand & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const bool round_up = remainder > half || (remainder == half && (quotient & 1) != 0);
  // A carry into 2^23 gives the bits of the smallest normal value, as it should.
  return static_cast<std::uint32_t>(quotient + round_up);
}

// v x 10^scale for -83 <= scale <= 38: one factor from the table, or, for the smallest
// scales, a factor built from 1e-66 or 1e-85 and rounded first.
double scaled(double v, int scale) {
  if (scale >= -46) return v * pow10_at(scale);
  if (scale >= -66) {
    const double factor = pow10_minus_66 * pow10_at(scale + 66);
    return v * factor;
  }
  const double factor = pow10_minus_85 * pow10_at(scale + 85);
  return v * factor;
}

// Every text and every parameter: white space, blanks, special words, long digit runs,
// far decimal positions, malformed texts.
[[gnu::noinline]] real32_result general_text_to_real32(const char* text, std::size_t length, int implied_decimals,
                                                       int scale_factor, blank_mode blanks) {
  const real_text scanned = scan_real_text(text, length, blanks);
  if (scanned.status != conversion_status::ok) return {0.0f, scanned.status};
  const scanned_number& t = scanned.number;
  if (t.special == special_value::infinity) {
    return {signed_float(float_infinity_bits, t.negative), conversion_status::ok};
  }
  if (t.special == special_value::nan) {
    return {signed_float(float_nan_bits, !t.plus_sign), conversion_status::ok};
  }
  const real32_result zero{signed_float(0, t.negative), conversion_status::ok};
  const real32_result overflow{signed_float(float_infinity_bits, t.negative), conversion_status::overflow};
  if (t.digit_count == 0) return zero;
  if (t.exponent_digits >= 7) return t.exponent < 0 ? zero : overflow;

  // The value is 0.D x 10^position, D the significant digits. The exponent (below 10^6
  // here) and the scale factor are small terms; the digit counts are bounded by the
  // text's length alone.
  const std::int64_t f = t.point ? t.fraction_digits : implied_decimals;
  const std::int64_t s = t.has_exponent() ? 0 : -static_cast<std::int64_t>(scale_factor);
  const std::int64_t position = held_sum(t.exponent + s, held_sum(t.digit_count, -f));
  if (position < -45) return zero;
  if (position > 39) return overflow;

  // The first 38 significant digits as v, the value v x 10^e.
  double v = static_cast<double>(t.digits);
  if (t.digit_count > 19) {
    const std::int64_t w = t.digit_count > 38 ? 19 : t.digit_count - 19;
    v = v * pow10_at(static_cast<int>(w)) + static_cast<double>(t.tail);
  }
  const std::int64_t e = position - std::min<std::int64_t>(t.digit_count, 38);
  // -83 <= e <= 38 here.
  v = scaled(v, static_cast<int>(e));
  if (v > x_max) return overflow;
  return {signed_float(binary32_bits(v), t.negative), conversion_status::ok};
}

// text_to_real32 for every text that is not of the short form: a text of the common
// form whose value is exact as digits and scale (see scanned_number::exact), with a scale
// e from -46 to 20, is binary64(digits) times pow10[e]; any other text goes the
// general way.
[[gnu::noinline]] real32_result common_text_to_real32(const char* text, std::size_t length, int implied_decimals,
                                                      int scale_factor, blank_mode blanks) {
  const char* const end = text + length;
  constexpr number_grammar grammar = grammars::common<text_reading::bytes, exponent_starts::letter_or_sign>;
  const scanned_number form = scan_number<grammar>(text, end);
  if (form.end == end && form.exact) {
    // Few exponent and fraction digits (see scanned_number::exact): e is small.
    const std::int64_t fraction = form.point ? form.fraction_digits : implied_decimals;
    const std::int64_t e = (form.has_exponent() ? form.exponent : -static_cast<std::int64_t>(scale_factor)) - fraction;
    if (form.digits != 0 && static_cast<std::uint64_t>(e + 46) <= 66) {
      return decimal_to_real32(form.digits, static_cast<std::int32_t>(e), form.negative);
    }
  }
  return general_text_to_real32(text, length, implied_decimals, scale_factor, blanks);
}

}  // namespace

// The short form first, kept apart from the rest so that a short text costs no more
// than its own reading. Its value needs no implied decimals and no blank rule.
real32_result scaled_text_to_real32(const char* text, std::size_t length, int implied_decimals, int scale_factor,
                                    blank_mode blanks) {
  if (short_form form; scale_factor == 0 && match_short_text(text, length, form)) {
    return {short_form_to_real32(form), conversion_status::ok};
  }
  return common_text_to_real32(text, length, implied_decimals, scale_factor, blanks);
}

real32_result free_form_text_to_real32(const char* text, std::size_t length) {
  if (short_form form; match_short_text(text, length, form)) return {short_form_to_real32(form), conversion_status::ok};
  return common_text_to_real32(text, length, 0, 0, blank_mode::as_zero);
}

// At most 19 significant digits, so none is dropped and the decimal position decides
// alone between zero, overflow and a scaled value.
real32_result decimal_to_real32_rest(std::uint64_t digits, std::int32_t scale, bool negative) {
  const real32_result zero{signed_float(0, negative), conversion_status::ok};
  const real32_result overflow{signed_float(float_infinity_bits, negative), conversion_status::overflow};
  if (digits == 0) return zero;
  std::int64_t significant = 1;
  for (std::uint64_t rest = digits / 10; rest != 0; rest /= 10) ++significant;
  const std::int64_t position = std::int64_t{scale} + significant;
  if (position < -45) return zero;
  if (position > 39) return overflow;
  const double v = scaled(static_cast<double>(digits), scale);
  if (v > x_max) return overflow;
  return {signed_float(binary32_bits(v), negative), conversion_status::ok};
}

real64_result text_to_real64(const char* text, std::size_t length) {
  const real_text scanned = scan_real_text(text, length, blank_mode::as_zero);
  if (scanned.status != conversion_status::ok) return {0.0, scanned.status};
  const scanned_number& t = scanned.number;
  if (t.special == special_value::infinity) {
    return {signed_double(double_infinity_bits, t.negative), conversion_status::ok};
  }
  if (t.special == special_value::nan) {
    return {signed_double(double_nan_bits, !t.plus_sign), conversion_status::ok};
  }
  const real64_result zero{signed_double(0, t.negative), conversion_status::ok};
  const real64_result overflow{signed_double(double_infinity_bits, t.negative), conversion_status::overflow};
  if (t.digit_count == 0) return zero;

  // The value is 0.D times 10^position, D the significant digits. Both digit counts are
  // at most the text's length, so their difference is exact.
  const std::int64_t position = held_sum(t.exponent, t.digit_count - t.fraction_digits);
  if (position < -330) return zero;
  if (position > 310) return overflow;

  // More digits than any binary64 rounding boundary has; a non-zero digit dropped after
  // them is kept as one sticky digit, so the rounding is that of the whole text.
  constexpr std::int64_t kept_limit = 800;
  char buffer[kept_limit + 16];
  char* out = buffer;
  *out++ = '0';
  *out++ = '.';
  std::int64_t copied = 0;
  bool dropped_non_zero = false;
  for (const char* p = t.first_significant; copied < t.digit_count; ++p) {
    char c = *p;
    if (c == '.') continue;
    if (c == ' ') c = '0';
    if (copied < kept_limit) {
      *out++ = c;
    } else if (c != '0') {
      dropped_non_zero = true;
    }
    ++copied;
  }
  if (dropped_non_zero) *out++ = '1';
  *out++ = 'e';
  out = std::to_chars(out, buffer + sizeof buffer, position).ptr;

  double value = 0.0;
  const std::from_chars_result parsed = std::from_chars(buffer, out, value);
  if (parsed.ec == std::errc::result_out_of_range) return position > 0 ? overflow : zero;
  return {signed_double(std::bit_cast<std::uint64_t>(value), t.negative), conversion_status::ok};
}

int32_result text_to_int32(const char* text, std::size_t length) {
  const char* const end = text + length;
  const scanned_number number = scan_number<grammars::integer>(text, end);
  if (number.stop != scan_stop::end) return {0, conversion_status::invalid};
  // More than 19 significant digits are beyond 2^63 - 1, and so beyond the bound.
  const std::uint64_t bound = number.negative ? 2147483648u : 2147483647u;
  if (number.digit_count > 19 || number.digits > bound) return {0, conversion_status::overflow};
  const std::int64_t value =
      number.negative ? -static_cast<std::int64_t>(number.digits) : static_cast<std::int64_t>(number.digits);
  return {static_cast<std::int32_t>(value), conversion_status::ok};
}

}  // namespace defslice
