/*
 * Works out the expected result of each text conversion with big integers, so that host
 * floating-point arithmetic and its modes play no part. read_real_text splits a text into sign,
 * digit strings and exponent; the public functions turn those into a dyadic, round it with
 * round_to and pack the bits with encode. The binary64 path rounds the exact decimal value once.
 * The binary32 path instead follows a fixed series of binary64 roundings before the last one, so
 * its result depends on the order of those steps. Integers are read separately.
 */
#include "textio/convert/number_parse_reference.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "textio/convert/big_unsigned.h"

namespace defslice::testing {
namespace {

// ---- Exact binary arithmetic ------------------------------------------------------------

// mantissa * 2^exponent
struct dyadic {
  // Not normalised: 1 * 2^3 and 8 * 2^0 are the same value. Zero is a zero mantissa with whatever
  // exponent, hence the is_zero tests before exponents are used.
  big_unsigned mantissa;
  std::int64_t exponent = 0;
};

struct binary_format {
  int precision;              // significand bits, hidden bit included
  std::int64_t min_normal;    // exponent of the smallest normal value
  std::int64_t max_exponent;  // values of 2^max_exponent and above overflow
  int exponent_bits;
};

constexpr binary_format binary32_format{24, -126, 128, 8};
constexpr binary_format binary64_format{53, -1022, 1024, 11};

// Exponent of the smallest subnormal: -126 - 23 = -149 for binary32, -1022 - 52 = -1074 for
// binary64.
std::int64_t lowest_ulp_exponent(const binary_format& format) { return format.min_normal - (format.precision - 1); }

// Rounds to the format's precision, ties to even, with the fixed spacing of the subnormal
// range below the smallest normal value. The range above is not limited here.
dyadic round_to(const dyadic& x, const binary_format& format) {
  if (x.mantissa.is_zero()) return {};
  // Exponent of the leading one bit, so the value lies in [2^top, 2^(top+1)).
  const std::int64_t top = x.exponent + x.mantissa.bit_length() - 1;
  const std::int64_t ulp = std::max(top - (format.precision - 1), lowest_ulp_exponent(format));
  // No bits below the last place, so the value is already exact. This also makes `dropped` at
  // least 1 for the bit tests below.
  if (ulp <= x.exponent) return x;
  const std::int64_t dropped = ulp - x.exponent;
  big_unsigned kept = x.mantissa.shifted_right(dropped);
  const bool half_bit = x.mantissa.bit(dropped - 1);
  const bool below_half_zero = x.mantissa.low_bits_zero(dropped - 1);
  // Up when above half, or at exactly half with an odd last bit. In binary32, 16777217 has 25
  // bits, so one is dropped: kept = 8388608 is even and the result is 16777216. For 16777219, kept
  // = 8388609 is odd and the result is 16777220.
  const bool up = half_bit && (!below_half_zero || kept.bit(0));
  // The carry may make the mantissa one bit longer, a power of two; encode measures the length
  // again, so the value still packs correctly.
  if (up) kept = kept + big_unsigned(1);
  return {kept, ulp};
}

dyadic round64(const dyadic& x) { return round_to(x, binary64_format); }

dyadic multiply(const dyadic& a, const dyadic& b) { return {a.mantissa * b.mantissa, a.exponent + b.exponent}; }

// Exact sum: both mantissas are brought to the lower exponent. 3 * 2^4 + 1 * 2^1 becomes (24 + 1)
// * 2^1 = 50.
dyadic add(const dyadic& a, const dyadic& b) {
  if (a.mantissa.is_zero()) return b;
  if (b.mantissa.is_zero()) return a;
  const std::int64_t low = std::min(a.exponent, b.exponent);
  return {a.mantissa.shifted_left(a.exponent - low) + b.mantissa.shifted_left(b.exponent - low), low};
}

int compare(const dyadic& a, const dyadic& b) {
  // The exponent of a zero means nothing, and no value is negative, so the mantissas alone decide
  // here.
  if (a.mantissa.is_zero() || b.mantissa.is_zero()) {
    return compare(a.mantissa, b.mantissa);
  }
  const std::int64_t low = std::min(a.exponent, b.exponent);
  return compare(a.mantissa.shifted_left(a.exponent - low), b.mantissa.shifted_left(b.exponent - low));
}

// Rounds numerator / 10^power exactly: the quotient is taken with enough extra bits that
// the remainder only matters as "zero or not", which is kept as one sticky bit below it.
dyadic round_quotient(const big_unsigned& numerator, std::int64_t power, const binary_format& format) {
  if (power <= 0) return round_to({numerator * big_unsigned::power_of_ten(-power), 0}, format);
  // 10^power is below 2^(4 * power), so this many extra bits leave the quotient at least precision
  // + 3 bits long. For 1/10 in binary64, extra is 4 + 53 + 3 - 1 = 59 and the quotient of 2^59 by
  // 10 has 56 bits.
  const std::int64_t extra = std::max<std::int64_t>(0, 4 * power + format.precision + 3 - numerator.bit_length());
  big_unsigned quotient = numerator.shifted_left(extra);
  bool sticky = false;
  std::int64_t left = power;
  while (left > 0) {
    // Divides by at most 10^9 at a time, which fits the 32-bit divisor; a power of 20 goes in
    // steps of 9, 9 and 2. Successive floor divisions give the same quotient as one division by
    // the product.
    const std::int64_t step = std::min<std::int64_t>(left, 9);
    std::uint32_t divisor = 1;
    for (std::int64_t i = 0; i < step; ++i) divisor *= 10;
    // The division must stand left of the ||: with `sticky` first, short-circuiting would skip it
    // once a remainder had been seen.
    sticky = quotient.divide_in_place(divisor) != 0 || sticky;
    left -= step;
  }
  // Appends the sticky bit as a new lowest bit, hence the exponent -extra - 1. It keeps a quotient
  // with a remainder from looking like an exact tie.
  quotient = quotient.shifted_left(1) + big_unsigned(sticky ? 1 : 0);
  return round_to({quotient, -extra - 1}, format);
}

// 10^exponent rounded once to binary64, computed on first use. The returned reference stays valid
// while the cache grows, because std::map does not move its elements.
const dyadic& nearest_binary64_power_of_ten(int exponent) {
  static std::map<int, dyadic> cache;
  auto found = cache.find(exponent);
  if (found == cache.end()) {
    found = cache.emplace(exponent, round_quotient(big_unsigned(1), -exponent, binary64_format)).first;
  }
  return found->second;
}

// m * 2^shift for a shift of either sign; a right shift here only drops zero bits.
big_unsigned scaled(const big_unsigned& m, std::int64_t shift) {
  return shift >= 0 ? m.shifted_left(shift) : m.shifted_right(-shift);
}

// Bits of a rounded value that lies below 2^max_exponent.
std::uint64_t encode(const dyadic& x, const binary_format& format) {
  if (x.mantissa.is_zero()) return 0;
  const std::int64_t top = x.exponent + x.mantissa.bit_length() - 1;
  if (top < format.min_normal) {
    // Subnormal: the bits are the value in units of the smallest subnormal.
    return scaled(x.mantissa, x.exponent - lowest_ulp_exponent(format)).to_uint64();
  }
  const std::int64_t shift = x.exponent - (top - (format.precision - 1));
  const std::uint64_t significand = scaled(x.mantissa, shift).to_uint64();
  const std::uint64_t fraction = significand - (std::uint64_t{1} << (format.precision - 1));
  const std::int64_t bias = (std::int64_t{1} << (format.exponent_bits - 1)) - 1;
  return (static_cast<std::uint64_t>(top + bias) << (format.precision - 1)) | fraction;
}

// Asks about the rounded value, because rounding can carry a number just below the limit up to
// 2^max_exponent.
bool overflows(const dyadic& rounded, const binary_format& format) {
  return !rounded.mantissa.is_zero() && rounded.exponent + rounded.mantissa.bit_length() - 1 >= format.max_exponent;
}

// The largest binary64 below the midpoint between the largest finite binary32
// (2^128 - 2^104) and 2^128; the midpoint itself rounds to even, that is to 2^128.
dyadic largest_binary64_rounding_to_finite_binary32() {
  const big_unsigned midpoint = big_unsigned::power_of_two(128) - big_unsigned::power_of_two(103);
  // Spacing of binary64 values in [2^127, 2^128), which is 2^75.
  const big_unsigned binary64_spacing = big_unsigned::power_of_two(128 - 53);
  return {midpoint - binary64_spacing, 0};
}

// ---- Reading the text ---------------------------------------------------------------------

enum class text_kind { invalid, number, infinity, nan };

struct read_text {
  // A default read_text is invalid, so `return read_text{}` is how the reader below rejects a text
  // and drops the parts already read.
  text_kind kind = text_kind::invalid;
  bool negative = false;
  // Kept apart from `negative` because a NaN's sign depends on whether a plus was written.
  bool explicit_plus = false;
  std::string integer_digits;
  std::string fraction_digits;
  bool has_point = false;
  bool has_exponent = false;
  bool exponent_negative = false;
  std::string exponent_digits;
};

bool is_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

// Length of a NAN's "(name)" part at `start` (white space before it allowed), or 0.
std::size_t nan_name_length(const std::string& low, std::size_t start) {
  std::size_t open = start;
  while (open < low.size() && is_white(low[open])) ++open;
  if (open >= low.size() || low[open] != '(') return 0;
  const std::size_t close = low.find(')', open);
  if (close == std::string::npos) return 0;
  for (std::size_t i = open + 1; i < close; ++i) {
    const char c = low[i];
    if (!(is_digit(c) || (c >= 'a' && c <= 'z') || c == '_')) return 0;
  }
  return close + 1 - start;
}

// Reads up to the first NUL: white space, a sign, then a name or a number. A text without digits,
// even an empty one, still counts as a number, and the callers make it a zero with the sign that
// was read.
read_text read_real_text(std::string_view raw, bool blanks_ignored) {
  const std::string_view text = raw.substr(0, raw.find('\0'));
  read_text result;
  std::size_t i = 0;
  while (i < text.size() && is_white(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    result.negative = text[i] == '-';
    result.explicit_plus = text[i] == '+';
    ++i;
  }
  const std::string rest(text.substr(i));

  if (!rest.empty() && (std::tolower(static_cast<unsigned char>(rest[0])) == 'i' ||
                        std::tolower(static_cast<unsigned char>(rest[0])) == 'n')) {
    const std::string low = lower(rest);
    std::size_t used = 0;
    // The long name is tried first; matching "inf" on "infinity" would leave "inity" over and
    // reject it.
    if (low.rfind("infinity", 0) == 0) {
      used = 8;
      result.kind = text_kind::infinity;
    } else if (low.rfind("inf", 0) == 0) {
      used = 3;
      result.kind = text_kind::infinity;
    } else if (low.rfind("nan", 0) == 0) {
      used = 3 + nan_name_length(low, 3);
      result.kind = text_kind::nan;
    } else {
      return read_text{};
    }
    std::string left = rest.substr(used);
    // Trailing blanks after a name are accepted only when blanks are ignored; otherwise anything
    // left over makes the text invalid.
    if (blanks_ignored) left = without_blanks(left);
    if (!left.empty()) return read_text{};
    return result;
  }

  // Blanks after the first non-blank character: dropped, or read as the digit zero.
  std::string s = blanks_ignored ? without_blanks(rest) : rest;
  // Makes "1 2" read as 102 and "1 " as 10, where ignoring the blanks gives 12 and 1.
  if (!blanks_ignored) std::replace(s.begin(), s.end(), ' ', '0');

  std::size_t j = 0;
  while (j < s.size() && is_digit(s[j])) result.integer_digits += s[j++];
  if (j < s.size() && s[j] == '.') {
    result.has_point = true;
    ++j;
    while (j < s.size() && is_digit(s[j])) result.fraction_digits += s[j++];
  }
  if (j < s.size()) {
    const std::string letters = "EeDdQq";
    if (letters.find(s[j]) != std::string::npos) {
      result.has_exponent = true;
      ++j;
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) result.exponent_negative = s[j++] == '-';
    } else if (s[j] == '+' || s[j] == '-') {
      result.has_exponent = true;
      result.exponent_negative = s[j++] == '-';
    }
    while (j < s.size() && is_digit(s[j])) result.exponent_digits += s[j++];
  }
  // Anything not consumed, such as a second point, rejects the whole text.
  if (j != s.size()) return read_text{};
  result.kind = text_kind::number;
  return result;
}

// Returns an empty string for all zeros, which the callers use as their test for a zero value.
std::string strip_leading_zeros(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// Exponent value, held at +-10^17 for longer digit runs.
std::int64_t exponent_value(const read_text& t) {
  const std::string digits = strip_leading_zeros(t.exponent_digits);
  std::int64_t value = digits.size() > 17 ? 100'000'000'000'000'000 : 0;
  if (digits.size() <= 17) {
    for (char c : digits) value = value * 10 + (c - '0');
  }
  return t.exponent_negative ? -value : value;
}

}  // namespace

// encode expects a value below 2^1024, so the exponent must be at most 308.
std::uint64_t reference_power_of_ten_bits(int exponent) {
  return encode(nearest_binary64_power_of_ten(exponent), binary64_format);
}

reference_real32 reference_text_to_real32(std::string_view text, int implied_decimals, int scale_factor,
                                          blank_mode blanks) {
  const read_text t = read_real_text(text, blanks == blank_mode::ignored);
  const std::uint32_t sign = t.negative ? 0x8000'0000u : 0u;
  switch (t.kind) {
    case text_kind::invalid: return {0, conversion_status::invalid};
    case text_kind::infinity: return {sign | 0x7F80'0000u, conversion_status::ok};
    // The sign bit of a NaN is set unless a plus was written: "nan" and "-nan" both give
    // 0xFFC00000.
    case text_kind::nan: return {t.explicit_plus ? 0x7FC0'0000u : 0xFFC0'0000u, conversion_status::ok};
    case text_kind::number: break;
  }
  const reference_real32 zero{sign, conversion_status::ok};
  const reference_real32 overflow{sign | 0x7F80'0000u, conversion_status::overflow};

  const std::string significant = strip_leading_zeros(t.integer_digits + t.fraction_digits);
  const std::int64_t n = static_cast<std::int64_t>(significant.size());
  // Comes before the exponent tests, so a zero with a huge exponent is zero and not an overflow.
  if (n == 0) return zero;
  // Seven or more exponent digits settle the result by the exponent's sign alone, however many
  // digits the number has.
  if (strip_leading_zeros(t.exponent_digits).size() >= 7) {
    return t.exponent_negative ? zero : overflow;
  }
  const std::int64_t x = exponent_value(t);
  // A written point overrides the implied decimals, and a written exponent overrides the scale
  // factor. "12345" with 2 implied decimals and no scaling gives f = 2 and decimal_position = 3,
  // for 123.45.
  const std::int64_t f = t.has_point ? static_cast<std::int64_t>(t.fraction_digits.size()) : implied_decimals;
  const std::int64_t s = t.has_exponent ? 0 : -static_cast<std::int64_t>(scale_factor);
  const std::int64_t decimal_position = x + s - f + n;
  // The value lies in [10^(decimal_position-1), 10^decimal_position). Below -45 it is under
  // 10^-46, less than half the smallest subnormal; above 39 it is at least 10^39, beyond the
  // largest binary32.
  if (decimal_position < -45) return zero;
  if (decimal_position > 39) return overflow;

  const std::string kept = significant.substr(0, 38);
  // Digits after the 38th are cut off, not rounded, and each one adds 1 to the exponent: 40 digits
  // add 2.
  const std::int64_t e = x + s - f + (n - static_cast<std::int64_t>(kept.size()));

  // Up to 19 digits fit 64 bits and are rounded once. Longer numbers are joined as head * 10^(rest
  // length) + rest, with each product, sum and part rounded to binary64; merging these roundings
  // could change the last bit.
  dyadic v = round64({big_unsigned::from_decimal(kept.substr(0, 19)), 0});
  if (kept.size() > 19) {
    const std::string rest = kept.substr(19);
    const dyadic product = round64(multiply(v, nearest_binary64_power_of_ten(static_cast<int>(rest.size()))));
    v = round64(add(product, round64({big_unsigned::from_decimal(rest), 0})));
  }
  dyadic factor;
  // e equals decimal_position minus the kept digits, so it lies between -83 and 38. Below -46 the
  // factor is a rounded product of two powers: e = -50 uses 10^-66 * 10^16, and e = -83 uses
  // 10^-85 * 10^2.
  if (e >= -46) {
    factor = nearest_binary64_power_of_ten(static_cast<int>(e));
  } else if (e >= -66) {
    factor =
        round64(multiply(nearest_binary64_power_of_ten(-66), nearest_binary64_power_of_ten(static_cast<int>(e + 66))));
  } else {
    factor =
        round64(multiply(nearest_binary64_power_of_ten(-85), nearest_binary64_power_of_ten(static_cast<int>(e + 85))));
  }
  v = round64(multiply(v, factor));
  // Tested before the last rounding, so encode receives only values that stay below 2^128.
  if (compare(v, largest_binary64_rounding_to_finite_binary32()) > 0) return overflow;
  const dyadic single = round_to(v, binary32_format);
  return {sign | static_cast<std::uint32_t>(encode(single, binary32_format)), conversion_status::ok};
}

// Uses all digits and rounds a single time. Blanks inside the text count as zeros.
reference_real64 reference_text_to_real64(std::string_view text) {
  const read_text t = read_real_text(text, false);
  const std::uint64_t sign = t.negative ? 0x8000'0000'0000'0000u : 0u;
  switch (t.kind) {
    case text_kind::invalid: return {0, conversion_status::invalid};
    case text_kind::infinity: return {sign | 0x7FF0'0000'0000'0000u, conversion_status::ok};
    case text_kind::nan:
      return {t.explicit_plus ? 0x7FF8'0000'0000'0000u : 0xFFF8'0000'0000'0000u, conversion_status::ok};
    case text_kind::number: break;
  }
  const reference_real64 zero{sign, conversion_status::ok};
  const reference_real64 overflow{sign | 0x7FF0'0000'0000'0000u, conversion_status::overflow};
  const std::string significant = strip_leading_zeros(t.integer_digits + t.fraction_digits);
  const std::int64_t n = static_cast<std::int64_t>(significant.size());
  if (n == 0) return zero;
  // The value is significant * 10^scale and lies in [10^(position-1), 10^position).
  const std::int64_t scale = exponent_value(t) - static_cast<std::int64_t>(t.fraction_digits.size());
  const std::int64_t position = scale + n;
  if (position > 310) return overflow;  // at least 10^309, beyond the largest binary64
  if (position < -330) return zero;     // below 10^-330, less than half the smallest subnormal
  // "1.25" has the digits 125 and scale -2, so 125 / 10^2 is rounded; a positive scale multiplies
  // instead.
  const dyadic rounded = round_quotient(big_unsigned::from_decimal(significant), -scale, binary64_format);
  // Still needed after the position test: numbers with position 309 or 310 can lie on either side
  // of the limit.
  if (overflows(rounded, binary64_format)) return overflow;
  return {sign | encode(rounded, binary64_format), conversion_status::ok};
}

// Blanks are skipped anywhere after the sign, so "1 2" is 12. All characters are examined before
// the size is, so a bad character means invalid even after too many digits.
reference_int32 reference_text_to_int32(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  for (; i < text.size(); ++i) {
    if (is_digit(text[i])) {
      digits += text[i];
    } else if (text[i] != ' ') {
      return {0, conversion_status::invalid};
    }
  }
  const big_unsigned magnitude = big_unsigned::from_decimal(digits);
  // Bounds the magnitude to 63 bits first, which keeps the cast and the negation below within
  // int64 range.
  if (compare(magnitude, big_unsigned(0x7FFF'FFFF'FFFF'FFFFu)) > 0) return {0, conversion_status::overflow};
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude.to_uint64()) : static_cast<std::int64_t>(magnitude.to_uint64());
  // The range is not symmetric: -2147483648 is accepted while 2147483648 overflows.
  if (value < -2147483648LL || value > 2147483647LL) return {0, conversion_status::overflow};
  return {static_cast<std::int32_t>(value), conversion_status::ok};
}

}  // namespace defslice::testing
