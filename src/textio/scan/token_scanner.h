// Token scanning of free-form input: the byte classes, the number-text rules, logical
// texts and the second value of a parenthesised pair. Pure functions over the bytes of
// one record; they return a length and a fault number and never copy or allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "textio/scan/number_forms.h"
#include "textio/scan/number_scan.h"

namespace defslice {

// What a byte can be inside a number text.
enum class number_byte : std::uint8_t {
  other,  // a fault wherever it stands (letters, ";", controls, bytes above 0x7E)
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
  for (int c = 0; c < 256; ++c) {
    if (is_exponent_letter(static_cast<char>(c))) t.number[c] = number_byte::exponent_letter;
  }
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
  std::size_t length;  // bytes taken into the token (the delimiter is not among them)
  int fault;           // 0, or messages::list_syntax_error when the text breaks a scanning rule
  bool point_seen;     // holds a "."
  bool plain_integer;  // neither "." nor exponent letter (special tokens count as such)
  bool special;        // begins with I or N (after an optional sign)
  bool ended_at_star;  // the byte after the token is "*": the token is a repeat count
};

// A number text of the common form (grammars::common) that ends at a delimiter other
// than "*" or at the end: scanned, and its digits accumulated, in one pass.
struct common_number {
  std::size_t length;  // bytes of the text; 0 when the text is not of this form
  bool plain_integer;  // neither "." nor exponent letter
  bool negative;       // a leading "-"
  // The text's value is `digits` x 10^`scale`, exactly the arguments of
  // decimal_to_real32 (see scanned_number::exact).
  bool exact;
  std::uint64_t digits;  // the mantissa digits read as one integer, when `exact`
  std::int32_t scale;    // the exponent minus the number of digits after the point, when `exact`
};

// The scale is the difference taken modulo 2^32, which no text overflows, however many
// digits stand after its point; and the difference itself for an exact text, whose
// exponent has at most exact_exponent_digits digits and whose mantissa at most
// exact_mantissa_digits. (A choice of the difference or 0 by `exact` would cost a reader
// that checks `exact` nothing, but others a step per value.)
static_assert(power_of_ten(exact_exponent_digits) - 1 + exact_mantissa_digits <= INT32_MAX);

// The common form as a token: a sign in its exponent needs a digit after it, and the
// form ends where a token does. The form's exponent begins with a letter: an exponent
// of a sign alone, as in "1.0+5", is left to the full scan (and a record that holds one
// to the general reading).
[[gnu::always_inline]] inline common_number common_number_of(const char* text, const char* end,
                                                             const scanned_number& form) {
  if (!form.has_digits() || (form.exponent_sign && form.exponent_digits == 0)) return {};
  if (form.end < end && number_class(*form.end) != number_byte::delimiter) return {};
  return {static_cast<std::size_t>(form.end - text),
          !form.point && !form.exponent_letter,
          form.negative,
          form.exact,
          form.digits,
          static_cast<std::int32_t>(static_cast<std::uint32_t>(form.exponent) -
                                    static_cast<std::uint32_t>(form.fraction_digits))};
}

// The common number text at `text`, or length 0 when another form stands there, which
// is left to scan_number_text. Every text taken here is one that scan_number_text takes
// whole, with the same `plain_integer`.
[[gnu::always_inline]] inline common_number scan_common_number(const char* text, const char* end) {
  return common_number_of(text, end,
                          scan_number<grammars::common<text_reading::words, exponent_starts::letter>>(text, end));
}

// scan_common_number for a padded text.
[[gnu::always_inline]] inline common_number scan_padded_common_number(const char* text, const char* end) {
  return common_number_of(text, end,
                          scan_number<grammars::common<text_reading::padded, exponent_starts::letter>>(text, end));
}

// Scans a number text from `text` up to a delimiter (space, tab, ")", "*", "/", ",") or
// `end`: the one scan with the token's grammar, and where the number stops short of a
// delimiter, the token's own rules for the bytes after it (a token is more than a
// number: "1e5.2" is one, which the conversion then refuses). On a fault, `length` is
// meaningless.
number_scan scan_number_text(const char* text, const char* end);

// Length of a logical text starting at its letter: it runs to the next space, tab, line
// feed, comma, ")" or "/", or to `end`.
std::size_t scan_logical_text(const char* text, const char* end);

// Length of the second value of a parenthesised pair starting at `text`: the one scan
// with the pair's grammar (grammars::pair_second): an optional sign, then a run of the
// leading letters of "INFINITY" or of "NAN" (either case; the NAN run may be followed by
// "(" ... ")"), or digits with an optional point and an optional exponent letter followed
// by digits. 0 when no such value stands there.
std::size_t scan_pair_second_value(const char* text, const char* end);

}  // namespace defslice
