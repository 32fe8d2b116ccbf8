#include "textio/scan/number_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "textio/scan/number_forms.h"
#include "textio/scan/token_scanner.h"

namespace defslice {
namespace {

// What a scan is expected to find, field by field. `end` is the length taken.
struct scan_case {
  std::string text;
  std::size_t end;
  scan_stop stop;
  special_value special;
  bool negative;
  bool plus_sign;
  std::uint64_t digits;
  std::int64_t digit_count;
  bool point;
  std::int64_t fraction_digits;
  bool exponent_letter;
  bool exponent_sign;
  std::int64_t exponent;
  std::int64_t exponent_digits;
};

template <number_grammar g>
void expect_scans(const std::vector<scan_case>& cases, const char* grammar) {
  for (const scan_case& c : cases) {
    // Copied to the heap at its length, so that a byte read past the end shows under the sanitizers.
    std::vector<char> bytes(c.text.begin(), c.text.end());
    const char* const text = bytes.data();
    const scanned_number n = scan_number<g>(text, text + bytes.size());
    const std::string where = std::string(grammar) + " [" + c.text + "]";
    EXPECT_EQ(static_cast<std::size_t>(n.end - text), c.end) << where;
    EXPECT_EQ(n.stop, c.stop) << where;
    EXPECT_EQ(n.special, c.special) << where;
    EXPECT_EQ(n.negative, c.negative) << where;
    EXPECT_EQ(n.plus_sign, c.plus_sign) << where;
    if (c.special != special_value::none || c.stop == scan_stop::unknown_word) continue;
    EXPECT_EQ(n.digits, c.digits) << where;
    EXPECT_EQ(n.digit_count, c.digit_count) << where;
    EXPECT_EQ(n.point, c.point) << where;
    EXPECT_EQ(n.fraction_digits, c.fraction_digits) << where;
    EXPECT_EQ(n.exponent_letter, c.exponent_letter) << where;
    EXPECT_EQ(n.exponent_sign, c.exponent_sign) << where;
    EXPECT_EQ(n.exponent, c.exponent) << where;
    EXPECT_EQ(n.exponent_digits, c.exponent_digits) << where;
  }
}

// An exponent of a hundred digits, whose value is 2^31 modulo 2^32.
const std::string hundred_digit_exponent = std::string(90, '3') + "4049161216";

constexpr auto at_end = scan_stop::end;
constexpr auto at_byte = scan_stop::byte;
constexpr auto no_word = special_value::none;

// The common grammar: a sign, digits around one point, an exponent after a digit; it
// stops at the first byte that does not continue the number and says so.
TEST(number_scan, common_grammar_takes_the_number_and_stops_at_the_next_byte) {
  const std::vector<scan_case> cases = {
      //  text        end stop     special  neg    plus   digits  count point  frac letter sign  exp  expd
      {"-12.50", 6, at_end, no_word, true, false, 1250, 4, true, 2, false, false, 0, 0},
      {"+7", 2, at_end, no_word, false, true, 7, 1, false, 0, false, false, 0, 0},
      {"007.", 4, at_end, no_word, false, false, 7, 3, true, 0, false, false, 0, 0},
      {".5e-3", 5, at_end, no_word, false, false, 5, 1, true, 1, true, true, -3, 1},
      {"1.5D+12 ", 7, at_byte, no_word, false, false, 15, 2, true, 1, true, true, 12, 2},
      {"2q", 2, at_end, no_word, false, false, 2, 1, false, 0, true, false, 0, 0},
      {"1e0005", 6, at_end, no_word, false, false, 1, 1, false, 0, true, false, 5, 4},
      {"1.0+5", 3, at_byte, no_word, false, false, 10, 2, true, 1, false, false, 0, 0},  // a sign alone: not here
      {"1.2.3", 3, at_byte, no_word, false, false, 12, 2, true, 1, false, false, 0, 0},
      {"e5", 0, at_byte, no_word, false, false, 0, 0, false, 0, false, false, 0, 0},  // no digit before it
      {"-.e5", 2, at_byte, no_word, true, false, 0, 0, true, 0, false, false, 0, 0},
      {"--1", 1, at_byte, no_word, true, false, 0, 0, false, 0, false, false, 0, 0},
      {"", 0, at_end, no_word, false, false, 0, 0, false, 0, false, false, 0, 0},
      {"INF", 0, at_byte, no_word, false, false, 0, 0, false, 0, false, false, 0, 0},  // no words
      // An exponent's value is held at the cap, however many digits it has; its digits
      // are all counted, and so are the mantissa's.
      {"333333333334.88Q" + hundred_digit_exponent, 116, at_end, no_word, false, false, 33333333333488, 14, true, 2,
       true, false, common_exponent_cap, 100},
      {"-1.25e-2147483647 ", 17, at_byte, no_word, true, false, 125, 3, true, 2, true, true, -common_exponent_cap, 10},
      {"7D+4294967298", 13, at_end, no_word, false, false, 7, 1, false, 0, true, true, common_exponent_cap, 10},
      {"7d-0000000000000000000012", 25, at_end, no_word, false, false, 7, 1, false, 0, true, true, -12, 22},
      {"0." + std::string(298, '0') + "12q-2147483400", 314, at_end, no_word, false, false, 12, 301, true, 300, true,
       true, -common_exponent_cap, 10},
  };
  expect_scans<grammars::common<text_reading::bytes, exponent_starts::letter>>(cases, "common bytes");
  expect_scans<grammars::common<text_reading::words, exponent_starts::letter>>(cases, "common words");
}

TEST(number_scan, an_exponent_of_a_sign_alone_where_the_grammar_allows_it) {
  const std::vector<scan_case> cases = {
      {"1.0+5", 5, at_end, no_word, false, false, 10, 2, true, 1, false, true, 5, 1},
      {"2.5-3", 5, at_end, no_word, false, false, 25, 2, true, 1, false, true, -3, 1},
      {"1+", 2, at_end, no_word, false, false, 1, 1, false, 0, false, true, 0, 0},
      {"1e+-5", 3, at_byte, no_word, false, false, 1, 1, false, 0, true, true, 0, 0},
      {"1-2-3", 3, at_byte, no_word, false, false, 1, 1, false, 0, false, true, -2, 1},
  };
  expect_scans<grammars::common<text_reading::bytes, exponent_starts::letter_or_sign>>(cases, "common, sign");
  expect_scans<grammars::token>(cases, "token");
}

// The conversion's grammar: white space first, significant digits from the first
// non-zero one (38 kept), blanks inside by the field's rule, an exponent even without
// a mantissa digit, exponent digits counted as significant ones up to 8, and the words.
TEST(number_scan, conversion_grammar_keeps_significant_digits_and_reads_blanks_by_its_rule) {
  const std::vector<scan_case> as_zero = {
      {" \t-0012.50", 10, at_end, no_word, true, false, 1250, 4, true, 2, false, false, 0, 0},
      {"1 5", 3, at_end, no_word, false, false, 105, 3, false, 0, false, false, 0, 0},
      {"1.5e2 ", 6, at_end, no_word, false, false, 15, 2, true, 1, true, false, 20, 2},
      {"e5", 2, at_end, no_word, false, false, 0, 0, false, 0, true, false, 5, 1},
      {"0.000e-0000001", 14, at_end, no_word, false, false, 0, 0, true, 3, true, true, -1, 1},
      {"1e123456789", 11, at_end, no_word, false, false, 1, 1, false, 0, true, false, 123456789, 8},
      {"-2.5Q-" + hundred_digit_exponent, 106, at_end, no_word, true, false, 25, 2, true, 1, true, true,
       -scanned_exponent_cap, 8},
      {"1.5x", 3, at_byte, no_word, false, false, 15, 2, true, 1, false, false, 0, 0},
      {"1\t5", 1, at_byte, no_word, false, false, 1, 1, false, 0, false, false, 0, 0},
      {"1e5e", 3, at_byte, no_word, false, false, 1, 1, false, 0, true, false, 5, 1},
  };
  expect_scans<grammars::conversion<blank_rule::as_zero>>(as_zero, "conversion, blanks as zeros");
  const std::vector<scan_case> ignored = {
      {"1 5", 3, at_end, no_word, false, false, 15, 2, false, 0, false, false, 0, 0},
      {"1.5e 2 ", 7, at_end, no_word, false, false, 15, 2, true, 1, true, false, 2, 1},
      {"- 1 2 . 5", 9, at_end, no_word, true, false, 125, 3, true, 1, false, false, 0, 0},
  };
  expect_scans<grammars::conversion<blank_rule::ignored>>(ignored, "conversion, blanks ignored");

  // Beyond 19 significant digits, the next 19 go to the tail and the rest are counted.
  const std::string long_text = "0." + std::string(5, '0') + std::string(40, '7');
  const scanned_number n =
      scan_number<grammars::conversion<blank_rule::as_zero>>(long_text.data(), long_text.data() + long_text.size());
  EXPECT_EQ(n.digits, 7777777777777777777u);
  EXPECT_EQ(n.tail, 7777777777777777777u);
  EXPECT_EQ(n.digit_count, 40);
  EXPECT_EQ(n.fraction_digits, 45);
  EXPECT_EQ(n.first_significant, long_text.data() + 7);
}

// Each grammar's words, and where each ends.
TEST(number_scan, special_words_of_each_grammar) {
  const auto word = [](const char* text, std::size_t end, scan_stop stop, special_value special, bool negative,
                       bool plus) {
    return scan_case{text, end, stop, special, negative, plus, 0, 0, false, 0, false, false, 0, 0};
  };
  constexpr auto inf = special_value::infinity;
  constexpr auto nan = special_value::nan;
  constexpr auto unknown = scan_stop::unknown_word;
  const std::vector<scan_case> conversion = {
      word("INF", 3, at_end, inf, false, false),       word("-Infinity", 9, at_end, inf, true, false),
      word("INFIN", 3, at_byte, inf, false, false),  // the rest is for the reader to refuse
      word("+nan", 4, at_end, nan, false, true),       word("NaN (abc_1)", 11, at_end, nan, false, false),
      word("NAN(1.5)", 3, at_byte, nan, false, false), word("IMF", 0, unknown, no_word, false, false),
      word("-NA", 1, unknown, no_word, true, false),
  };
  expect_scans<grammars::conversion<blank_rule::as_zero>>(conversion, "conversion");
  const std::vector<scan_case> token = {
      word("INFX", 4, at_end, inf, false, false),       word("inf(x)", 3, at_byte, inf, false, false),
      word("-N(a b)c d", 8, at_byte, nan, true, false), word("N(a", 3, at_end, nan, false, false),
      word("nx,1", 2, at_byte, nan, false, false),
  };
  expect_scans<grammars::token>(token, "token");
  const std::vector<scan_case> pair = {
      word("I", 1, at_end, inf, false, false),
      word("-infin)", 6, at_byte, inf, true, false),
      word("Na(1 2)x", 7, at_byte, nan, false, false),
      word("NAN(", 3, unknown, nan, false, false),
      word("infinityx", 9, unknown, no_word, false, false),
      word("e5", 1, unknown, no_word, false, false),
  };
  expect_scans<grammars::pair_second>(pair, "pair");
}

// The integer grammar: blanks before and inside are passed over, no point, no exponent.
TEST(number_scan, integer_grammar_takes_digits_and_blanks_only) {
  const std::vector<scan_case> cases = {
      {"  - 0 12", 8, at_end, no_word, true, false, 12, 2, false, 0, false, false, 0, 0},
      {"12.5", 2, at_byte, no_word, false, false, 12, 2, false, 0, false, false, 0, 0},
      {"1e5", 1, at_byte, no_word, false, false, 1, 1, false, 0, false, false, 0, 0},
      {"\t1", 0, at_byte, no_word, false, false, 0, 0, false, 0, false, false, 0, 0},
      {"+", 1, at_end, no_word, false, true, 0, 0, false, 0, false, false, 0, 0},
  };
  expect_scans<grammars::integer>(cases, "integer");
}

// The short form is the word-at-a-time fast path of the common grammar: every text of
// a small alphabet up to nine bytes (all of them up to seven bytes, a sample of the
// longer ones) is taken by the short matchers exactly when the common scan takes it
// whole as a short text, with the same digits, scale and sign; and the padded matcher
// finds the same texts before a blank, a tab and the record's end.
TEST(number_scan, short_form_matchers_take_exactly_the_short_texts_of_the_common_scan) {
  static constexpr char alphabet[] = "0159.-+e ";
  constexpr std::size_t letters = sizeof alphabet - 1;
  std::size_t short_texts = 0;
  std::uint64_t sample = 0x2545F4914F6CDD1Du;
  for (std::size_t length = 0; length <= 9; ++length) {
    std::uint64_t count = 1;
    for (std::size_t i = 0; i < length; ++i) count *= letters;
    const bool every = length <= 7;
    for (std::uint64_t k = 0; k < (every ? count : 2000000); ++k) {
      std::uint64_t code = k;
      if (!every) {
        sample ^= sample << 13, sample ^= sample >> 7, sample ^= sample << 17;
        code = sample % count;
      }
      char text[16];
      for (std::size_t i = 0; i < length; ++i, code /= letters) text[i] = alphabet[code % letters];
      const scanned_number n =
          scan_number<grammars::common<text_reading::bytes, exponent_starts::letter>>(text, text + length);
      const bool minus = length != 0 && text[0] == '-';
      const std::int64_t bytes_after_sign = static_cast<std::int64_t>(length) - minus;
      const bool is_short = n.end == text + length && n.has_digits() && n.point && !n.has_exponent() && !n.plus_sign &&
                            n.digit_count <= 7 && bytes_after_sign == n.digit_count + 1;
      short_form form{};
      const bool matched = match_short_text(text, length, form);
      ASSERT_EQ(matched, is_short) << std::string(text, length);
      if (matched) {
        ++short_texts;
        ASSERT_EQ(digit_run_value(form.joined, 8), n.digits) << std::string(text, length);
        ASSERT_EQ(static_cast<std::int64_t>(form.point / 8) - 7, -n.fraction_digits) << std::string(text, length);
        ASSERT_EQ(form.negative, n.negative) << std::string(text, length);
      }
      // Padded: the text, then an end byte or a blank, then bytes that are not to be
      // taken. A text with a blank inside is another text there.
      if (std::memchr(text, ' ', length) != nullptr) continue;
      for (const char after : {'\n', ' ', '\t'}) {
        char padded[16 + text_padding + 2];
        std::memset(padded, '5', sizeof padded);
        std::memcpy(padded, text, length);
        padded[length] = after;
        const std::size_t end_at = after == '\n' ? length : sizeof padded - text_padding - 1;
        padded[end_at] = '\n';
        short_form padded_form{};
        const char* const next = match_padded_short_text(padded, padded + end_at, padded_form);
        ASSERT_EQ(next != nullptr, is_short) << std::string(text, length) << " then " << int{after};
        if (next != nullptr) {
          ASSERT_EQ(next, after == '\n' ? padded + end_at : padded + length + 1) << std::string(text, length);
          ASSERT_EQ(padded_form.joined, form.joined) << std::string(text, length);
          ASSERT_EQ(padded_form.point, form.point) << std::string(text, length);
          ASSERT_EQ(padded_form.negative, form.negative) << std::string(text, length);
        }
      }
    }
  }
  EXPECT_GT(short_texts, 40000u);
}

}  // namespace
}  // namespace defslice
