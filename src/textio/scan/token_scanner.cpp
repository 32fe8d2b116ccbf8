#include "textio/scan/token_scanner.h"

#include <cstring>

#include "textio/message_numbers.h"

namespace defslice {
namespace {

constexpr int syntax_fault = messages::list_syntax_error;

bool ends_special_token(char c) { return c == ' ' || c == '\t' || c == ')' || c == '/' || c == ','; }

// A special token runs to a space, tab, ")", "/", comma or the end; for a token that
// began with N, a "(" takes everything up to and including the next ")" with it, while
// for one that began with I a "(" ends the token.
std::size_t scan_special_token(const char* text, const char* letter, const char* end) {
  const bool takes_parentheses = *letter == 'N' || *letter == 'n';
  const char* p = letter + 1;
  while (p < end && !ends_special_token(*p)) {
    if (*p == '(') {
      if (!takes_parentheses) break;
      const void* close = std::memchr(p, ')', static_cast<std::size_t>(end - p));
      if (close == nullptr) {
        p = end;
        break;
      }
      p = static_cast<const char*>(close);
    }
    ++p;
  }
  return static_cast<std::size_t>(p - text);
}

bool matches_word_start(const char* text, std::size_t length, const char* word) {
  if (length > std::strlen(word)) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if ((text[i] | 0x20) != word[i]) return false;
  }
  return true;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

number_scan scan_number_text(const char* text, const char* end) {
  number_scan scan{0, 0, false, true, false, false};
  bool exponent_seen = false;
  bool sign_taken = false;        // some sign has been taken
  bool digit_since_sign = false;  // a digit since the start or since the last sign
  const char* p = text;
  for (; p < end; ++p) {
    switch (number_class(*p)) {
      case number_byte::digit:
        digit_since_sign = true;
        continue;
      case number_byte::sign:
        if (sign_taken && !digit_since_sign) return {0, syntax_fault, false, false, false, false};
        sign_taken = true;
        digit_since_sign = false;
        continue;
      case number_byte::point:
        if (scan.point_seen) return {0, syntax_fault, false, false, false, false};
        scan.point_seen = true;
        continue;
      case number_byte::exponent_letter:
        if (exponent_seen || !digit_since_sign) return {0, syntax_fault, false, false, false, false};
        exponent_seen = true;
        continue;
      case number_byte::special_letter:
        if (p == text || (p == text + 1 && number_class(*text) == number_byte::sign)) {
          scan.length = scan_special_token(text, p, end);
          scan.special = true;
          scan.plain_integer = true;
          return scan;
        }
        return {0, syntax_fault, false, false, false, false};
      case number_byte::delimiter:
        break;
      case number_byte::star:
        scan.ended_at_star = true;
        break;
      case number_byte::other:
        return {0, syntax_fault, false, false, false, false};
    }
    break;
  }
  if (!digit_since_sign) return {0, syntax_fault, false, false, false, false};
  scan.length = static_cast<std::size_t>(p - text);
  scan.plain_integer = !scan.point_seen && !exponent_seen;
  return scan;
}

std::size_t scan_logical_text(const char* text, const char* end) {
  const char* p = text;
  while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != ',' && *p != ')' && *p != '/') ++p;
  return static_cast<std::size_t>(p - text);
}

std::size_t scan_pair_second_value(const char* text, const char* end) {
  const char* p = text;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p < end && is_letter(*p)) {
    const char* word = p;
    while (p < end && is_letter(*p)) ++p;
    std::size_t length = static_cast<std::size_t>(p - word);
    if (matches_word_start(word, length, "infinity")) return static_cast<std::size_t>(p - text);
    if (!matches_word_start(word, length, "nan")) return 0;
    if (p < end && *p == '(') {
      const void* close = std::memchr(p, ')', static_cast<std::size_t>(end - p));
      if (close == nullptr) return 0;
      p = static_cast<const char*>(close) + 1;
    }
    return static_cast<std::size_t>(p - text);
  }
  bool digits = false;
  while (p < end && is_digit(*p)) {
    ++p;
    digits = true;
  }
  if (p < end && *p == '.') {
    ++p;
    while (p < end && is_digit(*p)) {
      ++p;
      digits = true;
    }
  }
  if (!digits) return 0;
  if (p < end && number_class(*p) == number_byte::exponent_letter) {
    ++p;
    if (p == end || !is_digit(*p)) return 0;
    while (p < end && is_digit(*p)) ++p;
  }
  return static_cast<std::size_t>(p - text);
}

}  // namespace defslice
