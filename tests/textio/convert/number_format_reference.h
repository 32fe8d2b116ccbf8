// Reference texts for the number fields, built from the C library's printing, which
// is exact and rounds ties to even in the default rounding mode. Independent of
// the product's own digit generation; shared by the default tests and the
// exhaustive check.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "textio/run/floating_point_mode.h"

namespace defslice::reference {

inline float float_from_bits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline void right_align(const char* text, int width, char* destination) {
  const int length = static_cast<int>(std::strlen(text));
  if (length > width) std::abort();
  std::memset(destination, ' ', static_cast<std::size_t>(width - length));
  std::memcpy(destination + (width - length), text, static_cast<std::size_t>(length));
}

// The 15-column real field of `value`: fixed form when the value rounded to 7 fraction
// digits lies in [0.1, 10^7), with 7 - v fraction digits (v integer digits of that
// rounded value); otherwise 8 significant digits with an exponent. Needs
// flush-to-zero and denormals-are-zero off, so that widening a subnormal is exact.
inline void expected_real_field(float value, char* destination) {
  if (flushes_subnormals()) {
    std::fputs("expected_real_field: flush-to-zero mode is set\n", stderr);
    std::abort();
  }
  const double x = value;
  if (std::isnan(x)) return right_align("NaN", 15, destination);
  if (std::isinf(x)) return right_align(x < 0 ? "-Infinity" : "Infinity", 15, destination);
  if (x == 0) return right_align("0.0000000E+00", 15, destination);
  const bool negative = std::signbit(x);
  const double a = std::fabs(x);
  char text[80];
  char* digits = text + 1;  // room for the sign in front
  text[0] = '-';
  const char* signed_text = negative ? text : digits;
  // Below 0.09 the value rounded to 7 fraction digits is below 0.1, and from 10^8 on it
  // is at least 10^7: both use the exponent form, with no need to print R.
  if (a >= 0.09 && a < 1e8) {
    std::snprintf(digits, sizeof text - 1, "%.7f", a);
    const char* point = std::strchr(digits, '.');
    const int integer_digits = digits[0] == '0' ? 0 : static_cast<int>(point - digits);
    const bool at_least_a_tenth = integer_digits > 0 || point[1] != '0';
    if (at_least_a_tenth && integer_digits <= 7) {
      std::snprintf(digits, sizeof text - 1, "%#.*f", 7 - integer_digits, a);
      right_align(signed_text, 11, destination);
      std::memset(destination + 11, ' ', 4);
      return;
    }
  }
  std::snprintf(digits, sizeof text - 1, "%.7E", a);
  right_align(signed_text, 15, destination);
}

// The 12-column integer field.
inline void expected_integer_field(std::int32_t value, char* destination) {
  char text[16];
  std::snprintf(text, sizeof text, "%12d", static_cast<int>(value));
  std::memcpy(destination, text, 12);
}

}  // namespace defslice::reference
