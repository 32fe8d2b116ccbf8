#include "textio/scan/token_scanner.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/xorshift.h"
#include "textio/convert/number_parse.h"

namespace defslice {
namespace {

struct number_case {
  std::string text;
  int fault;
  std::size_t length;
  bool point_seen;
  bool plain_integer;
  bool special;
  bool ended_at_star;
};

TEST(number_text_scan, takes_a_number_up_to_its_delimiter) {
  const number_case cases[] = {
      {"12", 0, 2, false, true, false, false},
      {"12.5", 0, 4, true, false, false, false},
      {"1e5", 0, 3, false, false, false, false},
      {"-1.5e-3", 0, 7, true, false, false, false},
      {"1.0+5", 0, 5, true, false, false, false},
      {"2.1D4", 0, 5, true, false, false, false},
      {"2.1q+04", 0, 7, true, false, false, false},
      {"1e", 0, 2, false, false, false, false},
      {"1.", 0, 2, true, false, false, false},
      {".5", 0, 2, true, false, false, false},
      {"-.5", 0, 3, true, false, false, false},
      {"+21000", 0, 6, false, true, false, false},
      {"007", 0, 3, false, true, false, false},
      // The conversion rejects these; the scan lets them through.
      {"1e5+3", 0, 5, false, false, false, false},
      {"1e3.2", 0, 5, true, false, false, false},
      {"1+5+3", 0, 5, false, true, false, false},
      // Delimiters end the text and are not part of it.
      {"12 3", 0, 2, false, true, false, false},
      {"12\t3", 0, 2, false, true, false, false},
      {"12,3", 0, 2, false, true, false, false},
      {"1.5)", 0, 3, true, false, false, false},
      {"12/", 0, 2, false, true, false, false},
      {"3*5", 0, 1, false, true, false, true},
      {"1.5*2", 0, 3, true, false, false, true},
      {"3*", 0, 1, false, true, false, true},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(c.text);
    number_scan scan = scan_number_text(c.text.data(), c.text.data() + c.text.size());
    EXPECT_EQ(scan.fault, c.fault);
    EXPECT_EQ(scan.length, c.length);
    EXPECT_EQ(scan.point_seen, c.point_seen);
    EXPECT_EQ(scan.plain_integer, c.plain_integer);
    EXPECT_EQ(scan.special, c.special);
    EXPECT_EQ(scan.ended_at_star, c.ended_at_star);
  }
}

TEST(number_text_scan, special_tokens_run_to_their_own_delimiters) {
  const number_case cases[] = {
      {"INF", 0, 3, false, true, true, false},         {"-inf 2", 0, 4, false, true, true, false},
      {"+Infinity,", 0, 9, false, true, true, false},  {"INFX", 0, 4, false, true, true, false},
      {"INF*2", 0, 5, false, true, true, false},       {"INF(3)", 0, 3, false, true, true, false},
      {"NaN(a,b)x y", 0, 9, false, true, true, false}, {"NAN(1.5) ", 0, 8, false, true, true, false},
      {"NaN(abc", 0, 7, false, true, true, false},     {"nan)", 0, 3, false, true, true, false},
      {"nan/", 0, 3, false, true, true, false},        {"N\r", 0, 2, false, true, true, false},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(c.text);
    number_scan scan = scan_number_text(c.text.data(), c.text.data() + c.text.size());
    EXPECT_EQ(scan.fault, c.fault);
    EXPECT_EQ(scan.length, c.length);
    EXPECT_EQ(scan.plain_integer, c.plain_integer);
    EXPECT_EQ(scan.special, c.special);
  }
}

TEST(number_text_scan, rule_breaks_are_59) {
  const std::string faults[] = {
      "+-1",    "--1",    "1e+-5", "+.-1",                          // a second sign with no digit since the first
      "1.5.5",  "..5",                                              // a second point
      "e5",     "+e5",    ".e5",   "1e5e5",  "1d2q3",               // exponent letter before a digit, or twice
      "1N",     "1i",     "+-INF", "1.5nan", "12I",                 // I or N after the first place
      "+",      "-",      ".",     "1e+",    "1e-",   "1.5-",  "",  // no digit since the start or the last sign
      "*5",     "+*5",                                              // nothing before the "*"
      "1;",     "21000;", ";",                                      // a semicolon
      "1.5abc", "abc",    "T",     "F",      "x1",    "1_000",      // letters and other characters
      "12\r",   "12\n",   "1\x01", "1\x7F",  "\x80",  "1\xFF", "1\"", "1'", "1(",
  };
  for (const std::string& text : faults) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan_number_text(text.data(), text.data() + text.size()).fault, 59);
  }
}

TEST(logical_text_scan, runs_to_blank_comma_parenthesis_slash_or_line_feed) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"T", 1}, {"TRUE, 2", 4}, {"T.", 2}, {"F\n", 1}, {"F)", 1}, {"t/", 1}, {"false\tx", 5}, {"T\r", 2},
  };
  for (const auto& [text, length] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan_logical_text(text.data(), text.data() + text.size()), length);
  }
}

TEST(pair_second_value, accepts_numbers_and_the_words_of_infinity_and_nan) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"2.5)", 3},
      {"-2.5 )", 4},
      {"+7", 2},
      {"5.", 2},
      {".5", 2},
      {"1e5", 3},
      {"1.5D12)", 6},
      {"INF)", 3},
      {"-Infinity", 9},
      {"infin", 5},
      {"NAN(q_1))", 8},
      {"na", 2},
      {"nan()", 5},
      {"I", 1},
      // not a value
      {"", 0},
      {"+", 0},
      {".", 0},
      {"1e", 0},
      {"1e+5", 0},
      {"x", 0},
      {"INFX", 0},
      {"NAND", 0},
      {"nan(", 0},
      {"INF(2)", 3},
      {"e5", 0},
      {",", 0},
  };
  for (const auto& [text, length] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan_pair_second_value(text.data(), text.data() + text.size()), length);
  }
}

TEST(byte_classes, blanks_of_a_file_include_the_carriage_return_and_of_an_internal_record_not) {
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool common = c == ' ' || c == '\t' || c == '\n';
    EXPECT_EQ(is_blank(byte, byte_class::file_blank), common || c == '\r') << c;
    EXPECT_EQ(is_blank(byte, byte_class::internal_blank), common) << c;
  }
}

}  // namespace
}  // namespace defslice

namespace defslice {
namespace {

// The one-pass form must agree with the rule-by-rule scan wherever it takes a text, and
// take every ordinary number: random texts over the bytes that matter, at every length.
// Where it also hands over the digits, their value must be the conversion's value of
// the text it took, bit for bit and outcome for outcome.
TEST(common_number_scan, agrees_with_the_full_scan_and_the_conversion) {
  const char alphabet[] = "0123456789012345678901234567890123456789+-.eEdDqQ ,)/*\tx;N\r";
  testing::xorshift64 next(88172645463325252u);
  std::size_t taken = 0;
  std::size_t exact = 0;
  for (int i = 0; i < 2000000; ++i) {
    char text[40];
    // Mostly short texts; some long enough for digit runs of several words.
    const std::size_t length = next() % (i % 4 == 0 ? sizeof text : 16);
    for (std::size_t j = 0; j < length; ++j) text[j] = alphabet[next() % (sizeof alphabet - 1)];
    const common_number common = scan_common_number(text, text + length);
    // The same text padded as a connection's record: an end byte, then any bytes.
    char padded[sizeof text + 1 + text_padding];
    std::memcpy(padded, text, length);
    padded[length] = "\n\r"[next() % 3];
    for (std::size_t j = length + 1; j < length + 1 + text_padding; ++j) {
      padded[j] = alphabet[next() % (sizeof alphabet - 1)];
    }
    const common_number from_padded = scan_padded_common_number(padded, padded + length);
    ASSERT_EQ(from_padded.length, common.length) << std::string(text, length);
    // A short text is a common number with the same digits and scale, and the next value
    // is sought after the blank that ends it.
    short_form form;
    if (const char* const next = match_padded_short_text(padded, padded + length, form); next != nullptr) {
      ASSERT_NE(common.length, 0u) << std::string(text, length);
      ASSERT_EQ(next, common.length == length ? padded + length : padded + common.length + 1)
          << std::string(text, length);
      ASSERT_TRUE(common.exact) << std::string(text, length);
      ASSERT_EQ(digit_run_value(form.joined, 8), common.digits) << std::string(text, length);
      ASSERT_EQ(static_cast<std::int32_t>(form.point / 8) - 7, common.scale) << std::string(text, length);
      ASSERT_EQ(form.negative, common.negative) << std::string(text, length);
      ASSERT_FALSE(common.plain_integer) << std::string(text, length);
    }
    if (common.length != 0) {
      ASSERT_EQ(from_padded.exact, common.exact) << std::string(text, length);
      ASSERT_EQ(from_padded.plain_integer, common.plain_integer) << std::string(text, length);
      ASSERT_EQ(from_padded.negative, common.negative) << std::string(text, length);
      if (common.exact) {
        ASSERT_EQ(from_padded.digits, common.digits) << std::string(text, length);
        ASSERT_EQ(from_padded.scale, common.scale) << std::string(text, length);
      }
    }
    const number_scan full = scan_number_text(text, text + length);
    if (common.length == 0) continue;
    ++taken;
    const std::string taken_text(text, common.length);
    ASSERT_EQ(full.fault, 0) << std::string(text, length);
    ASSERT_EQ(full.length, common.length) << std::string(text, length);
    ASSERT_FALSE(full.ended_at_star) << std::string(text, length);
    ASSERT_FALSE(full.special) << std::string(text, length);
    ASSERT_EQ(full.plain_integer, common.plain_integer) << std::string(text, length);
    if (!common.exact) continue;
    ++exact;
    const real32_result want = text_to_real32(text, common.length, 0, 0, blank_mode::as_zero);
    const real32_result got = decimal_to_real32(common.digits, common.scale, common.negative);
    ASSERT_EQ(got.status, want.status) << taken_text;
    if (want.status == conversion_status::ok) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got.value), std::bit_cast<std::uint32_t>(want.value)) << taken_text;
    }
  }
  EXPECT_GT(taken, 10000u);
  EXPECT_GT(exact, 10000u);
}

// Eight bytes at a time: the run length and value against a byte-by-byte reading, for
// every byte value at every place behind runs of every length, and for random words.
TEST(digit_runs, length_and_value_of_eight_bytes_match_a_byte_by_byte_reading) {
  auto check = [](const unsigned char(&bytes)[8]) {
    unsigned length = 0;
    std::uint64_t value = 0;
    while (length < 8 && bytes[length] >= '0' && bytes[length] <= '9') value = value * 10 + (bytes[length++] - '0');
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    const std::uint64_t values = word ^ digit_bytes_zero;
    ASSERT_EQ(digit_run_length(values), length);
    ASSERT_EQ(digit_run_value(values, length), value);
  };
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (unsigned run = 0; run < 8; ++run) {
    for (int c = 0; c < 256; ++c) {
      for (int trial = 0; trial < 8; ++trial) {
        unsigned char bytes[8];
        for (unsigned j = 0; j < 8; ++j) {
          state = state * 6364136223846793005u + 1442695040888963407u;
          const unsigned r = static_cast<unsigned>(state >> 33);
          bytes[j] = static_cast<unsigned char>(j < run ? '0' + r % 10 : (trial % 2 == 0 ? r : '0' + r % 10));
        }
        bytes[run] = static_cast<unsigned char>(c);
        check(bytes);
      }
    }
  }
  const unsigned char all_nines[8] = {'9', '9', '9', '9', '9', '9', '9', '9'};
  check(all_nines);
}

struct common_case {
  std::string text;
  bool exact;
  std::uint64_t digits;
  std::int32_t scale;
  bool negative;
  bool plain_integer;
};

// A minus sign or none, at most seven digits and a point, 2 to 9 bytes before a blank or
// the end: taken by the short scan with the common scan's digits and scale; every other
// text is left to the common scan.
TEST(common_number_scan, short_numbers_are_taken_with_one_word) {
  struct short_case {
    std::string text;
    std::size_t length;  // 0: not a short number
    std::uint32_t digits;
    std::int32_t scale;
    bool negative;
  };
  const short_case cases[] = {
      {"-175.6305", 9, 1756305, -4, true},
      {"0.0000", 6, 0, -4, false},
      {"+90.0000", 0, 0, 0, false},  // a plus sign: left to the common scan
      {"1234567.", 8, 1234567, 0, false},
      {".1234567", 8, 1234567, -7, false},
      {"5.", 2, 5, 0, false},
      {".5", 2, 5, -1, false},
      {"-.5", 3, 5, -1, true},
      {"1.5 2.5", 3, 15, -1, false},
      {"1.5\t", 3, 15, -1, false},
      {"1.5,", 0, 0, 0, false},  // ends at another delimiter: left to the common scan
      {"1.5/", 0, 0, 0, false},
      {"1.5)", 0, 0, 0, false},
      {"-1234.567 ", 9, 1234567, -3, true},  // nine bytes, the longest
      {"12345678.", 0, 0, 0, false},         // eight digits
      {"1234.5678", 0, 0, 0, false},
      {"12", 0, 0, 0, false},  // no point
      {".", 0, 0, 0, false},
      {"-.", 0, 0, 0, false},
      {"1.5e3", 0, 0, 0, false},
      {"1.5*", 0, 0, 0, false},
      {"1.5x", 0, 0, 0, false},
      {"1.5.", 0, 0, 0, false},
      {"1.5\r", 0, 0, 0, false},  // a carriage return inside a record
      {"--1.5", 0, 0, 0, false},
      {"+-1.5", 0, 0, 0, false},
  };
  for (const short_case& c : cases) {
    // The end byte of a record, then bytes that the scan must not take for its own.
    const std::string padded = c.text + "\n" + std::string(text_padding, '4');
    const char* const end = padded.data() + c.text.size();
    short_form form;
    const char* const next = match_padded_short_text(padded.data(), end, form);
    if (c.length == 0) {
      EXPECT_EQ(next, nullptr) << c.text;
      continue;
    }
    // After the blank that ends the text, or at the end.
    EXPECT_EQ(next, c.length == c.text.size() ? end : padded.data() + c.length + 1) << c.text;
    EXPECT_EQ(digit_run_value(form.joined, 8), c.digits) << c.text;
    EXPECT_EQ(static_cast<std::int32_t>(form.point / 8) - 7, c.scale) << c.text;
    EXPECT_EQ(form.negative, c.negative) << c.text;
  }
}

// An exponent of a hundred digits, whose value is 2^31 modulo 2^32.
const std::string hundred_digit_exponent = std::string(90, '3') + "4049161216";

TEST(common_number_scan, takes_ordinary_numbers_with_their_digits_and_scale) {
  const common_case cases[] = {
      {"12", true, 12, 0, false, true},
      {"-12.3456", true, 123456, -4, true, false},
      {"+0.0012", true, 12, -4, false, false},
      {"1.2345E-03", true, 12345, -7, false, false},
      {"-8.9199E+01", true, 89199, -3, true, false},
      {"5.", true, 5, 0, false, false},
      {".5", true, 5, -1, false, false},
      {"1e", true, 1, 0, false, false},
      {"7d+2", true, 7, 2, false, false},
      {"0.000", true, 0, -3, false, false},
      {"12345678.87654321", true, 1234567887654321, -8, false, false},
      {"1234567.8", true, 12345678, -1, false, false},
      {"123.4567", true, 1234567, -4, false, false},
      {"-1234567.", true, 1234567, 0, true, false},
      {"1234567890123456789", true, 1234567890123456789u, 0, false, true},
      {"9999999999999999999", true, 9999999999999999999u, 0, false, true},
      {"00000000000000000001", false, 0, 0, false, true},  // 20 digits, leading zeros counted
      {"12345678901234567890.5", false, 0, 0, false, false},
      {"1.5e1234", true, 15, 1233, false, false},
      {"1.5e-12345", false, 0, 0, false, false},  // five exponent digits
      // Exponents far beyond any range, some of them 2^31 or 2^32 and more, and many
      // digits after the point: no exact value, whatever their length.
      {"333333333334.88Q" + hundred_digit_exponent, false, 0, 0, false, false},
      {"-333333333334.88q-" + hundred_digit_exponent, false, 0, 0, true, false},
      {"-1.25e-2147483647", false, 0, 0, true, false},
      {"7D+2147483648", false, 0, 0, false, false},
      {"+.5d4294967298", false, 0, 0, false, false},
      {"0." + std::string(298, '0') + "12E-2147483400", false, 0, 0, false, false},
      {"1." + std::string(5000, '5') + "e+" + hundred_digit_exponent, false, 0, 0, false, false},
  };
  for (const common_case& c : cases) {
    const std::string padded = c.text + "\n" + std::string(text_padding, '7');
    for (const common_number& number : {scan_common_number(c.text.data(), c.text.data() + c.text.size()),
                                        scan_padded_common_number(padded.data(), padded.data() + c.text.size())}) {
      EXPECT_EQ(number.length, c.text.size()) << c.text;
      EXPECT_EQ(number.exact, c.exact) << c.text;
      EXPECT_EQ(number.negative, c.negative) << c.text;
      EXPECT_EQ(number.plain_integer, c.plain_integer) << c.text;
      if (c.exact) {
        EXPECT_EQ(number.digits, c.digits) << c.text;
        EXPECT_EQ(number.scale, c.scale) << c.text;
      }
    }
  }
}

// Texts that the full scan rejects or reads otherwise are not taken as common numbers:
// a sign with no digit after it, a second sign, a repeat count, a byte that ends no
// token, a token without a mantissa digit; and an exponent without its letter, which
// the conversion reads but the token scan leaves to the full scan.
TEST(common_number_scan, leaves_other_texts_to_the_full_scan) {
  const char* const texts[] = {"1e+",   "1e-", "1+", "1-", "1e+-5", "+-1",  "--1",   "1.5*",  "3*1.5", "1.5x",  "1.5;",
                               "1.5.2", ".",   "-",  "e5", ".e5",   "1e5e", "1e5+3", "1.5\r", "1.0+5", "2.5-3", "1+5"};
  for (const std::string text : texts) {
    const std::string padded = text + "\n" + std::string(text_padding, '7');
    EXPECT_EQ(scan_common_number(text.data(), text.data() + text.size()).length, 0u) << text;
    EXPECT_EQ(scan_padded_common_number(padded.data(), padded.data() + text.size()).length, 0u) << text;
  }
}

}  // namespace
}  // namespace defslice
