// Random number texts for the differential test of the conversions: plain and long digit
// runs, every exponent form, decimal positions from far below the subnormal range to
// beyond the overflow threshold, texts printed at binary32 rounding boundaries, grid-like
// values, special words, blanks, white space, NUL bytes and malformed texts.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "textio/convert/number_parse.h"

namespace defslice::testing {

struct generated_real_text {
  std::string text;
  int implied_decimals;
  int scale_factor;
  blank_mode blanks;
};

class number_text_generator {
 public:
  explicit number_text_generator(std::uint64_t seed) : random_(seed) {}

  generated_real_text next_real();
  std::string next_integer();

 private:
  std::uint64_t below(std::uint64_t bound) { return random_() % bound; }
  std::int64_t between(std::int64_t low, std::int64_t high);
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

  std::string significant_digits(std::int64_t count);
  std::string exponent_text(std::int64_t value, bool may_omit_digits);
  std::string structured_number(int scale_factor);
  std::string boundary_number();
  std::string grid_number();
  std::string huge_exponent_number();
  std::string special_word();
  void insert_blanks(std::string& text);
  void mutate(std::string& text);

  std::mt19937_64 random_;
};

}  // namespace defslice::testing
