// Text to number: the conversions behind every value that the readers store.
// Pure functions of their arguments; they report an outcome and never end the run.
// Their results are defined bit for bit and do not depend on the floating-point
// mode of the run (flush-to-zero and denormals-are-zero are set for the tool's
// arithmetic, not for these conversions).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/convert/number_parse_tables.h"
#include "textio/scan/number_forms.h"
#include "textio/scan/digit_runs.h"

namespace defslice {

enum class conversion_status { ok, invalid, overflow };

// How blanks (0x20) after the first non-blank byte of a real text are read.
enum class blank_mode { as_zero, ignored };

struct real32_result {
  float value;
  conversion_status status;
};

struct real64_result {
  double value;
  conversion_status status;
};

struct int32_result {
  std::int32_t value;
  conversion_status status;
};

// text_to_real32 with no implied decimals, no scaling and blanks read as zeros: the
// reading of a free-form value.
real32_result free_form_text_to_real32(const char* text, std::size_t length);

// text_to_real32 with any parameters.
real32_result scaled_text_to_real32(const char* text, std::size_t length, int implied_decimals, int scale_factor,
                                    blank_mode blanks);

// Binary32 value of a real text: the digits are approximated in binary64 by a fixed
// sequence of operations and that approximation is rounded once more to binary32
// (subnormals included). `implied_decimals` places a point that many digits from the
// right when the text has none; `scale_factor` scales by 10^-k when the text has no
// exponent part. A NUL byte ends the text early. Most callers pass the free-form
// parameters as constants: they reach the entry that keeps no other argument.
[[gnu::always_inline]] inline real32_result text_to_real32(const char* text, std::size_t length, int implied_decimals,
                                                           int scale_factor, blank_mode blanks) {
  if (implied_decimals == 0 && scale_factor == 0 && blanks == blank_mode::as_zero) {
    return free_form_text_to_real32(text, length);
  }
  return scaled_text_to_real32(text, length, implied_decimals, scale_factor, blanks);
}

// The value that text_to_real32 (no implied decimals, no scaling) gives a real text whose
// mantissa digits, read as one integer, are `digits` (at most 19 digits, leading zeros
// counted, so digits < 10^19) and whose exponent minus the number of digits after its
// point is `scale`: the entry for a reader that has accumulated the digits while
// scanning the text. The common case, a normal binary32 result of a scale from -46 to
// 20, is taken right here: binary64(digits) x 10^scale, rounded once to binary32.
real32_result decimal_to_real32_rest(std::uint64_t digits, std::int32_t scale, bool negative);

[[gnu::always_inline]] inline real32_result decimal_to_real32(std::uint64_t digits, std::int32_t scale, bool negative) {
  // The scale from -46 to 20, tested in unsigned arithmetic, which no scale overflows.
  if (digits != 0 && static_cast<std::uint32_t>(scale) + 46u <= 66u) {
    const double v = static_cast<double>(digits) * pow10_at(scale);
    // A binary32 result of the normal range: the hardware rounding, which the run's
    // flush-to-zero mode does not touch there.
    if (v >= 0x1p-126 && v <= x_max) {
      const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(static_cast<float>(v));
      return {std::bit_cast<float>(magnitude | static_cast<std::uint32_t>(negative) << 31), conversion_status::ok};
    }
  }
  return decimal_to_real32_rest(digits, scale, negative);
}

// The value of a short text from its digits joined at the point (see short_form): the
// eight-digit number, exact in binary64, times 10^(place - 7) with the text's sign, taken
// from joined_digits_factors, 2 * point + 8 * negative bytes into it. The product's one
// rounding to binary32 is symmetric about zero, so no digits give a zero of the text's
// sign.
[[gnu::always_inline]] inline float joined_digits_to_real32(std::uint64_t joined, unsigned point, bool negative) {
  const unsigned char* const signed_factors =
      reinterpret_cast<const unsigned char*>(joined_digits_factors) + 8 * std::size_t{negative};
  double factor;
  std::memcpy(&factor, signed_factors + 2 * point, sizeof factor);
  return static_cast<float>(eight_digit_value(joined) * factor);
}

[[gnu::always_inline]] inline float short_form_to_real32(const short_form& form) {
  return joined_digits_to_real32(form.joined, form.point, form.negative);
}

// Binary64 value of a real text (blanks as zeros, no implied decimals, no scaling),
// used for integer items written as real texts before truncation.
real64_result text_to_real64(const char* text, std::size_t length);

// 32-bit integer value of an integer text; blanks are ignored.
int32_result text_to_int32(const char* text, std::size_t length);

}  // namespace defslice
