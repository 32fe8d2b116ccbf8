// The mean of binary32 values in exact rational arithmetic, rounded to binary32 by the
// C library: the exact mean written as a decimal long enough that strtof, which rounds
// correctly, cannot round it otherwise than the rational itself.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "textio/convert/big_unsigned.h"

namespace defslice::info_test {

// The finite values' mean, correctly rounded; 0 when there is none. Fewer than 2^32
// values.
inline float exact_mean(const std::vector<float>& values) {
  using testing::big_unsigned;
  // Each value as an integer count of 2^-149: frexp gives value = f x 2^e, f in [0.5, 1)
  // with 24 bits, so |value| x 2^149 = (f x 2^24) x 2^(e + 125).
  big_unsigned plus;
  big_unsigned minus;
  std::uint32_t count = 0;
  for (float v : values) {
    if (!std::isfinite(v)) continue;
    ++count;
    if (v == 0.0f) continue;
    int e = 0;
    const float f = std::frexp(std::fabs(v), &e);
    const auto significand = static_cast<std::uint64_t>(std::ldexp(static_cast<double>(f), 24));
    // A subnormal's significand has zeros at the bottom: the shift down is exact.
    const big_unsigned units = e + 125 >= 0 ? big_unsigned(significand).shifted_left(e + 125)
                                            : big_unsigned(significand).shifted_right(-(e + 125));
    if (v > 0) {
      plus = plus + units;
    } else {
      minus = minus + units;
    }
  }
  if (count == 0) return 0.0f;
  const bool negative = compare(plus, minus) < 0;
  const big_unsigned magnitude = negative ? minus - plus : plus - minus;
  // magnitude x 2^-149 / count = magnitude x 5^149 x 10^40 / count x 10^-189. The
  // midpoints between binary32 values are multiples of 2^-150, so multiples of
  // 10^-189 too: a quotient cut there, with a digit 1 after it when the division left a
  // remainder, lies on the same side of every midpoint as the exact mean.
  big_unsigned five_to_149(1);
  for (int k = 0; k < 149; ++k) five_to_149 = five_to_149 * big_unsigned(5);
  big_unsigned scaled = magnitude * five_to_149 * big_unsigned::power_of_ten(40);
  const std::uint32_t remainder = scaled.divide_in_place(count);
  std::string digits;
  while (!scaled.is_zero()) digits.insert(digits.begin(), static_cast<char>('0' + scaled.divide_in_place(10)));
  if (digits.empty()) digits = "0";
  int exponent = -189;
  if (remainder != 0) {
    digits += "1";
    --exponent;
  }
  const std::string text = (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
  return std::strtof(text.c_str(), nullptr);
}

}  // namespace defslice::info_test
