// A second, deliberately plain implementation of the text-to-number conversions for
// differential testing. Every binary64 and binary32 step of the real conversion is done
// in exact integer arithmetic and then rounded to nearest with ties to even, so its results
// depend on no floating-point hardware or mode. It shares no code with the product.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/convert/number_parse.h"

namespace defslice::testing {

struct reference_real32 {
  std::uint32_t bits;
  conversion_status status;
};

struct reference_real64 {
  std::uint64_t bits;
  conversion_status status;
};

struct reference_int32 {
  std::int32_t value;
  conversion_status status;
};

reference_real32 reference_text_to_real32(std::string_view text, int implied_decimals, int scale_factor,
                                          blank_mode blanks);

// Correctly rounded binary64 value of the text.
reference_real64 reference_text_to_real64(std::string_view text);

reference_int32 reference_text_to_int32(std::string_view text);

// Bits of the binary64 nearest to 10^exponent.
std::uint64_t reference_power_of_ten_bits(int exponent);

}  // namespace defslice::testing
