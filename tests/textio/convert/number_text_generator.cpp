/*
 * Every random choice comes from the one engine, random_, so within one build the seed fixes the
 * whole sequence of texts, and adding, dropping or moving a single draw changes all later ones.
 * next_real draws the edit descriptor values, lets one of five builders write a body, and then
 * roughens it with signs, blanks, mutations and white space. next_integer does the same to
 * boundary values and digit runs. The builders aim at a chosen magnitude or form, but the later
 * steps may turn any text into a malformed one, so the generator gives no expected value with it.
 */
#include "textio/convert/number_text_generator.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace defslice::testing {

// Both ends are included: between(1, 6) adds 0 to 5 from below(6) to 1. low must not exceed high,
// since a range of size zero would make below divide by zero.
std::int64_t number_text_generator::between(std::int64_t low, std::int64_t high) {
  return low + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(high - low + 1)));
}

// One pattern is drawn for the whole run, and seven draws in ten give plain random digits. count
// must be at least 1 because the first digit is inspected at the end.
std::string number_text_generator::significant_digits(std::int64_t count) {
  std::string digits;
  const int pattern = static_cast<int>(below(10));
  for (std::int64_t i = 0; i < count; ++i) {
    char c;
    if (pattern == 0) {
      c = '9';  // carries in every rounding
    } else if (pattern == 1) {
      c = i == 0 || i == count - 1 ? '1' : '0';  // long runs of zeros
    } else if (pattern == 2) {
      // The first half is random and the rest zeros: a count of 5 gives two random digits and
      // three zeros.
      c = i < count / 2 ? static_cast<char>('0' + between(0, 9)) : '0';
    } else {
      c = static_cast<char>('0' + between(0, 9));
    }
    digits += c;
  }
  // A leading zero would leave fewer significant digits than count, and callers place the point by
  // that count.
  if (digits[0] == '0') digits[0] = static_cast<char>('1' + below(9));
  return digits;
}

std::string number_text_generator::exponent_text(std::int64_t value, bool may_omit_digits) {
  std::string text;
  const bool sign_only = chance(20);
  if (sign_only) {
    // Without a letter the sign is all that separates the exponent from the digits before it: 1.5
    // with exponent 3 must become 1.5+3, not 1.53.
    text += value < 0 ? '-' : '+';
  } else {
    text += "EeDdQq"[below(6)];
    if (value < 0) {
      text += '-';
    } else if (chance(40)) {
      text += '+';
    }
  }
  // Only a zero exponent may lose its digits, leaving a bare letter or sign; dropping others would
  // lose the magnitude the caller worked out.
  if (value == 0 && may_omit_digits && chance(30)) return text;
  text.append(static_cast<std::size_t>(chance(20) ? between(1, 4) : 0), '0');
  text += std::to_string(value < 0 ? -value : value);
  return text;
}

// Digits, a point and an exponent placed so that the value lies near 10^position.
std::string number_text_generator::structured_number(int scale_factor) {
  const int length_class = static_cast<int>(below(100));
  std::int64_t n;
  // Up to 19 digits always fit an unsigned 64-bit integer and up to 38 an unsigned 128-bit one, so
  // the classes lie on both sides of these widths.
  if (length_class < 40) {
    n = between(1, 9);
  } else if (length_class < 60) {
    n = between(10, 19);
  } else if (length_class < 85) {
    n = between(20, 38);
  } else {
    n = between(39, 60);
  }
  std::string digits = significant_digits(n);

  std::int64_t position;
  const int position_class = static_cast<int>(below(100));
  // The value is 0.digits * 10^position. The second class crowds the ends of binary32: 0.14 at
  // position -44 is about the smallest subnormal, 0.34 at position 39 about the largest finite
  // value.
  if (position_class < 70) {
    position = between(-50, 45);
  } else if (position_class < 90) {
    position = chance(50) ? between(-48, -42) : between(36, 41);
  } else {
    position = between(-400, 400);
  }

  std::string text;
  if (chance(15)) text.append(static_cast<std::size_t>(between(1, 3)), '0');
  const bool with_exponent = chance(60);
  // Only this form takes the scale factor into account; with an exponent written, position alone
  // sets the magnitude.
  if (!with_exponent) {
    // value = 0.digits * 10^(scale + p) with the point p digits into the run
    const std::int64_t p = position + scale_factor;
    if (p <= 0) {
      if (chance(50)) text += '0';
      text += '.';
      // Position -400 with scale factor -128 would ask for 528 zeros, so the cap cuts in only at
      // the far ends. Digits 123 with p = -2 give .00123.
      text.append(static_cast<std::size_t>(std::min<std::int64_t>(-p, 500)), '0');
      text += digits;
    } else if (p >= n) {
      text += digits;
      text.append(static_cast<std::size_t>(std::min<std::int64_t>(p - n, 500)), '0');
      if (chance(50)) text += '.';
    } else {
      text += digits.substr(0, static_cast<std::size_t>(p));
      text += '.';
      text += digits.substr(static_cast<std::size_t>(p));
    }
    return text;
  }
  // With an exponent the point may stand anywhere; the exponent makes up the difference.
  const std::int64_t p = between(-3, n + 2);
  // fraction counts the digits behind the point, padding zeros included. length grows only when
  // zeros are appended after the digits.
  std::int64_t fraction;
  std::int64_t length = n;
  if (p <= 0) {
    text += '.';
    text.append(static_cast<std::size_t>(-p), '0');
    text += digits;
    fraction = n - p;
  } else if (p >= n) {
    text += digits;
    text.append(static_cast<std::size_t>(p - n), '0');
    length = p;
    if (chance(50)) text += '.';
    fraction = 0;
  } else {
    text += digits.substr(0, static_cast<std::size_t>(p));
    if (chance(85)) {
      text += '.';
      fraction = n - p;
    } else {
      fraction = 0;  // no point: the digits are read as an integer
      length = n;
    }
    text += digits.substr(static_cast<std::size_t>(p));
  }
  // With digits 1234 and position 10, p = 2 gives 12.34 and exponent 10 - 4 + 2 = 8; p = 6 gives
  // 123400 and 10 - 6 + 0 = 4; p = -2 gives .001234 and 10 - 4 + 6 = 12. All three equal 0.1234 *
  // 10^10.
  const std::int64_t exponent = position - length + fraction;
  text += exponent_text(exponent, true);
  return text;
}

// Texts printed from binary32 values and from the midpoints between neighbours, where
// the last digits decide the rounding: subnormals, the smallest normal value, the
// overflow threshold and random values.
std::string number_text_generator::boundary_number() {
  std::uint32_t bits;
  const int region = static_cast<int>(below(8));
  // Positive binary32 patterns sort like their values, so a range of bits is a run of neighbouring
  // values. Half of the draws take the default.
  switch (region) {
    case 0: bits = static_cast<std::uint32_t>(between(0, 12)); break;
    case 1: bits = static_cast<std::uint32_t>(between(1, 0x7FFFFF)); break;
    case 2: bits = static_cast<std::uint32_t>(between(0x7FFFF0, 0x800010)); break;
    case 3: bits = static_cast<std::uint32_t>(between(0x7F7FFFF0, 0x7F7FFFFF)); break;
    default: bits = static_cast<std::uint32_t>(between(0x00800000, 0x7F7FFFFF)); break;
  }
  const double low = static_cast<double>(std::bit_cast<float>(bits));
  // One more in the bits is the next larger value. After the largest finite value that would be
  // infinity, so 2^128 takes its place and the midpoint stays finite.
  const double high = bits == 0x7F7FFFFFu ? std::ldexp(1.0, 128) : static_cast<double>(std::bit_cast<float>(bits + 1));
  double value;
  const int which = static_cast<int>(below(10));
  if (which < 5) {
    value = (low + high) / 2;  // exact: a binary32 midpoint has 25 bits
  } else if (which < 7) {
    value = low;
  } else if (which == 7) {
    // The constant is one binary64 step below 2^128 - 2^103, the midpoint between the largest
    // finite binary32 value and 2^128. Offset 1 hits that midpoint, 2 lies just above it and the
    // others below.
    value = std::bit_cast<double>(std::uint64_t{0x47EFFFFFEFFFFFFF} + between(-2, 2));
  } else if (which == 8) {
    value = std::ldexp(1.0, -150) * (chance(50) ? 1.0 : 3.0);  // half and 1.5 smallest subnormal
  } else {
    // One binary64 step off the midpoint, so that the tie is broken only by digits far behind the
    // leading ones.
    value = std::nextafter((low + high) / 2, chance(50) ? 0.0 : 1e300);
  }
  // Zero arises only when low is chosen for bits 0.
  if (value == 0) value = std::ldexp(1.0, -150);
  char buffer[128];
  const int precision = static_cast<int>(between(0, 59));
  std::snprintf(buffer, sizeof buffer, "%.*e", precision, value);
  std::string text = buffer;
  if (chance(30)) {
    // extend or disturb the digits just behind the printed ones
    const std::size_t e = text.find('e');
    std::string tail = text.substr(e);
    std::string mantissa = text.substr(0, e);
    // Precision 0 prints no point, and digits appended without one would multiply the value
    // instead of refining it.
    if (mantissa.find('.') == std::string::npos) mantissa += '.';
    // Either tail raises the printed value by less than one unit of its last digit: 1.5 becomes
    // 1.5001 or 1.5999.
    mantissa += chance(50) ? std::string(static_cast<std::size_t>(between(1, 20)), '0') + "1"
                           : std::string(static_cast<std::size_t>(between(1, 5)), '9');
    text = mantissa + tail;
  }
  // This must come last, as the split above looks for the lower-case letter.
  if (chance(20)) text[text.find('e')] = "EdDqQ"[below(5)];
  return text;
}

std::string number_text_generator::grid_number() {
  const double magnitude = std::pow(10.0, static_cast<double>(between(-6000, 4000)) / 1000.0);
  // The magnitude runs from 10^-6 to 10^4 and the factor from 10^-6 to 1, so the fixed layouts may
  // print nothing but zeros, even with a minus sign.
  const double value = (chance(50) ? -1 : 1) * magnitude * static_cast<double>(between(1, 1000000)) / 1e6;
  char buffer[64];
  static const char* const layouts[] = {"%.4f", "%.4e", "%.6g", "%.7e", "%.2f", "%.8e", "%.9g"};
  std::snprintf(buffer, sizeof buffer, layouts[below(7)], value);
  return buffer;
}

std::string number_text_generator::huge_exponent_number() {
  std::string text = chance(20) ? std::string("0") : significant_digits(between(1, 25));
  if (chance(50)) text.insert(below(text.size() + 1), ".");
  text += "EeDd+-"[below(6)];
  if (text.back() != '+' && text.back() != '-' && chance(70)) text += chance(50) ? '-' : '+';
  text.append(static_cast<std::size_t>(chance(30) ? between(1, 6) : 0), '0');
  // The first digit is not zero, so the exponent is at least 10000 in size, and at most 25
  // mantissa digits cannot bring a nonzero value back into range.
  text += significant_digits(between(5, 9));
  return text;
}

std::string number_text_generator::special_word() {
  static const char* const words[] = {
      "inf",  "infinity", "nan", "nan()", "nan(abc_1)", "nan (x)", "nan\t(x)", "nan(1.5)", "nan(", "nan(x", "infin",
      "infx", "nanx",     "in",  "n",     "infinityx",  "infinit", "nan()()",  "nan(a b)", "i",    "nan()x"};
  std::string text = words[below(sizeof words / sizeof words[0])];
  for (char& c : text) {
    if (chance(50)) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// Blanks may land inside the number as well as at either end.
void number_text_generator::insert_blanks(std::string& text) {
  const int count = static_cast<int>(between(1, 4));
  for (int i = 0; i < count; ++i) text.insert(below(text.size() + 1), " ");
}

void number_text_generator::mutate(std::string& text) {
  // The table holds a NUL, so the text's length must come from the string and not from a
  // terminator.
  static const char inserted[] = {' ', '\t', '.', '+', '-', 'e', 'd',  'x',  ',', '\0', '0',
                                  '5', '(',  ')', '_', 'E', 'q', '\n', '\r', 'i', 'n'};
  switch (below(6)) {
    case 0:
    case 1: text.insert(below(text.size() + 1), 1, inserted[below(sizeof inserted)]); break;
    case 2:
      // An empty text is possible, after a truncation or from next_integer, and below(0) would
      // divide by zero.
      if (!text.empty()) text.erase(below(text.size()), 1);
      break;
    case 3:
      if (!text.empty()) {
        const std::size_t at = below(text.size());
        text.insert(at, 1, text[at]);
      }
      break;
    case 4: text.resize(below(text.size() + 1)); break;
    default: text += std::string(static_cast<std::size_t>(between(1, 3)), ' '); break;
  }
}

generated_real_text number_text_generator::next_real() {
  generated_real_text result;
  const int d_class = static_cast<int>(below(100));
  result.implied_decimals = d_class < 70   ? 0
                            : d_class < 90 ? static_cast<int>(between(1, 5))
                                           : static_cast<int>(between(6, 60));
  const int k_class = static_cast<int>(below(100));
  result.scale_factor = k_class < 70   ? 0
                        : k_class < 90 ? static_cast<int>(between(-5, 5))
                                       : static_cast<int>(between(-128, 127));
  result.blanks = chance(50) ? blank_mode::as_zero : blank_mode::ignored;

  const int kind = static_cast<int>(below(100));
  std::string body;
  if (kind < 50) {
    // The scale factor has to be drawn before the body, which places its point by it.
    body = structured_number(result.scale_factor);
  } else if (kind < 70) {
    body = boundary_number();
  } else if (kind < 82) {
    body = grid_number();
  } else if (kind < 90) {
    body = huge_exponent_number();
  } else {
    body = special_word();
  }
  // grid_number may already have written a minus; a second sign here would spoil the text. Half of
  // the unsigned bodies stay unsigned.
  if (body[0] != '-' && body[0] != '+') {
    const int sign = static_cast<int>(below(4));
    if (sign == 0) body.insert(0, "-");
    if (sign == 1) body.insert(0, "+");
  }
  if (chance(25)) insert_blanks(body);
  if (chance(15)) mutate(body);
  if (chance(5)) mutate(body);
  if (chance(15)) {
    static const char* const leading[] = {" ", "  ", "\t", "\n", "\v\f\r ", "   "};
    // Added after the mutations, so this white space reaches the reader unchanged.
    body.insert(0, leading[below(6)]);
  }
  if (chance(3)) body.clear();
  result.text = std::move(body);
  return result;
}

std::string number_text_generator::next_integer() {
  std::string text;
  const int kind = static_cast<int>(below(100));
  if (kind < 30) {
    static const char* const boundaries[] = {"2147483647",
                                             "2147483648",
                                             "-2147483648",
                                             "-2147483649",
                                             "9223372036854775807",
                                             "9223372036854775808",
                                             "-9223372036854775807",
                                             "-9223372036854775808",
                                             "18446744073709551615",
                                             "18446744073709551616",
                                             "99999999999999999999",
                                             "0",
                                             "-0",
                                             "+",
                                             "-",
                                             "",
                                             "000000000000000000000000000012",
                                             "4294967296"};
    text = boundaries[below(sizeof boundaries / sizeof boundaries[0])];
  } else {
    // Ten digits straddle the 32-bit limits, and 11 to 25 pass the 64-bit ones.
    const int length = static_cast<int>(chance(80) ? between(1, 10) : between(11, 25));
    if (chance(30)) text.append(static_cast<std::size_t>(between(1, 5)), '0');
    for (int i = 0; i < length; ++i) text += static_cast<char>('0' + below(10));
    const int sign = static_cast<int>(below(3));
    if (sign == 0) text.insert(0, "-");
    if (sign == 1) text.insert(0, "+");
  }
  if (chance(25)) insert_blanks(text);
  if (chance(15)) mutate(text);
  return text;
}

}  // namespace defslice::testing
