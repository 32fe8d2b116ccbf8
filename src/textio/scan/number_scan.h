// The one scan of a number's text. Every reader of numbers (the free-form token scan,
// the second value of a parenthesised pair, the common texts of the free-form and
// plain-record readers, and the text-to-number conversions) takes a text apart here,
// into one scanned_number: its sign, its digits, its point, its exponent, a special
// word, where the scan ended and why. What the readers differ in (leading white space,
// blanks inside the text, what may begin an exponent, which words are special, how the
// digits are kept and read) is a number_grammar, a compile-time option of the scan:
// each option picks one variant of a named step, so a reader pays only for its own.
// Pure functions over the bytes of the text; they never copy or allocate.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textio/scan/digit_runs.h"

namespace defslice {

// A text is padded when the byte at its `end` is one that no number text holds (a line
// feed, a carriage return or a NUL byte) and the text_padding bytes from `end` on can be
// read: the records of a connection are.
inline constexpr std::size_t text_padding = 16;

// How the mantissa's digits are read: one byte at a time (a text of a few bytes that
// ends at its length), eight bytes at a time while eight remain before the end, or
// eight at a time anywhere (a padded text).
enum class text_reading : std::uint8_t { bytes, words, padded };

// The bytes that begin an exponent: its letter, or a sign where an exponent may be
// written without one ("1.0+5").
namespace exponent_byte {
inline constexpr std::uint8_t letter = 1;
inline constexpr std::uint8_t sign = 2;

consteval std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  for (const char c : {'E', 'e', 'D', 'd', 'Q', 'q'}) classes[static_cast<unsigned char>(c)] = letter;
  classes['+'] = classes['-'] = sign;
  return classes;
}
inline constexpr std::array<std::uint8_t, 256> classes = make_classes();
}  // namespace exponent_byte

constexpr bool is_exponent_letter(char c) {
  return exponent_byte::classes[static_cast<unsigned char>(c)] == exponent_byte::letter;
}

// "+" (0x2B) and "-" (0x2D) differ only in bit 1.
[[gnu::always_inline]] inline bool is_sign_byte(char c) {
  return ((static_cast<unsigned char>(c) - static_cast<unsigned>('+')) & ~2u) == 0;
}

// What may begin the exponent: nothing (a text without one), its letter only, or also
// a sign.
enum class exponent_starts : std::uint8_t {
  none = 0,
  letter = exponent_byte::letter,
  letter_or_sign = exponent_byte::letter | exponent_byte::sign,
};

// How a blank (0x20) inside the text is read: it ends the text, it is the digit 0, or
// it is skipped.
enum class blank_rule : std::uint8_t { ends_text, as_zero, ignored };

// The words that stand for a value, right after the optional sign:
// - none: a letter there ends the text;
// - conversion: "INF", "INFINITY" and "NAN" with an optional "(name)" after white space,
//   letters in either case;
// - token: a letter I or N begins a word that runs to a space, tab, ")", "/", comma or
//   the end; one that begins with N takes a "(" and all up to the next ")" with it, one
//   that begins with I ends at a "(";
// - pair: a run of letters that begins "INFINITY", or "NAN" (either case), which may be
//   followed by "(" ... ")".
enum class special_words : std::uint8_t { none, conversion, token, pair };

enum class leading_space : std::uint8_t { none, blanks, white };

// The options of the scan; every member is a compile-time choice.
struct number_grammar {
  text_reading reading = text_reading::bytes;
  exponent_starts exponent = exponent_starts::letter;
  blank_rule blanks = blank_rule::ends_text;
  special_words specials = special_words::none;
  // What is passed over before the text: nothing, blanks (0x20), or white space (0x09
  // to 0x0D, 0x20).
  leading_space leading = leading_space::none;
  // A point may stand among the mantissa's digits.
  bool takes_point = true;
  // An exponent begins only after a mantissa digit ("e5" is no number); else anywhere.
  bool exponent_after_digit = true;
  // A sign may follow the exponent's letter ("1e+5"); else the letter wants a digit.
  bool sign_after_letter = true;
  // The digits are kept as the conversion's general way keeps them: from the first
  // significant one, the first 19 in `digits`, the next 19 in `tail`, the rest counted;
  // the exponent's significant digits counted up to 8 and its value held at a cap.
  // Otherwise every mantissa digit goes into `digits` (modulo 2^64) and the exponent's
  // value is held at common_exponent_cap: exact for the few digits of `exact`.
  bool significant_digits = false;
};

enum class special_value : std::uint8_t { none, infinity, nan };

// Why the scan ended where it did.
enum class scan_stop : std::uint8_t {
  end,          // at the end of the text
  byte,         // at a byte that does not continue the number (`end` points at it)
  unknown_word  // a letter after the sign that begins no special word of the grammar
};

// The exponent's value is held here when significant_digits; every decimal position
// that such an exponent gives is beyond any range.
inline constexpr std::int64_t scanned_exponent_cap = 100'000'000'000'000'000;

// At most 19 mantissa digits (leading zeros counted) and at most 4 exponent digits: the
// value is digits x 10^(exponent - fraction_digits) exactly.
inline constexpr std::int64_t exact_mantissa_digits = 19;
inline constexpr std::int64_t exact_exponent_digits = 4;

consteval std::int64_t power_of_ten(std::int64_t n) { return n == 0 ? 1 : 10 * power_of_ten(n - 1); }

// The exponent's value is held here without significant_digits: every exponent of an
// exact text is below it, and a step from it (ten times it and a digit) and its
// negation are in 32 bits, so the exponent of no text, however long, overflows.
inline constexpr std::int64_t common_exponent_cap = 100'000'000;
static_assert(power_of_ten(exact_exponent_digits) <= common_exponent_cap);
static_assert(common_exponent_cap * 10 + 9 <= INT32_MAX);

// What the scan found.
struct scanned_number {
  const char* end;                // the byte after the text taken, where the scan stopped
  std::uint64_t digits;           // mantissa digits as one integer (the first 19 significant ones)
  std::uint64_t tail;             // significant digits 20 to 38 (significant_digits only)
  std::int64_t digit_count;       // mantissa digits (significant ones only, with significant_digits)
  std::int64_t fraction_digits;   // mantissa digits after the point, leading zeros included
  std::int64_t exponent;          // the exponent's value with its sign (0 when none), held at the cap
  std::int64_t exponent_digits;   // digits of the exponent (significant ones, up to 8, with significant_digits)
  const char* first_significant;  // the first non-zero mantissa digit (significant_digits only)
  scan_stop stop;
  special_value special;
  bool exact;      // see exact_mantissa_digits (without significant_digits)
  bool negative;   // a leading "-"
  bool plus_sign;  // a leading "+"
  bool point;
  bool exponent_letter;
  bool exponent_sign;  // a sign stands before the exponent's digits (after a letter or alone)

  bool has_exponent() const { return exponent_letter || exponent_sign; }
  bool has_digits() const { return digit_count != 0; }
};

namespace number_scan_steps {

constexpr bool is_white(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_name_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Whether the byte at p can be read: always in a padded text, else before `end`.
template <number_grammar g>
[[gnu::always_inline]] inline bool readable(const char* p, const char* end) {
  return g.reading == text_reading::padded || p < end;
}

// Step 1: white space before the text.
[[gnu::always_inline]] inline const char* skip_leading_white(const char* p, const char* end) {
  while (p != end && is_white(static_cast<unsigned char>(*p))) ++p;
  return p;
}

[[gnu::always_inline]] inline const char* skip_leading_blanks(const char* p, const char* end) {
  while (p != end && *p == ' ') ++p;
  return p;
}

// Step 2: the optional sign.
template <number_grammar g>
[[gnu::always_inline]] inline const char* take_sign(const char* p, const char* end, bool& negative, bool& plus) {
  if (readable<g>(p, end) && is_sign_byte(*p)) {
    negative = *p == '-';
    plus = !negative;
    ++p;
  }
  return p;
}

// Whether the byte at p begins a special word of the grammar.
template <number_grammar g>
[[gnu::always_inline]] inline bool begins_word(const char* p, const char* end) {
  if constexpr (g.specials == special_words::none) {
    return false;
  } else {
    if (!readable<g>(p, end)) return false;
    if constexpr (g.specials == special_words::pair) return is_letter(*p);
    const unsigned char folded = static_cast<unsigned char>(*p) | 0x20;
    return folded == 'i' || folded == 'n';
  }
}

// Whether the lower-case `word` stands at p, letters in either case.
inline bool matches_word(const char* p, const char* end, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (p == end || (static_cast<unsigned char>(*p) | 0x20) != static_cast<unsigned char>(*word)) return false;
  }
  return true;
}

// The first `length` letters at p begin the lower-case `word`, in either case.
inline bool begins_with_letters(const char* p, std::size_t length, const char* word) {
  if (length > std::strlen(word)) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if ((p[i] | 0x20) != word[i]) return false;
  }
  return true;
}

inline bool ends_token_word(char c) { return c == ' ' || c == '\t' || c == ')' || c == '/' || c == ','; }

// Step 3, a special word at p (its first letter); sets `special` and `stop`.
template <number_grammar g>
inline const char* take_word(const char* p, const char* end, special_value& special, scan_stop& stop) {
  if constexpr (g.specials == special_words::conversion) {
    if (matches_word(p, end, "inf")) {
      p += 3;
      if (matches_word(p, end, "inity")) p += 5;
      special = special_value::infinity;
    } else if (matches_word(p, end, "nan")) {
      p += 3;
      const char* q = skip_leading_white(p, end);
      if (q != end && *q == '(') {
        ++q;
        while (q != end && is_name_char(static_cast<unsigned char>(*q))) ++q;
        if (q != end && *q == ')') p = q + 1;
      }
      special = special_value::nan;
    } else {
      stop = scan_stop::unknown_word;
    }
    return p;
  } else if constexpr (g.specials == special_words::token) {
    const bool takes_parentheses = (*p | 0x20) == 'n';
    special = takes_parentheses ? special_value::nan : special_value::infinity;
    for (++p; p < end && !ends_token_word(*p); ++p) {
      if (*p == '(') {
        if (!takes_parentheses) break;
        const void* close = std::memchr(p, ')', static_cast<std::size_t>(end - p));
        if (close == nullptr) return end;
        p = static_cast<const char*>(close);
      }
    }
    return p;
  } else {
    const char* const word = p;
    while (p < end && is_letter(*p)) ++p;
    const std::size_t length = static_cast<std::size_t>(p - word);
    if (begins_with_letters(word, length, "infinity")) {
      special = special_value::infinity;
    } else if (begins_with_letters(word, length, "nan")) {
      special = special_value::nan;
      if (p < end && *p == '(') {
        const void* close = std::memchr(p, ')', static_cast<std::size_t>(end - p));
        if (close == nullptr) {
          stop = scan_stop::unknown_word;
          return p;
        }
        p = static_cast<const char*>(close) + 1;
      }
    } else {
      stop = scan_stop::unknown_word;
    }
    return p;
  }
}

// Step 4, the mantissa, each digit as it is: digits with at most one point among them,
// into `digits` (as one integer, modulo 2^64) and the counts of digits before and after
// the point; returns the byte after them.
template <text_reading reading>
[[gnu::always_inline]] inline const char* take_mantissa(const char* p, const char* end, std::uint64_t& digits,
                                                        std::size_t& integer_digits, std::size_t& fraction_digits,
                                                        bool& point) {
  if constexpr (reading == text_reading::bytes) {
    unsigned digit;
    const char* const first = p;
    while (p != end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) < 10) {
      digits = digits * 10 + digit;
      ++p;
    }
    integer_digits = static_cast<std::size_t>(p - first);
    if (p == end || *p != '.') return p;
    point = true;
    const char* const first_fraction = ++p;
    while (p != end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) < 10) {
      digits = digits * 10 + digit;
      ++p;
    }
    fraction_digits = static_cast<std::size_t>(p - first_fraction);
    return p;
  } else {
    constexpr bool padded = reading == text_reading::padded;
    if constexpr (padded) {
      // Up to seven digits around a point in one word: the digits after the point move
      // down one byte to follow those before it, with the byte after the word on top.
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t values = word ^ digit_bytes_zero;
      const unsigned run = digit_run_length(values);
      if (run < 8) {
        integer_digits = run;
        if (p[run] != '.') {
          digits = digit_run_value(values, run);
          return p + run;
        }
        point = true;
        const std::uint64_t before = (std::uint64_t{1} << (8 * run)) - 1;
        const std::uint64_t joined = (values & before) | ((values >> 8) & ~before) |
                                     (std::uint64_t{static_cast<unsigned char>(p[8]) ^ 0x30u} << 56);
        const unsigned joined_run = digit_run_length(joined);
        if (joined_run < 8) {
          digits = digit_run_value(joined, joined_run);
          fraction_digits = joined_run - run;
          return p + joined_run + 1;
        }
        digits = digit_run_value(values, run);
        return take_digit_run<true>(p + run + 1, end, digits, fraction_digits);
      }
    }
    p = take_digit_run<padded>(p, end, digits, integer_digits);
    if ((!padded && p >= end) || *p != '.') return p;
    point = true;
    return take_digit_run<padded>(p + 1, end, digits, fraction_digits);
  }
}

// Step 4, the mantissa as the general conversion keeps it: leading zeros passed over,
// the first 38 significant digits kept in two integers, blanks read by the grammar's
// rule. Sets the fields of the mantissa in `n`; returns the byte after it.
template <number_grammar g>
[[gnu::always_inline]] inline const char* take_significant_mantissa(const char* p, const char* end, scanned_number& n) {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::int64_t count = 0;
  std::int64_t fraction_digits = 0;
  bool point = false;
  for (; p != end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) {
      if (g.takes_point && *p == '.') {
        if (point) break;
        point = true;
        continue;
      }
      if (g.blanks == blank_rule::ends_text || *p != ' ') break;
      if constexpr (g.blanks == blank_rule::ignored) continue;
      digit = 0;
    }
    fraction_digits += point;
    if (count == 0) {
      if (digit == 0) continue;
      n.first_significant = p;
    }
    if (count < 19) {
      head = head * 10 + digit;
    } else if (count < 38) {
      tail = tail * 10 + digit;
    }
    ++count;
  }
  n.digits = head;
  n.tail = tail;
  n.digit_count = count;
  n.fraction_digits = fraction_digits;
  n.point = point;
  return p;
}

// Step 5, the exponent's digits: their value (held at common_exponent_cap) and their
// count.
template <number_grammar g>
[[gnu::always_inline]] inline const char* take_exponent_digits(const char* p, const char* end, std::uint32_t& magnitude,
                                                               std::size_t& count) {
  constexpr auto cap = static_cast<std::uint32_t>(common_exponent_cap);
  const char* const first_digit = p;
  unsigned digit;
  while (readable<g>(p, end) && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
    magnitude = std::min(magnitude * 10 + digit, cap);
    ++p;
  }
  count = static_cast<std::size_t>(p - first_digit);
  return p;
}

// Step 5, the exponent's digits as the general conversion keeps them: leading zeros
// passed over, the significant ones counted up to 8, the value held at the cap, blanks
// read by the grammar's rule.
template <number_grammar g>
[[gnu::always_inline]] inline const char* take_significant_exponent_digits(const char* p, const char* end,
                                                                           std::int64_t& magnitude,
                                                                           std::int64_t& significant) {
  for (; p != end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) {
      if (g.blanks == blank_rule::ends_text || *p != ' ') break;
      if constexpr (g.blanks == blank_rule::ignored) continue;
      digit = 0;
    }
    if (significant == 0 && digit == 0) continue;
    if (significant < 8) ++significant;
    magnitude = magnitude < scanned_exponent_cap ? magnitude * 10 + digit : scanned_exponent_cap;
  }
  return p;
}

// Step 5, the beginning of the exponent at p, which can be read: its letter (then the
// blanks that the grammar skips and a sign, where the grammar allows one), or a sign
// alone. Returns the byte of its first digit, or p when no exponent begins there.
template <number_grammar g>
[[gnu::always_inline]] inline const char* begin_exponent(const char* p, const char* end, bool& letter, bool& sign,
                                                         bool& negative) {
  const unsigned start = exponent_byte::classes[static_cast<unsigned char>(*p)] & static_cast<unsigned>(g.exponent);
  if (start == 0) return p;
  negative = *p == '-';
  ++p;
  if (start == exponent_byte::letter) {
    letter = true;
    if constexpr (g.blanks == blank_rule::ignored) {
      while (p != end && *p == ' ') ++p;
    }
    if (g.sign_after_letter && readable<g>(p, end) && is_sign_byte(*p)) {
      sign = true;
      negative = *p == '-';
      ++p;
    }
  } else {
    sign = true;
  }
  return p;
}

// Steps 4 and 5 as the general conversion takes them (significant_digits).
template <number_grammar g>
[[gnu::always_inline]] inline scanned_number scan_significant(const char* p, const char* end, bool negative,
                                                              bool plus) {
  static_assert(!g.exponent_after_digit, "the significant digits are kept for the conversion's every rule");
  scanned_number n{};
  n.negative = negative;
  n.plus_sign = plus;
  p = take_significant_mantissa<g>(p, end, n);
  if (g.exponent != exponent_starts::none && p != end) {
    bool exponent_negative = false;
    p = begin_exponent<g>(p, end, n.exponent_letter, n.exponent_sign, exponent_negative);
    if (n.has_exponent()) {
      std::int64_t magnitude = 0;
      p = take_significant_exponent_digits<g>(p, end, magnitude, n.exponent_digits);
      n.exponent = exponent_negative ? -magnitude : magnitude;
    }
  }
  n.end = p;
  n.stop = p == end ? scan_stop::end : scan_stop::byte;
  return n;
}

// Steps 4 and 5 for the common texts: every digit as it is, read as `g.reading` says.
template <number_grammar g>
[[gnu::always_inline]] inline scanned_number scan_common(const char* p, const char* end, bool negative, bool plus) {
  static_assert(g.takes_point && g.blanks == blank_rule::ends_text, "the common form's digits are read as they are");
  std::uint64_t digits = 0;
  std::size_t integer_digits = 0;
  std::size_t fraction_digits = 0;
  bool point = false;
  p = take_mantissa<g.reading>(p, end, digits, integer_digits, fraction_digits, point);
  const std::size_t mantissa_digits = integer_digits + fraction_digits;
  bool exponent_letter = false;
  bool exponent_sign = false;
  std::int32_t exponent = 0;
  std::size_t exponent_digits = 0;
  if (readable<g>(p, end) && (mantissa_digits != 0 || !g.exponent_after_digit)) {
    bool exponent_negative = false;
    p = begin_exponent<g>(p, end, exponent_letter, exponent_sign, exponent_negative);
    if (exponent_letter || exponent_sign) {
      // Held at the cap; exact for the few digits of `exact`.
      std::uint32_t magnitude = 0;
      p = take_exponent_digits<g>(p, end, magnitude, exponent_digits);
      exponent = exponent_negative ? -static_cast<std::int32_t>(magnitude) : static_cast<std::int32_t>(magnitude);
    }
  }
  // One return, so that the result stays in registers where it is used.
  return {p,
          digits,
          0,
          static_cast<std::int64_t>(mantissa_digits),
          static_cast<std::int64_t>(fraction_digits),
          exponent,
          static_cast<std::int64_t>(exponent_digits),
          nullptr,
          p == end ? scan_stop::end : scan_stop::byte,
          special_value::none,
          mantissa_digits <= exact_mantissa_digits && exponent_digits <= exact_exponent_digits,
          negative,
          plus,
          point,
          exponent_letter,
          exponent_sign};
}

}  // namespace number_scan_steps

// The scan, in named steps: leading space, sign, special word, mantissa, exponent, each
// as the grammar `g` says. It stops at the first byte that does not continue the number
// and says where (`end`) and why (`stop`); what may stand after the number is for the
// reader to judge. Reads no byte at or after `end` unless the text is padded.
template <number_grammar g>
[[gnu::always_inline]] inline scanned_number scan_number(const char* text, const char* end) {
  namespace steps = number_scan_steps;
  const char* p = text;
  if constexpr (g.leading == leading_space::white) p = steps::skip_leading_white(p, end);
  if constexpr (g.leading == leading_space::blanks) p = steps::skip_leading_blanks(p, end);
  bool negative = false;
  bool plus = false;
  p = steps::take_sign<g>(p, end, negative, plus);
  if constexpr (g.specials != special_words::none) {
    if (steps::begins_word<g>(p, end)) {
      scanned_number n{};
      n.negative = negative;
      n.plus_sign = plus;
      n.stop = scan_stop::byte;
      n.end = steps::take_word<g>(p, end, n.special, n.stop);
      if (n.stop != scan_stop::unknown_word && n.end == end) n.stop = scan_stop::end;
      return n;
    }
  }
  if constexpr (g.significant_digits) {
    return steps::scan_significant<g>(p, end, negative, plus);
  } else {
    return steps::scan_common<g>(p, end, negative, plus);
  }
}

// The grammars of the readers.
namespace grammars {

// A number's text of the common form, as the free-form reader's fast paths and the
// conversion's digit entry take it: an optional sign, digits with at most one point (at
// least one digit), then an optional exponent: a letter E, e, D, d, Q or q with an
// optional sign, (or, where `exponent` allows, a sign alone) and the exponent's digits
// (none counts as 0).
template <text_reading reading, exponent_starts exponent>
inline constexpr number_grammar common{.reading = reading, .exponent = exponent};

// A free-form token: the common form with an exponent of a sign alone and the special
// words of a token. The token's own rules take over where the number stops. Its digits
// are read eight at a time: the scan of a token is in the reading of every value that
// the fast paths leave.
inline constexpr number_grammar token{
    .reading = text_reading::words, .exponent = exponent_starts::letter_or_sign, .specials = special_words::token};

// The second value of a parenthesised pair: no sign after the exponent's letter, no
// exponent of a sign alone, the words of a pair.
inline constexpr number_grammar pair_second{.specials = special_words::pair, .sign_after_letter = false};

// A text of the conversion to binary32 or binary64, every rule: white space first,
// blanks inside by the field's rule, an exponent anywhere after the mantissa, the words
// INF, INFINITY and NAN, and the digits kept for any length.
template <blank_rule blanks>
inline constexpr number_grammar conversion{.exponent = exponent_starts::letter_or_sign,
                                           .blanks = blanks,
                                           .specials = special_words::conversion,
                                           .leading = leading_space::white,
                                           .exponent_after_digit = false,
                                           .significant_digits = true};

// A text of the conversion to a 32-bit integer: blanks before it and inside it are
// passed over, and it holds no point, no exponent and no word.
inline constexpr number_grammar integer{.exponent = exponent_starts::none,
                                        .blanks = blank_rule::ignored,
                                        .leading = leading_space::blanks,
                                        .takes_point = false,
                                        .exponent_after_digit = false,
                                        .significant_digits = true};

}  // namespace grammars

}  // namespace defslice
