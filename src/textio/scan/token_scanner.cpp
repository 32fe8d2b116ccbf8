#include "textio/scan/token_scanner.h"

#include "textio/message_numbers.h"
#include "textio/scan/number_scan.h"

namespace defslice {
namespace {

constexpr number_scan syntax_fault{0, messages::list_syntax_error, false, false, false, false};

// Where the one scan stops short of a delimiter, the token goes on by its own rules,
// from the state that the scan leaves: digits, a sign after a digit, a first point and a
// first exponent letter after a digit are taken; any other byte (a special letter
// included: the scan has taken a word where one may begin) is a fault. Ends at a
// delimiter or `end`, where a digit must stand since the start or the last sign.
number_scan finish_token(const char* text, const char* end, const scanned_number& number) {
  bool point_seen = number.point;
  bool exponent_seen = number.exponent_letter;
  bool sign_taken = number.negative || number.plus_sign || number.exponent_sign;
  // Digits after the last sign: of the exponent when a sign stands before it.
  bool digit_since_sign = number.exponent_sign ? number.exponent_digits != 0 : number.has_digits();
  bool ended_at_star = false;
  const char* p = number.end;
  for (; p < end; ++p) {
    switch (number_class(*p)) {
      case number_byte::digit: digit_since_sign = true; continue;
      case number_byte::sign:
        if (sign_taken && !digit_since_sign) return syntax_fault;
        sign_taken = true;
        digit_since_sign = false;
        continue;
      case number_byte::point:
        if (point_seen) return syntax_fault;
        point_seen = true;
        continue;
      case number_byte::exponent_letter:
        if (exponent_seen || !digit_since_sign) return syntax_fault;
        exponent_seen = true;
        continue;
      case number_byte::delimiter: break;
      case number_byte::star: ended_at_star = true; break;
      case number_byte::special_letter:
      case number_byte::other: return syntax_fault;
    }
    break;
  }
  if (!digit_since_sign) return syntax_fault;
  return {static_cast<std::size_t>(p - text), 0, point_seen, !point_seen && !exponent_seen, false, ended_at_star};
}

}  // namespace

number_scan scan_number_text(const char* text, const char* end) {
  const scanned_number number = scan_number<grammars::token>(text, end);
  if (number.special != special_value::none) {
    return {static_cast<std::size_t>(number.end - text), 0, false, true, true, false};
  }
  return finish_token(text, end, number);
}

std::size_t scan_logical_text(const char* text, const char* end) {
  const char* p = text;
  while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != ',' && *p != ')' && *p != '/') ++p;
  return static_cast<std::size_t>(p - text);
}

std::size_t scan_pair_second_value(const char* text, const char* end) {
  const scanned_number number = scan_number<grammars::pair_second>(text, end);
  if (number.stop == scan_stop::unknown_word) return 0;
  if (number.special == special_value::none) {
    // Digits in the mantissa, and after an exponent's letter.
    if (!number.has_digits() || (number.exponent_letter && number.exponent_digits == 0)) return 0;
  }
  return static_cast<std::size_t>(number.end - text);
}

}  // namespace defslice
