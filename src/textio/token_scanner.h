// Token scanning of free-form input: the byte classes, the number-text rules, logical
// texts and the second value of a parenthesised pair. Pure functions over the bytes of
// one record; they return a length and a fault number and never copy or allocate.
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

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
  t.number['+'] = t.number['-'] = number_byte::sign;
  t.number['.'] = number_byte::point;
  for (char c : {'D', 'E', 'Q', 'd', 'e', 'q'}) t.number[static_cast<unsigned char>(c)] = number_byte::exponent_letter;
  for (char c : {'I', 'N', 'i', 'n'}) t.number[static_cast<unsigned char>(c)] = number_byte::special_letter;
  for (char c : {' ', '\t', ')', '/', ','}) t.number[static_cast<unsigned char>(c)] = number_byte::delimiter;
  t.number['*'] = number_byte::star;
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

// End of the run of decimal digits that starts at `p`. Looks at eight bytes at a time
// while at least eight remain before `end`.
[[gnu::always_inline]] inline const char* skip_digits(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // A byte is a digit when its high nibble is 3 and its low nibble at most 9; each
    // test leaves bits only in the high nibble of a byte that fails it, with no carries.
    const std::uint64_t high = (word & 0xF0F0F0F0F0F0F0F0u) ^ 0x3030303030303030u;
    const std::uint64_t low = ((word & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u;
    const std::uint64_t other = high | low;
    if (other != 0) {
      const std::uint64_t marks = (other | ((other & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu)) & 0x8080808080808080u;
      return p + (std::countr_zero(marks) >> 3);
    }
    p += 8;
  }
  while (p < end && static_cast<unsigned char>(*p - '0') <= 9) ++p;
  return p;
}

// The common number text, taken in one pass: an optional sign, digits with at most one
// point (at least one digit), an optional exponent letter with an optional sign and
// digits, then a delimiter other than "*" or the end. Returns its length (setting
// `plain_integer`), or 0 when the text is not of this form; scan_number_text then decides.
[[gnu::always_inline]] inline std::size_t scan_common_number(const char* text, const char* end, bool& plain_integer) {
  const char* p = text;
  if (p < end) p += (*p == '+') | (*p == '-');
  const char* digits = p;
  p = skip_digits(p, end);
  std::size_t mantissa_digits = static_cast<std::size_t>(p - digits);
  plain_integer = true;
  if (p < end && *p == '.') {
    plain_integer = false;
    const char* fraction = ++p;
    p = skip_digits(p, end);
    mantissa_digits += static_cast<std::size_t>(p - fraction);
  }
  if (mantissa_digits == 0) return 0;
  if (p < end && number_class(*p) == number_byte::exponent_letter) {
    plain_integer = false;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) {
      const char* exponent = ++p;
      p = skip_digits(p, end);
      if (p == exponent) return 0;
    } else {
      p = skip_digits(p, end);
    }
  }
  if (p < end && number_class(*p) != number_byte::delimiter) return 0;
  return static_cast<std::size_t>(p - text);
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
