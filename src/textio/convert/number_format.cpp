#include "textio/convert/number_format.h"

#include <array>
#include <bit>
#include <cstring>

// Everything here works on the bits of the value with integer arithmetic only: no
// floating-point operation touches the value, so flush-to-zero and denormals-are-zero
// cannot change a result, and subnormals print as their exact value.
//
// A finite nonzero value is a = m * 2^e with m an integer below 2^24. The digits shown
// are a * 10^p rounded to an integer, to nearest with ties to even, decided on the exact
// remainder. a * 10^p is formed exactly: as m * 5^p * 2^(e + p) for p >= 0 (a 64x64-bit
// product, or 192 bits for the smallest values), or as m * 2^(e - q) / 5^q for p = -q < 0
// (a 128-bit quotient and remainder).

namespace defslice {
namespace {

using uint128 = unsigned __int128;

constexpr std::uint64_t ten_to_7 = 10'000'000;
constexpr std::uint64_t ten_to_8 = 100'000'000;

constexpr std::array<std::uint32_t, 8> powers_of_ten = {1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000};

// 5^p for p from 0 to 52: a * 10^52 brings the smallest subnormal, 2^-149, to 8 digits.
constexpr int largest_power_of_five = 52;
constexpr std::array<uint128, largest_power_of_five + 1> powers_of_five = [] {
  std::array<uint128, largest_power_of_five + 1> table{};
  uint128 power = 1;
  for (auto& entry : table) {
    entry = power;
    power *= 5;
  }
  return table;
}();
constexpr int largest_64_bit_power_of_five = 27;
static_assert(powers_of_five[largest_64_bit_power_of_five] >> 64 == 0);
static_assert(powers_of_five[largest_64_bit_power_of_five + 1] >> 64 != 0);

// ---------------------------------------------------------------------------------
// Rounding on the exact remainder.

enum class fraction_part { zero, below_half, half, above_half };

// The fraction part remainder / 2^s, for s >= 1.
fraction_part classify(uint128 remainder, int s) {
  const uint128 half = uint128{1} << (s - 1);
  if (remainder == 0) return fraction_part::zero;
  if (remainder < half) return fraction_part::below_half;
  return remainder == half ? fraction_part::half : fraction_part::above_half;
}

// x / 2^s rounded to nearest, ties to even (x below 2^62, s from 0 to 62). Adding
// 2^(s-1) - 1, plus 1 when the quotient is odd, before the shift rounds the halfway case
// to the even neighbour; x is doubled first so that s = 0 needs no special case.
constexpr std::uint64_t shift_right_rounded(std::uint64_t x, int s) {
  const std::uint64_t doubled = x << 1;
  const int t = s + 1;
  const std::uint64_t odd = (doubled >> t) & 1;
  return (doubled + (std::uint64_t{1} << s) - 1 + odd) >> t;
}

// The same for a 128-bit x below 2^126, s from 0 to 125.
std::uint64_t shift_right_rounded(uint128 x, int s) {
  const uint128 doubled = x << 1;
  const int t = s + 1;
  const uint128 odd = (doubled >> t) & 1;
  return static_cast<std::uint64_t>((doubled + (uint128{1} << s) - 1 + odd) >> t);
}

// a * 10^p split into its integer part and the class of its fraction part.
struct scaled_value {
  std::uint64_t whole;
  fraction_part fraction;
};

// product / 2^s for s from 1 to 127.
scaled_value shift_right_exact(uint128 product, int s) {
  const uint128 remainder = product & ((uint128{1} << s) - 1);
  return {static_cast<std::uint64_t>(product >> s), classify(remainder, s)};
}

scaled_value scale_by_power_of_ten(std::uint32_t m, int e, int p) {
  if (p < 0) {
    // a * 10^-q = m * 2^(e - q) / 5^q. Only values of 10^8 and more come here, and then
    // e > q, so the numerator is an integer (below 2^128).
    const int q = -p;
    const uint128 numerator = static_cast<uint128>(m) << (e - q);
    const uint128 divisor = powers_of_five[q];
    const uint128 whole = numerator / divisor;
    const uint128 remainder = numerator - whole * divisor;
    fraction_part fraction = fraction_part::zero;
    if (remainder != 0) {
      const uint128 twice = remainder * 2;  // below 2^74
      fraction = twice < divisor ? fraction_part::below_half
                                 : (twice == divisor ? fraction_part::half : fraction_part::above_half);
    }
    return {static_cast<std::uint64_t>(whole), fraction};
  }
  const int t = e + p;
  const uint128 five_p = powers_of_five[p];
  const uint128 low_product = static_cast<uint128>(m) * static_cast<std::uint64_t>(five_p);
  if (p <= largest_64_bit_power_of_five) {
    // The product is below 2^88 and the integer part at least 2^23: s is at most 65.
    if (t >= 0) return {static_cast<std::uint64_t>(low_product << t), fraction_part::zero};
    return shift_right_exact(low_product, -t);
  }
  // The smallest values (below about 10^-20): m * 5^p has up to 145 bits, held as
  // high * 2^64 + low.
  const uint128 high = static_cast<uint128>(m) * static_cast<std::uint64_t>(five_p >> 64) + (low_product >> 64);
  const std::uint64_t low = static_cast<std::uint64_t>(low_product);
  const int s = -t;
  if (s < 64) return shift_right_exact((high << 64) | low, s);  // then high is below 2^30
  const int s_high = s - 64;
  if (s_high == 0) return {static_cast<std::uint64_t>(high), classify(low, 64)};
  const uint128 remainder_high = high & ((uint128{1} << s_high) - 1);
  fraction_part fraction = classify(remainder_high, s_high);
  if (low != 0) {
    if (fraction == fraction_part::zero) fraction = fraction_part::below_half;
    if (fraction == fraction_part::half) fraction = fraction_part::above_half;
  }
  return {static_cast<std::uint64_t>(high >> s_high), fraction};
}

// The same value with one digit fewer: whole / 10, the dropped digit joining the fraction.
scaled_value drop_last_digit(scaled_value value) {
  const auto digit = static_cast<int>(value.whole % 10);
  fraction_part fraction;
  if (digit > 5 || (digit == 5 && value.fraction != fraction_part::zero)) {
    fraction = fraction_part::above_half;
  } else if (digit == 5) {
    fraction = fraction_part::half;
  } else if (digit == 0 && value.fraction == fraction_part::zero) {
    fraction = fraction_part::zero;
  } else {
    fraction = fraction_part::below_half;
  }
  return {value.whole / 10, fraction};
}

std::uint64_t rounded(scaled_value value) {
  const bool up =
      value.fraction == fraction_part::above_half || (value.fraction == fraction_part::half && (value.whole & 1) != 0);
  return value.whole + (up ? 1 : 0);
}

// floor(log10(2^x)) for x from -149 to 127.
constexpr int floor_log10_pow2(int x) { return (x * 78913) >> 18; }

// ---------------------------------------------------------------------------------
// Where the fixed form applies.
//
// The fixed form is used when R, the value rounded to 7 fraction digits, lies in
// [0.1, 10^7). R grows with the magnitude, and the magnitude grows with the bit pattern
// (sign bit cleared), so the fixed-form values are one range of bit patterns. Its ends
// are checked here against the rule itself.

// R * 10^7 for a bit pattern of a finite nonnegative value from 2^-27 to below 2^24.
constexpr std::uint64_t rounded_to_7_fraction_digits(std::uint32_t bits) {
  const std::uint64_t m = (bits & 0x7f'ffff) | 0x80'0000;
  const int s = 150 - static_cast<int>(bits >> 23);
  return shift_right_rounded(m * ten_to_7, s);
}

constexpr std::uint32_t first_fixed_bits = 0x3dcc'ccc7;  // 0.099999956786632537841796875
constexpr std::uint32_t last_fixed_bits = 0x4b18'967f;   // 9999999.0
static_assert(rounded_to_7_fraction_digits(first_fixed_bits) >= ten_to_7 / 10);
static_assert(rounded_to_7_fraction_digits(first_fixed_bits - 1) < ten_to_7 / 10);
static_assert(std::bit_cast<float>(last_fixed_bits) == 9'999'999.0f);
static_assert(std::bit_cast<float>(last_fixed_bits + 1) == 10'000'000.0f);

// The integer part of R has as many digits as the integer part of the value itself:
// no binary32 value lies less than 0.00000005 below a power of ten from 1 to 10^7.
constexpr bool integer_digits_agree() {
  for (int j = 0; j <= 7; ++j) {
    const auto power_bits = std::bit_cast<std::uint32_t>(static_cast<float>(powers_of_ten[j]));
    if (rounded_to_7_fraction_digits(power_bits - 1) >= std::uint64_t{powers_of_ten[j]} * ten_to_7) return false;
  }
  return true;
}
static_assert(integer_digits_agree());

// A value of the fixed range is m / 2^s, with s = 150 - biased exponent from 0 to 27 and
// m from 2^23 to below 2^24. Its integer part m >> s lies in [2^(23 - s), 2^(24 - s)), or
// is 0 from s = 24 on. A range that ends at twice its start holds at most one power of
// ten, so the digit count of the integer part is that of the range's start, or one more
// from that power on.
struct fixed_scale {
  std::uint32_t next_power;  // the least power of ten above the range's start
  int digits_below;          // the digit count below next_power: 0 for an integer part 0
};

constexpr std::array<fixed_scale, 28> fixed_scales = [] {
  std::array<fixed_scale, 28> table{};
  for (int s = 0; s <= 27; ++s) {
    const std::uint32_t start = s <= 23 ? std::uint32_t{1} << (23 - s) : 0;
    int digits = 0;
    while (digits < 7 && powers_of_ten[digits] <= start) ++digits;
    table[s] = {powers_of_ten[digits], digits};
  }
  return table;
}();

constexpr int digit_count(std::uint32_t n) {
  int count = 0;
  for (; n != 0; n /= 10) ++count;
  return count;
}

// The count is monotone in the integer part and the table's rule steps once, at
// next_power: checking each range at its ends and on both sides of that step checks it
// for every integer part.
constexpr bool fixed_scales_count_digits() {
  for (int s = 0; s <= 27; ++s) {
    const std::uint32_t start = s <= 23 ? std::uint32_t{1} << (23 - s) : 0;
    const std::uint32_t last = s <= 23 ? (std::uint32_t{2} << (23 - s)) - 1 : 0;
    const fixed_scale scale = fixed_scales[s];
    for (const std::uint32_t n : {start, last, scale.next_power - 1, scale.next_power}) {
      if (n < start || n > last) continue;
      if (scale.digits_below + (n >= scale.next_power ? 1 : 0) != digit_count(n)) return false;
    }
  }
  return true;
}
static_assert(fixed_scales_count_digits());

// Rounding to 7 - v fraction digits, v the digit count of the integer part, never
// carries into an eighth digit: the largest binary32 value below each power of ten 10^v
// (v from 0 to 7) rounds below 10^7 there, and so does every smaller value with v
// integer digits. A fixed-form field thus shows exactly 7 significant digits.
constexpr bool rounding_never_carries() {
  for (int v = 0; v <= 7; ++v) {
    const std::uint32_t below = std::bit_cast<std::uint32_t>(static_cast<float>(powers_of_ten[v])) - 1;
    const std::uint64_t m = (below & 0x7f'ffff) | 0x80'0000;
    const int s = 150 - static_cast<int>(below >> 23);
    if (shift_right_rounded(m * powers_of_ten[7 - v], s) >= ten_to_7) return false;
  }
  return true;
}
static_assert(rounding_never_carries());

// ---------------------------------------------------------------------------------
// Laying out the field.
//
// The field is assembled as 16 bytes in two 64-bit words, column c of the field in byte
// c of the pair (least significant byte first), and stored with fixed-size copies.

static_assert(std::endian::native == std::endian::little, "field words assume little-endian bytes");

struct word_pair {
  std::uint64_t low;   // columns 0 to 7
  std::uint64_t high;  // columns 8 to 15
};

constexpr word_pair operator|(word_pair a, word_pair b) { return {a.low | b.low, a.high | b.high}; }
constexpr word_pair operator~(word_pair a) { return {~a.low, ~a.high}; }

// The byte c in the columns of `mask`, 0 in the others.
constexpr word_pair bytes_in(word_pair mask, char c) {
  const std::uint64_t repeated = std::uint64_t{static_cast<unsigned char>(c)} * 0x0101'0101'0101'0101;
  return {mask.low & repeated, mask.high & repeated};
}

constexpr word_pair byte_mask(int first, int last) {  // 0xff in columns first..last
  word_pair mask{0, 0};
  for (int c = first; c <= last; ++c) {
    if (c < 8) {
      mask.low |= std::uint64_t{0xff} << (8 * c);
    } else {
      mask.high |= std::uint64_t{0xff} << (8 * (c - 8));
    }
  }
  return mask;
}

// Fixed form with f fraction digits: the 7 digits end in column 10, the point in
// column 10 - f between the integer and the fraction digits, the sign or a blank just
// before the first digit shown (column 2, or column 1 before the 0 of "0." when f = 7),
// blanks everywhere else. The digit word (first digit in its lowest byte) is shifted
// twice: by 3 columns for the fraction digits, by 2 for the integer digits. Per f and
// sign: the masks that keep the digits of each shifted word, and the other bytes.
struct fixed_field {
  word_pair fraction;  // of word << 24: columns 11 - f to 10
  word_pair integer;   // of word << 16: the first digit shown up to column 9 - f
  word_pair others;    // the point, the sign and the blanks
};

constexpr std::array<fixed_field, 16> fixed_fields = [] {
  std::array<fixed_field, 16> table{};
  for (int f = 0; f <= 7; ++f) {
    for (int negative = 0; negative <= 1; ++negative) {
      const int point = 10 - f;
      const int first = f == 7 ? 2 : 3;  // the word's leading 0 is shown only in "0."
      fixed_field& field = table[2 * f + negative];
      field.fraction = byte_mask(point + 1, 10);
      field.integer = byte_mask(first, point - 1);
      const word_pair at_point = byte_mask(point, point);
      const word_pair at_sign = byte_mask(first - 1, first - 1);
      const word_pair blanks = ~(field.fraction | field.integer | at_point | at_sign);
      field.others = bytes_in(blanks, ' ') | bytes_in(at_point, '.') | bytes_in(at_sign, negative != 0 ? '-' : ' ');
    }
  }
  return table;
}();

// "00" to "99" as 16-bit words, first digit in the low byte.
constexpr std::array<std::uint16_t, 100> digit_pairs = [] {
  std::array<std::uint16_t, 100> table{};
  for (int i = 0; i < 100; ++i) table[i] = static_cast<std::uint16_t>(('0' + i / 10) | (('0' + i % 10) << 8));
  return table;
}();

// The 8 decimal digits of n (below 10^8), zero-padded, as ASCII bytes: the first digit
// in the least significant byte.
[[gnu::always_inline]] inline std::uint64_t eight_digits(std::uint32_t n) {
  const std::uint32_t high = n / 10'000;
  const std::uint32_t low = n - high * 10'000;
  const std::uint32_t a = high / 100;
  const std::uint32_t b = high - a * 100;
  const std::uint32_t c = low / 100;
  const std::uint32_t d = low - c * 100;
  return std::uint64_t{digit_pairs[a]} | (std::uint64_t{digit_pairs[b]} << 16) | (std::uint64_t{digit_pairs[c]} << 32) |
         (std::uint64_t{digit_pairs[d]} << 48);
}

void store_field(std::uint64_t low, std::uint64_t high, char* destination) {
  std::memcpy(destination, &low, 8);
  std::memcpy(destination + 8, &high, 7);
}

// Fixed form: `digits` is the value times 10^fraction_digits, rounded (7 digits with
// leading zeros); the text is right-aligned in the first 11 columns and 4 blanks follow.
void write_fixed_form(std::uint32_t digits, int fraction_digits, bool negative, char* destination) {
  const std::uint64_t word = eight_digits(digits);
  const fixed_field& field = fixed_fields[2 * static_cast<std::size_t>(fraction_digits) + (negative ? 1 : 0)];
  // Fraction digit i of the word goes to column i + 3, integer digit i to column i + 2.
  const std::uint64_t low = ((word << 24) & field.fraction.low) | ((word << 16) & field.integer.low) | field.others.low;
  const std::uint64_t high =
      ((word >> 40) & field.fraction.high) | ((word >> 48) & field.integer.high) | field.others.high;
  store_field(low, high, destination);
}

// Exponent form: d1.d2...d8E±XX in columns 2 to 14, the sign or a blank in column 1.
void write_exponent_form(std::uint32_t digits, int exponent, bool negative, char* destination) {
  const std::uint64_t word = eight_digits(digits);
  const std::uint64_t sign = negative ? '-' : ' ';
  const std::uint64_t exponent_sign = exponent < 0 ? '-' : '+';
  const std::uint64_t exponent_digits = digit_pairs[static_cast<std::size_t>(exponent < 0 ? -exponent : exponent)];
  const std::uint64_t low =
      ' ' | (sign << 8) | ((word & 0xff) << 16) | (std::uint64_t{'.'} << 24) | ((word >> 8) << 32);
  const std::uint64_t high =
      (word >> 40) | (std::uint64_t{'E'} << 24) | (exponent_sign << 32) | (exponent_digits << 40);
  store_field(low, high, destination);
}

// Every value outside the fixed-form range: the exponent form and the special texts.
// Kept out of line so that the fixed form, the common case, stays short.
[[gnu::noinline]] void format_outside_fixed_range(std::uint32_t bits, char* destination) {
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t magnitude_bits = bits & 0x7fff'ffff;
  const std::uint32_t biased_exponent = magnitude_bits >> 23;
  std::uint32_t m = magnitude_bits & 0x7f'ffff;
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

  // Exponent form, 8 significant digits. a lies in [2^x, 2^(x+1)) with x = e + 23, so
  // its decimal exponent is k = floor(x log10 2) or k + 1: a * 10^(7-k) has 8 or 9
  // digits, and in the second case a * 10^(6-k) is used.
  int exponent = floor_log10_pow2(e + 23);
  const int p = 7 - exponent;
  std::uint64_t digits;
  if (p >= 1 && p <= largest_64_bit_power_of_five && e + p < 0) {
    // Values from about 10^-20 to 0.1: one 64x64-bit product each way.
    const int s = -(e + p);
    const uint128 product = static_cast<uint128>(m) * static_cast<std::uint64_t>(powers_of_five[p]);
    const bool nine_digits = (product >> s) >= ten_to_8;
    const uint128 chosen =
        nine_digits ? static_cast<uint128>(m) * static_cast<std::uint64_t>(powers_of_five[p - 1]) : product;
    digits = shift_right_rounded(chosen, s + (nine_digits ? 1 : 0));
    exponent += nine_digits ? 1 : 0;
  } else {
    scaled_value scaled = scale_by_power_of_ten(m, e, p);
    if (scaled.whole >= ten_to_8) {
      scaled = drop_last_digit(scaled);
      ++exponent;
    }
    digits = rounded(scaled);
  }
  if (digits == ten_to_8) {  // the rounding carried into a new digit
    digits = ten_to_7;
    ++exponent;
  }
  write_exponent_form(static_cast<std::uint32_t>(digits), exponent, negative, destination);
}

}  // namespace

void format_integer_item(std::int32_t value, char* destination) {
  std::memset(destination, ' ', integer_field_width);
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
  const std::uint32_t magnitude_bits = bits & 0x7fff'ffff;

  if (magnitude_bits - first_fixed_bits <= last_fixed_bits - first_fixed_bits) {
    // Fixed form: a = m / 2^s with s from 0 to 27; 7 - v fraction digits, v being the
    // number of digits of the integer part.
    const std::uint32_t m = (magnitude_bits & 0x7f'ffff) | 0x80'0000;
    const int s = 150 - static_cast<int>(magnitude_bits >> 23);
    const fixed_scale& scale = fixed_scales[static_cast<std::size_t>(s)];
    const int integer_digits = scale.digits_below + ((m >> s) >= scale.next_power ? 1 : 0);
    const int fraction_digits = 7 - integer_digits;
    const std::uint64_t digits = shift_right_rounded(std::uint64_t{m} * powers_of_ten[fraction_digits], s);
    write_fixed_form(static_cast<std::uint32_t>(digits), fraction_digits, negative, destination);
    return;
  }
  if (magnitude_bits == 0) {  // zeros are common in slices: no detour for them
    std::memcpy(destination, "  0.0000000E+00", real_field_width);
    return;
  }
  format_outside_fixed_range(bits, destination);
}

}  // namespace defslice
