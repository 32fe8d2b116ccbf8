// Text to number. The real conversions scan the text once, keep the first 38 significant
// digits in two 64-bit integers and then compute the value with a fixed sequence of
// binary64 operations; only text_to_real64 hands the digits to std::from_chars.
#include "textio/convert/number_parse.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "textio/convert/number_parse_tables.h"
#include "textio/scan/number_forms.h"

namespace defslice {
namespace {

enum class special_word { none, infinity, nan };

// What the scan of a real text found. Digits beyond the 38th are counted but not kept.
struct real_text {
  conversion_status status = conversion_status::ok;
  special_word special = special_word::none;
  bool negative = false;
  bool plus_sign = false;
  bool has_point = false;
  bool has_exponent = false;
  bool exponent_negative = false;
  std::uint64_t head = 0;           // significant digits 1 to 19
  std::uint64_t tail = 0;           // significant digits 20 to 38
  std::int64_t digits = 0;          // all significant digits
  std::int64_t fraction_digits = 0; // mantissa digits after the point, leading zeros included
  std::int64_t exponent = 0;        // magnitude of the exponent, held at exponent_cap
  int exponent_significant = 0;     // significant exponent digits, counted up to 8
  const char* first_significant = nullptr;
};

// Larger exponents are held here; every decimal position they give is beyond any range.
constexpr std::int64_t exponent_cap = 100'000'000'000'000'000;

constexpr bool is_leading_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

constexpr bool is_name_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Matches the lower-case word at p, letters in either case.
bool matches_word(const char* p, const char* end, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (p == end || (static_cast<unsigned char>(*p) | 0x20) != static_cast<unsigned char>(*word)) {
      return false;
    }
  }
  return true;
}

// The end of the text: its length or a NUL byte, after blanks in the blanks-ignored mode.
template <bool ignore_blanks>
inline bool only_end_left(const char* p, const char* end) {
  if constexpr (ignore_blanks) {
    while (p != end && *p == ' ') ++p;
  }
  return p == end || *p == '\0';
}

// INF, INFINITY or NAN with an optional "(name)" part, p at the first letter.
template <bool ignore_blanks>
void scan_special_word(const char* p, const char* end, real_text& text) {
  if (matches_word(p, end, "inf")) {
    p += 3;
    if (matches_word(p, end, "inity")) p += 5;
    text.special = special_word::infinity;
  } else if (matches_word(p, end, "nan")) {
    p += 3;
    const char* q = p;
    while (q != end && is_leading_space(static_cast<unsigned char>(*q))) ++q;
    if (q != end && *q == '(') {
      ++q;
      while (q != end && is_name_char(static_cast<unsigned char>(*q))) ++q;
      if (q != end && *q == ')') p = q + 1;
    }
    text.special = special_word::nan;
  } else {
    text.status = conversion_status::invalid;
    return;
  }
  if (!only_end_left<ignore_blanks>(p, end)) text.status = conversion_status::invalid;
}

// One pass over the text: white space, sign, special words, mantissa, exponent, rest.
template <bool ignore_blanks>
inline real_text scan_real_text(const char* p, const char* end) {
  real_text text;
  while (p != end && is_leading_space(static_cast<unsigned char>(*p))) ++p;
  if (p != end && (*p == '+' || *p == '-')) {
    text.negative = *p == '-';
    text.plus_sign = !text.negative;
    ++p;
  }
  if (p != end) {
    const unsigned char folded = static_cast<unsigned char>(*p) | 0x20;
    if (folded == 'i' || folded == 'n') {
      scan_special_word<ignore_blanks>(p, end, text);
      return text;
    }
  }

  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::int64_t digits = 0;
  std::int64_t fraction_digits = 0;
  bool has_point = false;
  for (; p != end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) {
      if (*p == '.') {
        if (has_point) break;
        has_point = true;
        continue;
      }
      if (*p != ' ') break;
      if constexpr (ignore_blanks) continue;
      digit = 0;
    }
    fraction_digits += has_point;
    if (digits == 0) {
      if (digit == 0) continue;
      text.first_significant = p;
    }
    if (digits < 19) {
      head = head * 10 + digit;
    } else if (digits < 38) {
      tail = tail * 10 + digit;
    }
    ++digits;
  }
  text.head = head;
  text.tail = tail;
  text.digits = digits;
  text.fraction_digits = fraction_digits;
  text.has_point = has_point;

  if (p != end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool letter = is_exponent_letter(*p);
    if (letter || c == '+' || c == '-') {
      text.has_exponent = true;
      ++p;
      if (letter) {
        if constexpr (ignore_blanks) {
          while (p != end && *p == ' ') ++p;
        }
        if (p != end && (*p == '+' || *p == '-')) {
          text.exponent_negative = *p == '-';
          ++p;
        }
      } else {
        text.exponent_negative = c == '-';
      }
      std::int64_t exponent = 0;
      int significant = 0;
      for (; p != end; ++p) {
        unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit > 9) {
          if (*p != ' ') break;
          if constexpr (ignore_blanks) continue;
          digit = 0;
        }
        if (significant == 0 && digit == 0) continue;
        if (significant < 8) ++significant;
        exponent = exponent < exponent_cap ? exponent * 10 + digit : exponent_cap;
      }
      text.exponent = exponent;
      text.exponent_significant = significant;
    }
  }
  if (!only_end_left<ignore_blanks>(p, end)) text.status = conversion_status::invalid;
  return text;
}

// The NUL byte that ends a real text early is found by the scan itself.
real_text scan_real_text(const char* text, std::size_t length, blank_mode blanks) {
  const char* end = text + length;
  return blanks == blank_mode::ignored ? scan_real_text<true>(text, end)
                                       : scan_real_text<false>(text, end);
}

float signed_float(std::uint32_t magnitude_bits, bool negative) {
  return std::bit_cast<float>(magnitude_bits | (negative ? 0x8000'0000u : 0u));
}

double signed_double(std::uint64_t magnitude_bits, bool negative) {
  return std::bit_cast<double>(magnitude_bits | (negative ? 0x8000'0000'0000'0000u : 0u));
}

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
[[gnu::noinline]] real32_result general_text_to_real32(const char* text, std::size_t length,
                                                       int implied_decimals, int scale_factor,
                                                       blank_mode blanks) {
  const real_text t = scan_real_text(text, length, blanks);
  if (t.status != conversion_status::ok) return {0.0f, t.status};
  if (t.special == special_word::infinity) {
    return {signed_float(float_infinity_bits, t.negative), conversion_status::ok};
  }
  if (t.special == special_word::nan) {
    return {signed_float(float_nan_bits, !t.plus_sign), conversion_status::ok};
  }
  const real32_result zero{signed_float(0, t.negative), conversion_status::ok};
  const real32_result overflow{signed_float(float_infinity_bits, t.negative),
                               conversion_status::overflow};
  if (t.digits == 0) return zero;
  if (t.exponent_significant >= 7) return t.exponent_negative ? zero : overflow;

  const std::int64_t f = t.has_point ? t.fraction_digits : implied_decimals;
  const std::int64_t s = t.has_exponent ? 0 : -static_cast<std::int64_t>(scale_factor);
  const std::int64_t x = t.exponent_negative ? -t.exponent : t.exponent;
  std::int64_t e = x + s - f;
  const std::int64_t position = e + t.digits;
  if (position < -45) return zero;
  if (position > 39) return overflow;

  double v = static_cast<double>(t.head);
  if (t.digits > 19) {
    const std::int64_t w = t.digits > 38 ? 19 : t.digits - 19;
    v = v * pow10_at(static_cast<int>(w)) + static_cast<double>(t.tail);
    if (t.digits > 38) e += t.digits - 38;
  }
  // -83 <= e <= 38 here.
  v = scaled(v, static_cast<int>(e));
  if (v > x_max) return overflow;
  return {signed_float(binary32_bits(v), t.negative), conversion_status::ok};
}

// text_to_real32 for every text that is not of the short form: a text of the common
// form whose value is exact as digits and scale (see common_form::exact), with a scale
// e from -46 to 20, is binary64(digits) times pow10[e]; any other text goes the
// general way.
[[gnu::noinline]] real32_result common_text_to_real32(const char* text, std::size_t length, int implied_decimals,
                                                      int scale_factor, blank_mode blanks) {
  const char* const end = text + length;
  const common_form form = match_common_form<text_reading::bytes, exponent_starts::letter_or_sign>(text, end);
  if (form.end == end && form.exact) {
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
real32_result scaled_text_to_real32(const char* text, std::size_t length, int implied_decimals,
                                    int scale_factor, blank_mode blanks) {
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
  const real_text t = scan_real_text(text, length, blank_mode::as_zero);
  if (t.status != conversion_status::ok) return {0.0, t.status};
  if (t.special == special_word::infinity) {
    return {signed_double(double_infinity_bits, t.negative), conversion_status::ok};
  }
  if (t.special == special_word::nan) {
    return {signed_double(double_nan_bits, !t.plus_sign), conversion_status::ok};
  }
  const real64_result zero{signed_double(0, t.negative), conversion_status::ok};
  const real64_result overflow{signed_double(double_infinity_bits, t.negative),
                               conversion_status::overflow};
  if (t.digits == 0) return zero;

  // The value is 0.D times 10^position, D the significant digits.
  const std::int64_t x = t.exponent_negative ? -t.exponent : t.exponent;
  const std::int64_t position = x - t.fraction_digits + t.digits;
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
  for (const char* p = t.first_significant; copied < t.digits; ++p) {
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
  const char* p = text;
  const char* const end = text + length;
  while (p != end && *p == ' ') ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  bool too_large = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) {
      if (*p == ' ') continue;
      return {0, conversion_status::invalid};
    }
    if (magnitude > (limit - digit) / 10) too_large = true;
    if (!too_large) magnitude = magnitude * 10 + digit;
  }
  if (too_large) return {0, conversion_status::overflow};
  const std::uint64_t bound = negative ? 2147483648u : 2147483647u;
  if (magnitude > bound) return {0, conversion_status::overflow};
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude)
                                      : static_cast<std::int64_t>(magnitude);
  return {static_cast<std::int32_t>(value), conversion_status::ok};
}

}  // namespace defslice
