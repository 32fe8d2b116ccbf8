// Slice records written out by hand. A real field is 15 columns: a fixed-form number
// right-aligned in 11 columns and followed by 4 blanks, or an exponent-form number
// right-aligned in all 15. A slice record is three fields (longitude, latitude,
// difference) and a line feed.
#pragma once

#include <string>
#include <string_view>

namespace defslice::cli {

inline std::string fixed(std::string_view text) {
  return std::string(11 - text.size(), ' ') + std::string(text) + "    ";
}
inline std::string exponent(std::string_view text) { return std::string(15 - text.size(), ' ') + std::string(text); }
inline const std::string zero = exponent("0.0000000E+00");

inline std::string record(const std::string& lon, const std::string& lat, const std::string& v) {
  return lon + lat + v + "\n";
}

// The same text with every line feed preceded by a carriage return.
inline std::string with_crlf(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

inline const std::string success_output = " successfully extracted deformation\n";
inline const std::string usage_output = " usage: defslice MODEL_FILE TIME\n";

}  // namespace defslice::cli
