// Token scanning of free-form input: the byte classes, the number-text rules, logical
// texts and the second value of a parenthesised pair. Pure functions over the bytes of
// one record; they return a length and a fault number and never copy or allocate.
#pragma once

#include <cstddef>
#include <cstdint>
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
