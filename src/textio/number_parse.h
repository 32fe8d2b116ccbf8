// Text to number: the conversions behind every value that the readers store.
// Pure functions of their arguments; they report an outcome and never end the run.
// Their results are defined bit for bit and do not depend on the floating-point
// mode of the run (flush-to-zero and denormals-are-zero are set for the tool's
// arithmetic, not for these conversions).
#pragma once

#include <cstddef>
#include <cstdint>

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

// Binary32 value of a real text: the digits are approximated in binary64 by a fixed
// sequence of operations and that approximation is rounded once more to binary32
// (subnormals included). `implied_decimals` places a point that many digits from the
// right when the text has none; `scale_factor` scales by 10^-k when the text has no
// exponent part. A NUL byte ends the text early.
real32_result text_to_real32(const char* text, std::size_t length, int implied_decimals,
                             int scale_factor, blank_mode blanks);

// Binary64 value of a real text (blanks as zeros, no implied decimals, no scaling),
// used for integer items written as real texts before truncation.
real64_result text_to_real64(const char* text, std::size_t length);

// 32-bit integer value of an integer text; blanks are ignored.
int32_result text_to_int32(const char* text, std::size_t length);

}  // namespace defslice
