// Token scanning of free-form input: the byte classes, the number-text rules, logical
// texts and the second value of a parenthesised pair. Pure functions over the bytes of
// one record; they return a length and a fault number and never copy or allocate.
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "textio/scan/digit_runs.h"

namespace defslice {

// What a byte can be inside a number text.
enum class number_byte : std::uint8_t {
  other,            // a fault wherever it stands (letters, ";", controls, bytes above 0x7E)
  digit,
  sign,
  point,
  exponent_letter,  // D E Q d e q
  special_letter,   // I N i n: a special token when first (or right after a leading sign)
  delimiter,        // space, tab, ")", "/", ","
  star,             // "*": ends the text, which is then a repeat count
};

namespace byte_class {
inline constexpr std::uint8_t file_blank = 1;      // space, tab, CR, LF
inline constexpr std::uint8_t internal_blank = 2;  // space, tab, LF
}  // namespace byte_class

struct byte_tables {
  number_byte number[256];
  std::uint8_t blank[256];
};

consteval byte_tables make_byte_tables() {
  byte_tables t{};
  for (int c = 0; c < 256; ++c) {
    t.number[c] = number_byte::other;
    t.blank[c] = 0;
  }
  for (int c = '0'; c <= '9'; ++c) t.number[c] = number_byte::digit;
  t.number[int{'+'}] = t.number[int{'-'}] = number_byte::sign;
  t.number[int{'.'}] = number_byte::point;
  for (char c : {'D', 'E', 'Q', 'd', 'e', 'q'}) t.number[static_cast<unsigned char>(c)] = number_byte::exponent_letter;
  for (char c : {'I', 'N', 'i', 'n'}) t.number[static_cast<unsigned char>(c)] = number_byte::special_letter;
  for (char c : {' ', '\t', ')', '/', ','}) t.number[static_cast<unsigned char>(c)] = number_byte::delimiter;
  t.number[int{'*'}] = number_byte::star;
  for (char c : {' ', '\t', '\r', '\n'}) t.blank[static_cast<unsigned char>(c)] |= byte_class::file_blank;
  for (char c : {' ', '\t', '\n'}) t.blank[static_cast<unsigned char>(c)] |= byte_class::internal_blank;
  return t;
}

inline constexpr byte_tables tables = make_byte_tables();

inline number_byte number_class(char c) { return tables.number[static_cast<unsigned char>(c)]; }
inline bool is_blank(char c, std::uint8_t blank_set) {
  return (tables.blank[static_cast<unsigned char>(c)] & blank_set) != 0;
}

// Outcome of scanning a number text that starts at the first byte given.
struct number_scan {
  std::size_t length;   // bytes taken into the token (the delimiter is not among them)
  int fault;            // 0, or 59 when the text breaks a scanning rule
  bool point_seen;      // holds a "."
  bool plain_integer;   // neither "." nor exponent letter (special tokens count as such)
  bool special;         // begins with I or N (after an optional sign)
  bool ended_at_star;   // the byte after the token is "*": the token is a repeat count
};

// Takes the run of decimal digits at `p`: `value` becomes value x 10^count + the run read
// as an integer (modulo 2^64), `count` grows by the run's length. Returns its end. Looks
// at eight bytes at a time while at least eight remain before `end`.
[[gnu::always_inline]] inline const char* take_digit_run(const char* p, const char* end, std::uint64_t& value,
                                                         std::size_t& count) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    const std::uint64_t values = word ^ digit_bytes_zero;
    const unsigned run = digit_run_length(values);
    value = value * digit_run_scale[run] + digit_run_value(values, run);
    count += run;
    p += run;
    if (run < 8) return p;
  }
  unsigned digit;
  while (p < end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
    value = value * 10 + digit;
    ++count;
    ++p;
  }
  return p;
}

// A common number text, scanned and its digits accumulated in one pass.
struct common_number {
  std::size_t length;      // bytes of the text; 0 when the text is not of the common form
  bool plain_integer;      // neither "." nor exponent letter
  bool negative;           // a leading "-"
  // At most 19 mantissa digits (leading zeros counted) and at most 4 exponent digits:
  // the text's value is `digits` x 10^`scale`, exactly the arguments of decimal_to_real32.
  bool exact;
  std::uint64_t digits;    // the mantissa digits read as one integer, when `exact`
  std::int32_t scale;      // the exponent minus the number of digits after the point, when `exact`
};

inline constexpr std::size_t exact_mantissa_digits = 19;
inline constexpr std::size_t exact_exponent_digits = 4;

// The part of a common number text after its mantissa (p at the byte after it): an
// optional exponent letter with an optional sign and digits (at least one after a sign),
// then a delimiter other than "*" or the end.
[[gnu::always_inline]] inline common_number finish_common_number(const char* text, const char* p, const char* end,
                                                                 common_number number, std::uint64_t digits,
                                                                 std::size_t mantissa_digits,
                                                                 std::size_t fraction_digits) {
  if (mantissa_digits == 0) return number;
  std::int32_t exponent = 0;
  std::size_t exponent_digits = 0;
  if (p < end && number_class(*p) == number_byte::exponent_letter) {
    number.plain_integer = false;
    ++p;
    bool exponent_negative = false;
    bool signed_exponent = false;
    if (p < end && (*p == '+' || *p == '-')) {
      exponent_negative = *p == '-';
      signed_exponent = true;
      ++p;
    }
    unsigned digit;
    while (p < end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
      if (exponent_digits < exact_exponent_digits) exponent = exponent * 10 + static_cast<std::int32_t>(digit);
      ++exponent_digits;
      ++p;
    }
    if (signed_exponent && exponent_digits == 0) return number;
    if (exponent_negative) exponent = -exponent;
  }
  if (p < end && number_class(*p) != number_byte::delimiter) return number;
  number.length = static_cast<std::size_t>(p - text);
  number.exact = mantissa_digits <= exact_mantissa_digits && exponent_digits <= exact_exponent_digits;
  number.digits = digits;
  number.scale = exponent - static_cast<std::int32_t>(fraction_digits);
  return number;
}

// The common number text: an optional sign, digits with at most one point (at least one
// digit), an optional exponent letter with an optional sign and digits (at least one
// after a sign), then a delimiter other than "*" or the end. A text of another form
// (length 0) is left to scan_number_text. Every text taken here is one that
// scan_number_text takes whole, with the same `plain_integer`.
[[gnu::always_inline]] inline common_number scan_common_number(const char* text, const char* end) {
  common_number number{0, true, false, false, 0, 0};
  const char* p = text;
  if (p < end && (*p == '+' || *p == '-')) {
    number.negative = *p == '-';
    ++p;
  }
  std::uint64_t digits = 0;
  std::size_t mantissa_digits = 0;
  p = take_digit_run(p, end, digits, mantissa_digits);
  std::size_t fraction_digits = 0;
  if (p < end && *p == '.') {
    number.plain_integer = false;
    p = take_digit_run(p + 1, end, digits, fraction_digits);
    mantissa_digits += fraction_digits;
  }
  return finish_common_number(text, p, end, number, digits, mantissa_digits, fraction_digits);
}

// finish_common_number where the byte at `p` can be read even at the end: the common
// end of a number, a delimiter or the end of the text, is found with one look at it.
[[gnu::always_inline]] inline common_number finish_padded_common_number(const char* text, const char* p,
                                                                        const char* end, common_number number,
                                                                        std::uint64_t digits,
                                                                        std::size_t mantissa_digits,
                                                                        std::size_t fraction_digits) {
  if (mantissa_digits != 0 && (number_class(*p) == number_byte::delimiter || p == end)) {
    number.length = static_cast<std::size_t>(p - text);
    number.exact = mantissa_digits <= exact_mantissa_digits;
    number.digits = digits;
    number.scale = -static_cast<std::int32_t>(fraction_digits);
    return number;
  }
  return finish_common_number(text, p, end, number, digits, mantissa_digits, fraction_digits);
}

// Bytes after the end of a padded text that scan_padded_common_number may read.
inline constexpr std::size_t text_padding = 16;

// scan_common_number for a text whose end is padded: the byte at `end` is one that no
// number text holds (a line feed, a carriage return or a NUL byte), and the
// text_padding bytes from `end` on can be read. The digits of a common text with at
// most seven of them around its point are found and read with one word for both sides.
[[gnu::always_inline]] inline common_number scan_padded_common_number(const char* text, const char* end) {
  common_number number{0, true, false, false, 0, 0};
  const char* p = text;
  const char first = *p;
  number.negative = first == '-';
  p += (first == '-') | (first == '+');
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  const std::uint64_t values = word ^ digit_bytes_zero;
  const unsigned run = digit_run_length(values);
  std::uint64_t digits = 0;
  std::size_t mantissa_digits = 0;
  std::size_t fraction_digits = 0;
  if (run < 8) {
    if (p[run] != '.') {
      return finish_padded_common_number(text, p + run, end, number, digit_run_value(values, run), run, 0);
    }
    number.plain_integer = false;
    // The digits after the point moved down one byte to follow those before it, with the
    // byte after the word on top.
    const std::uint64_t before = (std::uint64_t{1} << (8 * run)) - 1;
    const std::uint64_t joined = (values & before) | ((values >> 8) & ~before) |
                                 (std::uint64_t{static_cast<unsigned char>(p[8]) ^ 0x30u} << 56);
    const unsigned joined_run = digit_run_length(joined);
    if (joined_run < 8) {
      return finish_padded_common_number(text, p + joined_run + 1, end, number, digit_run_value(joined, joined_run),
                                         joined_run, joined_run - run);
    }
    digits = digit_run_value(values, run);
    mantissa_digits = run;
    p = take_digit_run(p + run + 1, end, digits, fraction_digits);
    mantissa_digits += fraction_digits;
    return finish_common_number(text, p, end, number, digits, mantissa_digits, fraction_digits);
  }
  p = take_digit_run(p, end, digits, mantissa_digits);
  if (p < end && *p == '.') {
    number.plain_integer = false;
    p = take_digit_run(p + 1, end, digits, fraction_digits);
    mantissa_digits += fraction_digits;
  }
  return finish_common_number(text, p, end, number, digits, mantissa_digits, fraction_digits);
}

// A short number text: an optional sign and at most seven digits around a point, 2 to 9
// bytes in all, followed by a space, a tab or the end: the form of nearly every grid value.
struct short_number {
  std::size_t length;    // 0 when the text is not of this form
  std::uint32_t digits;  // the digits read as one integer (below 10^7)
  std::int32_t scale;    // minus the number of digits after the point: -7 to 0
  bool negative;         // a leading "-"
  const char* next;      // after the text and the blank that ends it, or the end
};

// The short number text at `text` of a padded text (see scan_padded_common_number), when
// one stands there; length 0 when not, and scan_padded_common_number decides. A text
// taken here is a common number text with the same digits and scale. One word after
// the sign holds the digits of both sides, the point and, for up to six digits, the
// byte after the text: the first two bytes in it that are not digits are the point and
// that byte.
[[gnu::always_inline]] inline short_number scan_short_number(const char* text, const char* end) {
  const unsigned first = static_cast<unsigned char>(*text);
  // "+" (0x2B) and "-" (0x2D) differ only in bit 1.
  const unsigned sign = ((first - '+') & ~2u) == 0;
  const char* const p = text + sign;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  const std::uint64_t values = word ^ digit_bytes_zero;
  // A byte above 9 gets its high bit; a carry out of a byte above 0x89 can only mark
  // bytes after a marked one.
  const std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  const unsigned before_point = static_cast<unsigned>(std::countr_zero(marks)) >> 3;
  if (before_point == 8 || ((values >> (8 * before_point)) & 0xFF) != ('.' ^ '0')) return {0, 0, 0, false, nullptr};
  const std::uint64_t after_marks = marks & (marks - 1);
  // The byte after the text: within the word, or right after it for seven digits (no
  // second mark: the count of trailing zeros is 64). Read from memory either way, with
  // no branch on the text's length, which varies from value to value.
  const unsigned length = static_cast<unsigned>(std::countr_zero(after_marks)) >> 3;
  const unsigned digits = length - 1;
  const char* const after = p + length;
  const unsigned stop = static_cast<unsigned char>(*after) ^ 0x30u;
  const char* next;
  if (stop == (' ' ^ '0') || stop == ('\t' ^ '0')) {
    next = after + 1;
  } else if (after == end) {
    next = after;
  } else {
    return {0, 0, 0, false, nullptr};
  }
  if (digits == 0) return {0, 0, 0, false, nullptr};
  // The digits after the point moved down one byte to follow those before it.
  const std::uint64_t below = (std::uint64_t{1} << (8 * before_point)) - 1;
  const std::uint64_t joined = (values & below) | ((values >> 8) & ~below);
  return {static_cast<std::size_t>(after - text), static_cast<std::uint32_t>(digit_run_value(joined, digits)),
          static_cast<std::int32_t>(before_point) - static_cast<std::int32_t>(digits), first == '-', next};
}

// Scans a number text from `text` up to a delimiter (space, tab, ")", "*", "/", ",") or
// `end`. On a fault, `length` is meaningless.
number_scan scan_number_text(const char* text, const char* end);

// Length of a logical text starting at its letter: it runs to the next space, tab, line
// feed, comma, ")" or "/", or to `end`.
std::size_t scan_logical_text(const char* text, const char* end);

// Length of the second value of a parenthesised pair starting at `text`: an optional sign,
// then a run of the leading letters of "INFINITY" or of "NAN" (either case; the NAN run
// may be followed by "(" ... ")"), or digits with an optional point and an optional
// exponent letter followed by digits. 0 when no such value stands there.
std::size_t scan_pair_second_value(const char* text, const char* end);

}  // namespace defslice
