#include "textio/number_format.h"

#include <array>
#include <bit>
#include <cstring>

// Everything here works on the bits of the value with integer arithmetic only: no
// floating-point operation touches the value, so flush-to-zero and denormals-are-zero
// cannot change a result, and subnormals print as their exact value.
//
// A finite nonzero value is a = m * 2^e with m a 24-bit integer. The decimal digits are
// the integer part of a * 10^p, rounded to nearest with ties to even by looking at the
// exact remainder; a * 10^p is formed exactly as m * 5^p * 2^(e + p) (p >= 0, up to 145
// bits) or as (m * 2^(e - q)) / 5^q (p = -q < 0, a 128-bit quotient and remainder).

namespace defslice {
namespace {

using uint128 = unsigned __int128;

constexpr int largest_power_of_five = 52;  // a * 10^52 brings 2^-149 to 8 digits

constexpr std::array<uint128, largest_power_of_five + 1> powers_of_five = [] {
  std::array<uint128, largest_power_of_five + 1> table{};
  uint128 power = 1;
  for (auto& entry : table) {
    entry = power;
    power *= 5;
  }
  return table;
}();

constexpr std::array<std::uint64_t, 8> powers_of_ten = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000};

constexpr std::uint64_t ten_to_7 = 10'000'000;
constexpr std::uint64_t ten_to_6 = 1'000'000;
constexpr std::uint64_t ten_to_8 = 100'000'000;

// "00" "01" ... "99": two digits per lookup.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> table{};
  for (int i = 0; i < 100; ++i) {
    table[2 * i] = static_cast<char>('0' + i / 10);
    table[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return table;
}();

constexpr char blanks[16] = "               ";

// x / 2^s rounded to nearest, ties to even (s from 0 to 63).
std::uint64_t shift_right_rounded(std::uint64_t x, int s) {
  if (s == 0) return x;
  const std::uint64_t quotient = x >> s;
  const std::uint64_t remainder = x & ((std::uint64_t{1} << s) - 1);
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  return quotient + (remainder > half || (remainder == half && (quotient & 1) != 0));
}

// The integer part of a * 10^p and how the fraction part compares with one half.
struct scaled_value {
  std::uint64_t whole;
  int fraction_vs_half;  // -1 below one half (or none), 0 exactly one half, +1 above
};

scaled_value scale_by_power_of_ten(std::uint32_t m, int e, int p) {
  if (p < 0) {
    // a * 10^-q = m * 2^(e - q) / 5^q. Only values of at least 10^8 come here, and
    // then e > q, so the numerator is an integer (below 2^128).
    const int q = -p;
    const uint128 numerator = static_cast<uint128>(m) << (e - q);
    const uint128 divisor = powers_of_five[q];
    const uint128 whole = numerator / divisor;
    const uint128 twice_remainder = (numerator - whole * divisor) * 2;
    const int versus = twice_remainder < divisor ? -1 : (twice_remainder == divisor ? 0 : 1);
    return {static_cast<std::uint64_t>(whole), versus};
  }
  // m * 5^p as a 192-bit number: high (128 bits) * 2^64 + low.
  const uint128 five_p = powers_of_five[p];
  const uint128 low_product = static_cast<uint128>(m) * static_cast<std::uint64_t>(five_p);
  const uint128 high = static_cast<uint128>(m) * static_cast<std::uint64_t>(five_p >> 64) +
                       (low_product >> 64);
  const std::uint64_t low = static_cast<std::uint64_t>(low_product);
  const int t = e + p;
  if (t >= 0) {
    // An integer: the product is small enough here that the shift cannot overflow.
    const uint128 product = (high << 64) | low;
    return {static_cast<std::uint64_t>(product << t), -1};
  }
  const int s = -t;
  if (s < 64) {
    const uint128 product = (high << 64) | low;
    const uint128 remainder = product & ((uint128{1} << s) - 1);
    const uint128 half = uint128{1} << (s - 1);
    const int versus = remainder < half ? -1 : (remainder == half ? 0 : 1);
    return {static_cast<std::uint64_t>(product >> s), versus};
  }
  const int s_high = s - 64;
  if (s_high == 0) {
    const std::uint64_t half = std::uint64_t{1} << 63;
    const int versus = low < half ? -1 : (low == half ? 0 : 1);
    return {static_cast<std::uint64_t>(high), versus};
  }
  const uint128 remainder_high = high & ((uint128{1} << s_high) - 1);
  const uint128 half_high = uint128{1} << (s_high - 1);
  int versus;
  if (remainder_high != half_high) {
    versus = remainder_high < half_high ? -1 : 1;
  } else {
    versus = low == 0 ? 0 : 1;
  }
  return {static_cast<std::uint64_t>(high >> s_high), versus};
}

// The 8 decimal digits of n (below 10^8), zero-padded, into out[0..7].
void write_eight_digits(std::uint32_t n, char* out) {
  const std::uint32_t high = n / 10'000;
  const std::uint32_t low = n % 10'000;
  std::memcpy(out, &digit_pairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &digit_pairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &digit_pairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &digit_pairs[2 * (low % 100)], 2);
}

// Fixed form: `digits` is the value times 10^fraction_digits, rounded; the text is
// right-aligned in the first 11 columns, 4 blanks follow.
void write_fixed_form(std::uint64_t digits, int fraction_digits, bool negative, char* destination) {
  char text[8];
  write_eight_digits(static_cast<std::uint32_t>(digits), text);
  std::memcpy(destination, blanks, real_field_width);
  // Significant digits: 7, or 8 if rounding carried into a new digit.
  const int significant = digits >= ten_to_7 ? 8 : 7;
  const int integer_digits = significant - fraction_digits;
  const int length = (integer_digits > 0 ? integer_digits : 1) + 1 + fraction_digits + (negative ? 1 : 0);
  char* out = destination + 11 - length;
  if (negative) *out++ = '-';
  if (integer_digits > 0) {
    std::memcpy(out, text + 8 - significant, static_cast<std::size_t>(integer_digits));
    out += integer_digits;
  } else {
    *out++ = '0';
  }
  *out++ = '.';
  std::memcpy(out, text + 8 - fraction_digits, static_cast<std::size_t>(fraction_digits));
}

// Exponent form: d1.d2...d8E±XX, right-aligned in 15 columns.
void write_exponent_form(std::uint64_t digits, int exponent, bool negative, char* destination) {
  char text[8];
  write_eight_digits(static_cast<std::uint32_t>(digits), text);
  destination[0] = ' ';
  destination[1] = negative ? '-' : ' ';
  char* out = destination + 2;
  out[0] = text[0];
  out[1] = '.';
  std::memcpy(out + 2, text + 1, 7);
  out[9] = 'E';
  out[10] = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  std::memcpy(out + 11, &digit_pairs[2 * magnitude], 2);
}

// floor(log10(2^x)) for x from -149 to 127.
int floor_log10_pow2(int x) { return (x * 78913) >> 18; }

}  // namespace

void format_integer_item(std::int32_t value, char* destination) {
  std::memcpy(destination, blanks, integer_field_width);
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char* out = destination + integer_field_width;
  do {
    *--out = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--out = '-';
}

void format_real_item(float value, char* destination) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased_exponent = (bits >> 23) & 0xff;
  std::uint32_t m = bits & 0x7f'ffff;

  if (biased_exponent == 0xff) {
    if (m != 0) {
      std::memcpy(destination, "            NaN", real_field_width);
    } else if (negative) {
      std::memcpy(destination, "      -Infinity", real_field_width);
    } else {
      std::memcpy(destination, "       Infinity", real_field_width);
    }
    return;
  }
  int e;
  if (biased_exponent == 0) {
    if (m == 0) {
      std::memcpy(destination, "  0.0000000E+00", real_field_width);
      return;
    }
    // Subnormal: normalise so that m has 24 significant bits, as for normal values.
    const int shift = std::countl_zero(m) - 8;
    m <<= shift;
    e = -149 - shift;
  } else {
    m |= 0x80'0000;
    e = static_cast<int>(biased_exponent) - 150;
  }

  // Fixed form when a rounded to 7 fraction digits lies in [0.1, 10^7). That needs
  // a >= 2^-4 roughly and a < 2^24, so e is between -28 and 0 there.
  if (e <= 0 && e >= -28) {
    const int s = -e;
    if (m < (ten_to_7 << s)) {  // a < 10^7
      const std::uint64_t rounded_7 = shift_right_rounded(std::uint64_t{m} * ten_to_7, s);
      if (rounded_7 >= ten_to_6) {
        int integer_digits = 0;
        for (std::uint64_t whole = rounded_7 / ten_to_7; whole != 0; whole /= 10) ++integer_digits;
        const int fraction_digits = 7 - integer_digits;
        const std::uint64_t digits =
            integer_digits == 0
                ? rounded_7
                : shift_right_rounded(std::uint64_t{m} * powers_of_ten[fraction_digits], s);
        write_fixed_form(digits, fraction_digits, negative, destination);
        return;
      }
    }
  }

  // Exponent form: 8 significant digits. a lies in [2^x, 2^(x+1)) with x = e + 23, so
  // its decimal exponent is floor(x log10 2) or one more.
  int p = 7 - floor_log10_pow2(e + 23);
  scaled_value scaled = scale_by_power_of_ten(m, e, p);
  while (scaled.whole >= ten_to_8) {
    --p;
    scaled = scale_by_power_of_ten(m, e, p);
  }
  while (scaled.whole < ten_to_7) {
    ++p;
    scaled = scale_by_power_of_ten(m, e, p);
  }
  std::uint64_t digits = scaled.whole;
  if (scaled.fraction_vs_half > 0 || (scaled.fraction_vs_half == 0 && (digits & 1) != 0)) ++digits;
  int exponent = 7 - p;
  if (digits == ten_to_8) {
    digits = ten_to_7;
    ++exponent;
  }
  write_exponent_form(digits, exponent, negative, destination);
}

}  // namespace defslice
