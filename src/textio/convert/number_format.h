// Number to text: the fixed-width fields of free-form output. Pure functions of the
// value; exact for every value (ties to even on the exact binary value) and
// independent of the floating-point mode of the run.
#pragma once

#include <cstdint>

namespace defslice {

inline constexpr int integer_field_width = 12;
inline constexpr int real_field_width = 15;

// Writes exactly 12 characters: the decimal integer right-aligned, blanks on the left.
void format_integer_item(std::int32_t value, char* destination);

// Writes exactly 15 characters: the fixed form (7 significant digits, right-aligned in
// 11 columns, 4 trailing blanks) for values that round to [0.1, 1e7) at 7 fraction
// digits, otherwise the exponent form (8 significant digits), or the texts of zero,
// infinity and NaN.
void format_real_item(float value, char* destination);

}  // namespace defslice
