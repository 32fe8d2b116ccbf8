// Compares the conversions with the exact reference on generated texts, each real text
// both with the run's flush-to-zero/denormals-are-zero mode set and without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace defslice::testing {

struct differential_report {
  std::uint64_t real32_texts = 0;
  std::uint64_t real64_texts = 0;
  std::uint64_t int32_texts = 0;
  std::uint64_t digit_entry_texts = 0;  // texts that the reader's one-pass scan converts itself
  std::uint64_t short_entry_texts = 0;  // of those, texts of the short form (sign, 7 digits, point)
  std::uint64_t mismatches = 0;
  std::vector<std::string> first_mismatches;  // readable descriptions, at most a few
};

// `count` real texts; each that the reader's one-pass scan takes with its digits is also
// converted from those digits (decimal_to_real32) and compared as a text of the reader
// (no implied decimals, no scaling, blanks as zeros); every fourth is also read as binary64 and as an integer, and as
// many integer texts of their own are compared as well.
differential_report run_number_parse_differential(std::uint64_t seed, std::uint64_t count);

}  // namespace defslice::testing
