// Counting digits for the checks of shortest numbers: the significant digits of a
// decimal text, and the fewest that the C library's correctly rounded printing needs
// for a binary32 value to read back the same.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace defslice::info_test {

// Significant digits of a decimal text (its exponent part left out).
inline int significant_digits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 1;
  digits = digits.substr(first);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return static_cast<int>(digits.size());
}

// The fewest significant digits of a text that the C library's correctly rounded
// reading turns into `value`.
inline int shortest_digits_by_c_library(float value) {
  for (int precision = 1; precision <= 9; ++precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", precision - 1, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) return precision;
  }
  return 9;
}

}  // namespace defslice::info_test
