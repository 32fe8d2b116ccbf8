// Text-to-number conversions: the documented examples with exact bits, malformed and
// out-of-range texts, blank modes, implied decimals and scale factors, independence from
// the flush-to-zero mode, the constant tables, and a differential run against the exact
// reference in tests/textio/convert/number_parse_reference.cpp.
#include "textio/convert/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/guarded_bytes.h"
#include "support/xorshift.h"
#include "textio/convert/number_parse_differential.h"
#include "textio/convert/number_parse_reference.h"
#include "textio/convert/number_parse_tables.h"
#include "textio/run/floating_point_mode.h"

namespace defslice {
namespace {

using namespace std::string_literals;
using testing::reference_text_to_int32;
using testing::reference_text_to_real32;
using testing::reference_text_to_real64;

constexpr auto ok = conversion_status::ok;
constexpr auto invalid = conversion_status::invalid;
constexpr auto overflow = conversion_status::overflow;
constexpr auto as_zero = blank_mode::as_zero;
constexpr auto ignored = blank_mode::ignored;

constexpr std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }
constexpr std::uint32_t positive_infinity = 0x7F800000;
constexpr std::uint32_t negative_infinity = 0xFF800000;
constexpr std::uint32_t negative_zero = 0x80000000;

// An exponent of a hundred digits, whose value is 2^31 modulo 2^32.
const std::string hundred_digit_exponent = std::string(90, '3') + "4049161216";

struct real_case {
  std::string text;
  std::uint32_t bits;
  conversion_status status = ok;
  int d = 0;
  int k = 0;
  blank_mode blanks = as_zero;
};

std::string describe(const real_case& c) {
  return "text \"" + c.text + "\" d=" + std::to_string(c.d) + " k=" + std::to_string(c.k) +
         (c.blanks == ignored ? " blanks ignored" : " blanks as zeros");
}

// Checks the product in both floating-point modes, and the reference, against the row.
void expect_real32(const real_case& c) {
  for (const bool ftz : {false, true}) {
    scoped_floating_point_mode mode(ftz);
    const real32_result got = text_to_real32(c.text.data(), c.text.size(), c.d, c.k, c.blanks);
    EXPECT_EQ(got.status, c.status) << describe(c) << " ftz=" << ftz;
    if (c.status != invalid) {
      EXPECT_EQ(bits_of(got.value), c.bits) << std::hex << describe(c) << " ftz=" << ftz;
    }
  }
  const testing::reference_real32 want = reference_text_to_real32(c.text, c.d, c.k, c.blanks);
  EXPECT_EQ(want.status, c.status) << "reference, " << describe(c);
  if (c.status != invalid) {
    EXPECT_EQ(want.bits, c.bits) << std::hex << "reference, " << describe(c);
  }
}

TEST(text_to_real32, forms_of_one_value) {
  const std::vector<real_case> cases = {
      {"21000", bits_of(21000.0f)},
      {"21000.", bits_of(21000.0f)},
      {"2.1e4", bits_of(21000.0f)},
      {"2.1E+04", bits_of(21000.0f)},
      {"2.1d4", bits_of(21000.0f)},
      {"2.1q4", bits_of(21000.0f)},
      {"2.1D4", bits_of(21000.0f)},
      {"2.1Q4", bits_of(21000.0f)},
      {"+21000", bits_of(21000.0f)},
      {"210000e-1", bits_of(21000.0f)},
      {"1.0+5", bits_of(100000.0f)},
      {"2.5-3", bits_of(0.0025f)},
      {"00021000", bits_of(21000.0f)},
      {".21e5", bits_of(21000.0f)},
      {"21000e", bits_of(21000.0f)},
      {"21000e+", bits_of(21000.0f)},
      {"2.1e0004", bits_of(21000.0f)},
      {"2.1+4", bits_of(21000.0f)},
      {"  \t\n\v\f\r21000", bits_of(21000.0f)},
      {"1.5d", bits_of(1.5f)},
      {"1e", bits_of(1.0f)},
      {"1e+", bits_of(1.0f)},
      {"1e-", bits_of(1.0f)},
      {"1-", bits_of(1.0f)},
      {"12", bits_of(12.0f)},
      {"-12.75", bits_of(-12.75f)},
      {"1e-0000001", bits_of(0.1f)},
      // Hundreds of digits, the point placed back by the exponent.
      {"0." + std::string(400, '0') + "21e+405", bits_of(21000.0f)},
      {"21" + std::string(400, '0') + "Q-400", bits_of(21.0f)},
      {"-2100." + std::string(3000, '0') + "D1", bits_of(-21000.0f)},
      {"21" + std::string(400, '0') + "e-" + std::string(300, '0') + "401", bits_of(2.1f)},
  };
  for (const real_case& c : cases) expect_real32(c);
}

TEST(text_to_real32, rounding_through_binary64) {
  const std::vector<real_case> cases = {
      {"0.1", 0x3DCCCCCD},
      {"16777217", bits_of(16777216.0f)},
      {"16777219", bits_of(16777220.0f)},
      // A decimal tie between two binary32 values: its 18 digits are first rounded to
      // binary64, which lands above the tie.
      {"955.153472900390625", 0x446EC9D3},
      {"3.4028235e38", 0x7F7FFFFF},
      {"12345678901234567890", bits_of(12345678901234567890.0f)},
      {"-12.3456", bits_of(-12.3456f)},
      {"1.2345e-03", bits_of(1.2345e-03f)},
  };
  for (const real_case& c : cases) expect_real32(c);
}

TEST(text_to_real32, subnormal_and_underflow) {
  const std::vector<real_case> cases = {
      {"1.17549435e-38", 0x00800000},
      {"1.1754942e-38", 0x007FFFFF},
      {"1e-45", 0x00000001},
      {"-1e-45", 0x80000001},
      {"7.1e-46", 0x00000001},
      {"7e-46", 0},
      {"-7e-46", negative_zero},
      {"1.4e-45", 0x00000001},
      {"2.8e-45", 0x00000002},
      {"1e-40", 0x000116C2},
      {"1e-50", 0},
      {"1e-1000000", 0},
      {"-1e-1000000", negative_zero},
      {"." + std::string(49, '0') + "1", 0},
      {"1e-46", 0},
      {"9.99e-46", 0x00000001},
  };
  for (const real_case& c : cases) expect_real32(c);
}

TEST(text_to_real32, overflow_keeps_the_sign) {
  const std::vector<real_case> cases = {
      {"3.4028236e38", positive_infinity, overflow},
      {"340282356779733661637539395458142568447", positive_infinity, overflow},
      {"1e39", positive_infinity, overflow},
      {"-1e39", negative_infinity, overflow},
      {"1e1000000", positive_infinity, overflow},
      {"-1e1000000", negative_infinity, overflow},
      {"1e999999", positive_infinity, overflow},
      {"1e0000039", positive_infinity, overflow},
      {"9.9E99", positive_infinity, overflow},
      {std::string(51, '1') + "e-5", positive_infinity, overflow},
      {"4e38", positive_infinity, overflow},
      // Exponents of any length, some of them 2^31 or 2^32 and more.
      {"333333333334.88Q" + hundred_digit_exponent, positive_infinity, overflow},
      {"-7.5D+2147483648", negative_infinity, overflow},
      {"1.5q4294967296", positive_infinity, overflow},
      {"-1." + std::string(5000, '5') + "e+" + hundred_digit_exponent, negative_infinity, overflow},
      {"0." + std::string(300, '0') + "5E2147483647", positive_infinity, overflow},
      {"  +333333333334.88Q" + hundred_digit_exponent, positive_infinity, overflow, 2, 3, ignored},
      {"333333333334" + hundred_digit_exponent, positive_infinity, overflow, 2, -3},
  };
  for (const real_case& c : cases) expect_real32(c);
}

TEST(text_to_real32, zero_keeps_the_sign) {
  const std::vector<real_case> cases = {
      {"", 0},
      {"0", 0},
      {"-0", negative_zero},
      {"-0.0", negative_zero},
      {"-0e5", negative_zero},
      {"0e1000000", 0},
      {"-0e1000000", negative_zero},
      {".", 0},
      {"+", 0},
      {"-", negative_zero},
      {"e5", 0},
      {"-.e5", negative_zero},
      {"   ", 0},
      {"000.000", 0},
      {"   ", 0, ok, 0, 0, ignored},
      {"  -0.0", negative_zero, ok, 2, 0, ignored},
      // A sign right after the (empty) mantissa starts an exponent part: no digits, zero.
      {"--5", negative_zero},
      {"+-5", 0},
      {"-+", negative_zero},
      // Exponents of any length below the range, some of them -2^31 or -2^32 and less.
      {"333333333334.88Q-" + hundred_digit_exponent, 0},
      {"-1.25e-2147483647", negative_zero},
      {"0." + std::string(298, '0') + "12d-2147483400", 0},
      {"-9." + std::string(5000, '9') + "E-4294967296", negative_zero},
      {"1 2 . 5 q - " + hundred_digit_exponent, 0, ok, 0, 0, ignored},
      {"-12" + std::string(300, '0') + "D-" + hundred_digit_exponent, negative_zero, ok, 3, 0, as_zero},
  };
  for (const real_case& c : cases) expect_real32(c);
}

TEST(text_to_real32, special_words) {
  const std::vector<real_case> cases = {
      {"INF", positive_infinity},
      {"inf", positive_infinity},
      {"+Infinity", positive_infinity},
      {"-INF", negative_infinity},
      {"  -infinity", negative_infinity},
      {"NAN", 0xFFC00000},
      {"nan()", 0xFFC00000},
      {"NaN(abc_1)", 0xFFC00000},
      {"-NAN", 0xFFC00000},
      {"+NAN", 0x7FC00000},
      {"+nan(x)", 0x7FC00000},
      {"NAN (x)", 0xFFC00000},
      {"INF  ", positive_infinity, ok, 0, 0, ignored},
      {"NAN()  ", 0xFFC00000, ok, 0, 0, ignored},
      {"INF\0X"s, positive_infinity},
      {"INFIN", 0, invalid},
      {"INFX", 0, invalid},
      {"INFINITYX", 0, invalid},
      {"NAN(1.5)", 0, invalid},
      {"NANX", 0, invalid},
      {"NAN(", 0, invalid},
      {"NAN(abc", 0, invalid},
      {"IN", 0, invalid},
      {"INF ", 0, invalid},
      {"- INF", 0, invalid, 0, 0, ignored},
      {"1INF", 0, invalid},
      {"N", 0, invalid},
  };
  for (const real_case& c : cases) expect_real32(c);
}

TEST(text_to_real32, malformed_texts_are_invalid) {
  const std::vector<std::string> texts = {
      "1.5.5", "1e5e",  "1e3.2", "1e5+3", "1,5",    "1.5x",   "1\t5",   "5\t",   "abc",  "1e+-5",
      "1+-5",  "1e5 x", ".T",    "1e 5+", "0.0 1.", " 1.2.3", "  abc ", "1_000", "1e5-",
  };
  for (const std::string& text : texts) {
    expect_real32({text, 0, invalid});
    expect_real32({text, 0, invalid, 2, 0, ignored});
  }
}

TEST(text_to_real32, nul_byte_ends_the_text) {
  const std::vector<real_case> cases = {
      {"1.5\0xyz"s, bits_of(1.5f)},
      {"\0"s
       "12"s,
       0},
      {"12\0 junk"s, bits_of(12.0f)},
      {"1e\0"
       "5"s,
       bits_of(1.0f)},
      {"-\0"
       "5"s,
       negative_zero},
      {"15\0 "s, bits_of(15.0f)},
      {"1.5 \0x"s, bits_of(1.5f), ok, 0, 0, ignored},
  };
  for (const real_case& c : cases) expect_real32(c);
}

TEST(text_to_real32, blank_modes) {
  const std::vector<real_case> cases = {
      {"15 ", bits_of(150.0f), ok, 0, 0, as_zero},
      {"15 ", bits_of(15.0f), ok, 0, 0, ignored},
      {"  1234", bits_of(12.34f), ok, 2, 0, as_zero},
      {"  1234", bits_of(12.34f), ok, 2, 0, ignored},
      {" 1 5", bits_of(1.05f), ok, 2, 0, as_zero},
      {" 1 5", bits_of(0.15f), ok, 2, 0, ignored},
      {"1.5e2 ", bits_of(1.5e20f), ok, 0, 0, as_zero},
      {"1.5e2 ", bits_of(150.0f), ok, 0, 0, ignored},
      {"1e +5", 0, invalid, 0, 0, as_zero},
      {"1e +5", bits_of(100000.0f), ok, 0, 0, ignored},
      {"- 5", bits_of(-5.0f), ok, 0, 0, as_zero},
      {"1.0 +5", bits_of(100000.0f), ok, 0, 0, ignored},
      {"1 . 5 e 1", bits_of(15.0f), ok, 0, 0, ignored},
  };
  for (const real_case& c : cases) expect_real32(c);
}

// Fields of the fixed-field reader: width 6, two implied decimals, blanks ignored.
TEST(text_to_real32, implied_decimals_in_fields) {
  const std::vector<real_case> cases = {
      {"   150", bits_of(1.5f)},
      {"     5", bits_of(0.05f)},
      {"123456", bits_of(1234.56f)},
      {"-12345", bits_of(-123.45f)},
      {"1.5E+1", bits_of(15.0f)},
      {"1.5e1 ", bits_of(15.0f)},
      {"1.5+01", bits_of(15.0f)},
      {"   1E2", bits_of(1.0f)},
      {"12.345", bits_of(12.345f)},
      {" 1 5 0", bits_of(1.5f)},
      {"1 .5  ", bits_of(1.5f)},
      {"      ", 0},
      {"  -1.5", bits_of(-1.5f)},
      {"0 1 21", bits_of(1.21f)},
      {" 1E-99", 0},
      {"  0.00", 0},
      {"  1.00", bits_of(1.0f)},
      {" 21.00", bits_of(21.0f)},
  };
  for (real_case c : cases) {
    c.d = 2;
    c.blanks = ignored;
    expect_real32(c);
  }
}

TEST(text_to_real32, scale_factor_applies_without_exponent) {
  const std::vector<real_case> cases = {
      {"1.5", bits_of(0.015f), ok, 2, 2},
      {"15", bits_of(0.0015f), ok, 2, 2},
      {"1.5e1", bits_of(15.0f), ok, 2, 2},
      {"1.5e", bits_of(1.5f), ok, 2, 2},
      {"1.5", bits_of(150.0f), ok, 0, -2},
      {"15", bits_of(1.5f), ok, 0, 1},
      {"1", 0, ok, 0, 127},
      {"1", positive_infinity, overflow, 0, -128},
      {"1", bits_of(1e-5f), ok, 5, 0},
      {"1", 0, ok, 60, 0},
  };
  for (const real_case& c : cases) expect_real32(c);
}

// Every binary32 value printed with 9 significant digits lies far inside its rounding
// interval, so it must come back exactly, subnormals included, whatever the mode.
TEST(text_to_real32, printed_binary32_values_round_trip_in_both_modes) {
  std::vector<std::uint32_t> samples;
  for (std::uint32_t b = 1; b < 0x00800000; b += 61) samples.push_back(b);
  for (std::uint32_t b = 0x007FFC00; b < 0x00800400; ++b) samples.push_back(b);
  for (std::uint32_t b = 1; b < 1024; ++b) samples.push_back(b);
  for (std::uint32_t b = 0x00800000; b < 0x7F800000; b += 40503) samples.push_back(b);
  for (std::uint32_t b = 0x7F7FFC00; b < 0x7F800000; ++b) samples.push_back(b);
  std::vector<std::string> texts;
  for (const std::uint32_t b : samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.8e", static_cast<double>(std::bit_cast<float>(b)));
    texts.emplace_back(text);
  }
  for (const bool ftz : {false, true}) {
    scoped_floating_point_mode mode(ftz);
    std::size_t failures = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const real32_result got = text_to_real32(texts[i].data(), texts[i].size(), 0, 0, as_zero);
      if (bits_of(got.value) != samples[i] || got.status != ok) {
        if (++failures < 10) ADD_FAILURE() << texts[i] << " ftz=" << ftz << std::hex << " got " << bits_of(got.value);
      }
    }
    EXPECT_EQ(failures, 0u) << "ftz=" << ftz;
  }
}

// Where the binary64 sequence provably gives the correctly rounded binary32 value, the
// result must equal the C library's. Texts c * 10^-q with c < 10^15 and 0 <= q <= 7:
// binary64(c) is exact and v = RN(c * RN(10^-q)) is within 2^-52 (relative) of the value
// X. A binary32 midpoint mu = m * 2^j (2^24 <= m < 2^25) that X does not equal lies at
// least 2^-25 * 10^-q > 2^-49 (j < 0) or 10^-q / X >= 1/c > 2^-50 (j >= 0) away, relative,
// so v rounds like X. Exact midpoints are left out (there the sequence may differ, as the
// 955.153472900390625 example shows). Integers c * 10^e below 2^52 are exact in binary64.
TEST(text_to_real32, matches_correct_rounding_where_the_sequence_provably_does) {
  testing::xorshift64 next(0x9E3779B97F4A7C15u);
  const std::uint64_t pow5[8] = {1, 5, 25, 125, 625, 3125, 15625, 78125};
  int compared = 0;
  for (int i = 0; i < 100000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 15);
    std::uint64_t c = next() % 1'000'000'000'000'000u;
    std::uint64_t bound = 1;
    for (int d = 0; d < digits; ++d) bound *= 10;
    c %= bound;
    if (c == 0) continue;
    std::string text;
    if (i % 4 == 0) {
      // an integer times a power of ten, exact in binary64
      const int e = static_cast<int>(next() % 8);
      double exact = static_cast<double>(c);
      for (int k = 0; k < e; ++k) exact *= 10;
      if (exact >= 0x1p52) continue;
      text = std::to_string(c) + "e" + std::to_string(e);
    } else {
      const int q = static_cast<int>(next() % 8);
      if (c % pow5[q] == 0) {
        std::uint64_t odd = c / pow5[q];
        while (odd % 2 == 0) odd /= 2;
        if (std::bit_width(odd) == 25) continue;  // an exact binary32 midpoint
      }
      std::string digits_text = std::to_string(c);
      if (digits_text.size() <= static_cast<std::size_t>(q)) {
        digits_text.insert(0, static_cast<std::size_t>(q) + 1 - digits_text.size(), '0');
      }
      text = digits_text.substr(0, digits_text.size() - q) + "." + digits_text.substr(digits_text.size() - q);
    }
    if (next() % 2 == 0) text.insert(0, "-");
    const float correctly_rounded = std::strtof(text.c_str(), nullptr);
    const real32_result got = text_to_real32(text.data(), text.size(), 0, 0, as_zero);
    ASSERT_EQ(got.status, ok) << text;
    ASSERT_EQ(bits_of(got.value), bits_of(correctly_rounded)) << text;
    ++compared;
  }
  EXPECT_GT(compared, 80000);
}

// Common texts are read on a shorter road than the rest; around its limits (19 digits,
// leading zeros, decimal scales -46 and 20, four exponent digits, implied decimals and
// scale factors) both roads must give the reference's result.
TEST(text_to_real32, agrees_with_the_reference_around_the_common_case_limits) {
  std::vector<std::string> mantissas;
  for (const int count : {1, 7, 18, 19, 20, 21}) {
    const std::string run = "9" + std::string(static_cast<std::size_t>(count - 1), '7');
    for (const int point : {-1, 0, 1, count - 1, count}) {
      std::string text = run;
      if (point >= 0) text.insert(static_cast<std::size_t>(point), ".");
      mantissas.push_back(text);
      mantissas.push_back("0" + text);
      mantissas.push_back("-000" + text);
    }
  }
  std::vector<std::string> exponents = {"", "e", "E+", "d-", "+", "-"};
  for (const int x : {0, 4, 19, 20, 21, 22, 38, 39, 44, 45, 46, 47, 48, 60, 66, 67}) {
    exponents.push_back("e-" + std::to_string(x));
    exponents.push_back("e" + std::to_string(x));
    exponents.push_back("-" + std::to_string(x));
  }
  for (const char* padded : {"e0046", "e-0046", "e00046", "e-00046", "q-0047", "+0020", "e00020"}) {
    exponents.push_back(padded);
  }
  int compared = 0;
  for (const std::string& mantissa : mantissas) {
    for (const std::string& exponent : exponents) {
      for (const int d : {0, 2, 30}) {
        for (const int k : {0, -3, 5}) {
          const std::string text = mantissa + exponent;
          const testing::reference_real32 want = reference_text_to_real32(text, d, k, as_zero);
          const real32_result got = text_to_real32(text.data(), text.size(), d, k, as_zero);
          ASSERT_EQ(got.status, want.status) << text << " d=" << d << " k=" << k;
          if (want.status != invalid) {
            ASSERT_EQ(bits_of(got.value), want.bits) << std::hex << text << " d=" << d << " k=" << k;
          }
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

TEST(text_to_real32, agrees_with_the_exact_reference_on_generated_texts) {
  const testing::differential_report report = testing::run_number_parse_differential(7, 200000);
  for (const std::string& line : report.first_mismatches) ADD_FAILURE() << line;
  EXPECT_EQ(report.mismatches, 0u);
  EXPECT_EQ(report.real32_texts, 200000u);
  EXPECT_GT(report.digit_entry_texts, 10000u);  // the reader's digit entry was compared too
  EXPECT_GT(report.short_entry_texts, 1000u);   // and its short form
}

// The reader's entries from accumulated digits, against the exact reference of the text
// they stand for: the short entry over every scale it takes, and the digit entry over
// scales that reach zero, the subnormal range and overflow.
TEST(digit_entries, give_the_value_of_the_text_they_stand_for) {
  std::uint64_t state = 0x853C49E6748FEA9Bu;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 29;
  };
  std::vector<std::uint64_t> digit_values = {0, 1, 5, 9, 10, 99, 1000, 1234567, 5000001, 8388607, 8388609, 9999999};
  for (int i = 0; i < 300; ++i) digit_values.push_back(next() % 10000000);
  for (const std::uint64_t digits : digit_values) {
    for (std::int32_t scale = -7; scale <= 0; ++scale) {
      for (const bool negative : {false, true}) {
        // The text: the digits with a point `-scale` places from the right.
        std::string text = std::to_string(digits);
        if (text.size() < static_cast<std::size_t>(-scale))
          text.insert(0, static_cast<std::size_t>(-scale) - text.size(), '0');
        text.insert(text.size() - static_cast<std::size_t>(-scale), ".");
        if (negative) text.insert(0, "-");
        const testing::reference_real32 want = reference_text_to_real32(text, 0, 0, blank_mode::as_zero);
        ASSERT_EQ(want.status, conversion_status::ok) << text;
        short_form form;
        ASSERT_TRUE(match_short_text(text.data(), text.size(), form)) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(short_form_to_real32(form)), want.bits) << text;
        const real32_result entry = decimal_to_real32(digits, scale, negative);
        ASSERT_EQ(entry.status, conversion_status::ok) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(entry.value), want.bits) << text;
      }
    }
  }
  const std::uint64_t long_digits[] = {
      1, 7, 11754943, 1401298, 34028235, 34028236, 9999999999999999999u, 1844674407370955161u};
  // Scales far beyond the range, to the ends of their 32 bits.
  std::vector<std::int32_t> scales = {-2147483647 - 1, -2147483647, -1000000, 1000000, 2147483647 - 46, 2147483647};
  for (std::int32_t scale = -70; scale <= 40; ++scale) scales.push_back(scale);
  for (const std::uint64_t digits : long_digits) {
    for (const std::int32_t scale : scales) {
      const std::string text = std::to_string(digits) + "e" + std::to_string(scale);
      const testing::reference_real32 want = reference_text_to_real32(text, 0, 0, blank_mode::as_zero);
      const real32_result got = decimal_to_real32(digits, scale, false);
      ASSERT_EQ(got.status, want.status) << text;
      if (want.status == conversion_status::ok) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.value), want.bits) << text;
      }
    }
  }
}

// Every short text of seven digits, the point at each place: its digits d (below 10^7)
// and 10^f (f digits after the point) are both binary32 numbers, so the IEEE binary32
// division d / 10^f is the value of the text correctly rounded. Read whole and read in a
// padded record, the text must give exactly that, for every d and f.
TEST(digit_entries, short_texts_read_to_the_correctly_rounded_quotient_for_every_digit_and_place) {
  const float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  for (unsigned place = 0; place <= 7; ++place) {
    // Read through a volatile so the compiler cannot fold the division into another form.
    volatile float divisor = powers[7 - place];
    std::uint32_t mismatches = 0;
    std::uint32_t first = 0;
    char digits_text[7] = {'0', '0', '0', '0', '0', '0', '0'};
    // The text, its end byte and the padding behind it.
    char text[8 + 1 + text_padding];
    std::memset(text, '\n', sizeof text);
    for (std::uint32_t digits = 0; digits < 10'000'000; ++digits) {
      std::memcpy(text, digits_text, place);
      text[place] = '.';
      std::memcpy(text + place + 1, digits_text + place, 7 - place);
      const float want = static_cast<float>(digits) / divisor;
      short_form whole;
      short_form padded;
      const bool read = match_short_text(text, 8, whole) && match_padded_short_text(text, text + 8, padded) == text + 8;
      if ((!read || std::bit_cast<std::uint32_t>(short_form_to_real32(whole)) != std::bit_cast<std::uint32_t>(want) ||
           std::bit_cast<std::uint32_t>(short_form_to_real32(padded)) != std::bit_cast<std::uint32_t>(want)) &&
          mismatches++ == 0) {
        first = digits;
      }
      for (int k = 6; k >= 0 && ++digits_text[k] == '0' + 10; --k) digits_text[k] = '0';
    }
    EXPECT_EQ(mismatches, 0u) << "first at " << first << " with the point at place " << place;
  }
}

// Every short text once joined at its point: seven digits d (leading zeros included)
// around a point at place p, so f = 7 - p digits after it, and either sign. The value
// made from the joined word must be the IEEE binary32 quotient d / 10^f with the text's
// sign, negative zero included.
TEST(digit_entries, joined_digits_are_the_correctly_rounded_quotient_for_every_short_text) {
  const float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  for (unsigned place = 0; place <= 7; ++place) {
    volatile float divisor = powers[7 - place];
    std::uint32_t mismatches = 0;
    std::uint32_t first = 0;
    // The joined word of d: its eight decimal digits, the first in the lowest byte.
    std::uint8_t digit_bytes[8] = {};
    for (std::uint32_t digits = 0; digits < 10'000'000; ++digits) {
      std::uint64_t joined;
      std::memcpy(&joined, digit_bytes, 8);
      const float quotient = static_cast<float>(digits) / divisor;
      for (const bool negative : {false, true}) {
        const float want = negative ? -quotient : quotient;
        const float got = joined_digits_to_real32(joined, 8 * place, negative);
        if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want) && mismatches++ == 0) {
          first = digits;
        }
      }
      for (int k = 7; k >= 0 && ++digit_bytes[k] == 10; --k) digit_bytes[k] = 0;
    }
    EXPECT_EQ(mismatches, 0u) << "first at " << first << " with the point at place " << place;
  }
}

// Texts of 2 to 10 bytes made of a sign, digits and points, with NUL bytes and blanks
// here and there: every length that the register reading of short texts handles in its
// own way, against the exact reference.
TEST(text_to_real32, short_texts_agree_with_the_exact_reference) {
  testing::xorshift64 next(0xDA3E39CB94B95BDBu);
  std::vector<std::string> texts = {".5", "5.", "-.5", "+0.", "-0.0", "1234567.", ".1234567", "-1234.567", "12345678.",
                                    "-.", "..", "1.5.", std::string("1.5\0x", 5), std::string("1.\0", 3), "0.000000",
                                    "9999999.", "-9.999999", " 1.5", "1.5 ",
                                    // bytes above 0x89, whose test for a digit carries into the next byte
                                    "1\xFF.5", "\xFF.5", "1.5\xFF",
                                    "-12.\x8A"
                                    "4",
                                    "\x8A\x8A.\x8A", "9.\xB9",
                                    "1.\xB9"
                                    "9"};
  const char alphabet[] = "01234567890123456789.+- ";
  for (int i = 0; i < 60000; ++i) {
    std::string text;
    const std::size_t length = 2 + next() % 9;
    text += "+-0123456789."[next() % 13];
    for (std::size_t j = 1; j < length; ++j) text += alphabet[next() % (sizeof alphabet - 1)];
    if (next() % 4 != 0) {
      // Mostly a single point, as numbers are written.
      const std::size_t at = 1 + next() % (length - 1);
      for (char& c : text) {
        if (c == '.' || c == ' ' || ((c == '+' || c == '-') && &c != &text[0]))
          c = static_cast<char>('0' + next() % 10);
      }
      text[at] = '.';
    }
    if (next() % 50 == 0) text[next() % length] = '\0';
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const testing::reference_real32 want = reference_text_to_real32(text, 0, 0, blank_mode::as_zero);
    const real32_result got = text_to_real32(text.data(), text.size(), 0, 0, blank_mode::as_zero);
    ASSERT_EQ(got.status, want.status) << text;
    if (want.status == conversion_status::ok) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got.value), want.bits) << text;
    }
  }
}

// The conversions are given (text, length) and must read nothing past it: the text ends
// right before a page that cannot be read. Every prefix of texts that reach each road of
// the conversions (the short register reading, the common case, the general way, the
// special words, integers), and the short texts of every shape.
TEST(number_parse, conversions_read_nothing_past_the_text) {
  const std::vector<std::string> texts = {"-1234567.",
                                          "12345678.9",
                                          "+.1234567",
                                          "1234.5678",
                                          "-0.000001e-7",
                                          "1.5d+03",
                                          "2.5-3",
                                          "123456789012345678901234567890.5e10",
                                          "  1 2 . 5 e 1 ",
                                          "nan",
                                          "-infinity",
                                          "NaN(x)",
                                          "-2147483648",
                                          "2147483647.9",
                                          "00000000000000000000000000000000000000000000000001",
                                          "1e1234567",
                                          "7.",
                                          "1.5\x01"};
  testing::guarded_bytes guard;
  for (const std::string& whole : texts) {
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      const std::string_view text(whole.data(), length);
      SCOPED_TRACE("\"" + std::string(text) + "\"");
      const char* at = guard.place(text);
      const real32_result r32 = text_to_real32(at, length, 0, 0, as_zero);
      const real32_result r32_fields = text_to_real32(at, length, 2, 1, ignored);
      const real64_result r64 = text_to_real64(at, length);
      const int32_result i32 = text_to_int32(at, length);
      // Each result agrees with the reference; the point of the check is that none of
      // the calls above faulted.
      EXPECT_EQ(r32.status, reference_text_to_real32(std::string(text), 0, 0, as_zero).status);
      EXPECT_EQ(r32_fields.status, reference_text_to_real32(std::string(text), 2, 1, ignored).status);
      EXPECT_EQ(r64.status, reference_text_to_real64(std::string(text)).status);
      EXPECT_EQ(i32.status, reference_text_to_int32(std::string(text)).status);
    }
  }
}

TEST(number_parse_tables, powers_of_ten_are_the_nearest_binary64) {
  for (int e = pow10_min_exponent; e <= pow10_max_exponent; ++e) {
    const std::string text = "1e" + std::to_string(e);
    const double nearest = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(pow10_at(e)), std::bit_cast<std::uint64_t>(nearest)) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(pow10_at(e)), testing::reference_power_of_ten_bits(e)) << text;
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(pow10_minus_66), std::bit_cast<std::uint64_t>(std::strtod("1e-66", nullptr)));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(pow10_minus_85), std::bit_cast<std::uint64_t>(std::strtod("1e-85", nullptr)));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(pow10_minus_66), testing::reference_power_of_ten_bits(-66));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(pow10_minus_85), testing::reference_power_of_ten_bits(-85));
}

TEST(number_parse_tables, overflow_threshold_is_the_last_value_rounding_to_a_finite_binary32) {
  scoped_floating_point_mode normal(false);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(x_max), 0x47EFFFFFEFFFFFFFu);
  EXPECT_EQ(static_cast<float>(x_max), FLT_MAX);
  EXPECT_TRUE(std::isinf(static_cast<float>(std::nextafter(x_max, HUGE_VAL))));
}

struct real64_case {
  std::string text;
  std::uint64_t bits;
  conversion_status status = ok;
};

constexpr std::uint64_t bits64(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(text_to_real64, values_and_outcomes) {
  const std::string tie = "9007199254740993";  // halfway between 2^53 and 2^53 + 2
  const std::vector<real64_case> cases = {
      {"12.7", bits64(12.7)},
      {"-12.7", bits64(-12.7)},
      {"1e3", bits64(1000.0)},
      {"3e9", bits64(3e9)},
      {"10.9", bits64(10.9)},
      {"1e1", bits64(10.0)},
      {"1.0+5", bits64(100000.0)},
      {"2.5-3", bits64(0.0025)},
      {"0.1", bits64(0.1)},
      {"1.5d", bits64(1.5)},
      {"1e309", 0x7FF0000000000000, overflow},
      {"-1e309", 0xFFF0000000000000, overflow},
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF},
      {"1.7976931348623159e308", 0x7FF0000000000000, overflow},
      {"1e-400", 0},
      {"-1e-400", 0x8000000000000000},
      {"4.9e-324", 1},
      {"2.4703282292062328e-324", 1},
      {"2.4703282292062327e-324", 0},
      {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFF},
      {"1e1000000", 0x7FF0000000000000, overflow},
      {"INF", 0x7FF0000000000000},
      {"-infinity", 0xFFF0000000000000},
      {"NAN", 0xFFF8000000000000},
      {"+NAN", 0x7FF8000000000000},
      {"", 0},
      {"-0", 0x8000000000000000},
      {"12 ", bits64(120.0)},
      {"1.5\0"
       "9"s,
       bits64(1.5)},
      {tie, bits64(9007199254740992.0)},
      {tie + "." + std::string(900, '0'), bits64(9007199254740992.0)},
      {tie + "." + std::string(900, '0') + "1", bits64(9007199254740994.0)},
      {"9007199254740992." + std::string(900, '9'), bits64(9007199254740992.0)},
      {"0." + std::string(400, '0') + "127e+403", bits64(127.0)},
      {"333333333334.88Q" + hundred_digit_exponent, 0x7FF0000000000000, overflow},
      {"-333333333334.88d-" + hundred_digit_exponent, 0x8000000000000000},
      {"-1." + std::string(5000, '5') + "E+2147483648", 0xFFF0000000000000, overflow},
      {"0." + std::string(298, '0') + "12e-2147483400", 0},
      {"1e5+3", 0, invalid},
      {"INFX", 0, invalid},
      {"12a", 0, invalid},
      {"1e3.2", 0, invalid},
  };
  for (const real64_case& c : cases) {
    for (const bool ftz : {false, true}) {
      scoped_floating_point_mode mode(ftz);
      const real64_result got = text_to_real64(c.text.data(), c.text.size());
      EXPECT_EQ(got.status, c.status) << c.text << " ftz=" << ftz;
      if (c.status != invalid) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.value), c.bits) << std::hex << c.text << " ftz=" << ftz;
      }
    }
    const testing::reference_real64 want = reference_text_to_real64(c.text);
    EXPECT_EQ(want.status, c.status) << "reference " << c.text;
    if (c.status != invalid) {
      EXPECT_EQ(want.bits, c.bits) << std::hex << "reference " << c.text;
    }
  }
}

struct int32_case {
  std::string text;
  std::int32_t value;
  conversion_status status = ok;
};

TEST(text_to_int32, values_and_outcomes) {
  const std::vector<int32_case> cases = {
      {"12", 12},
      {"+12", 12},
      {"012", 12},
      {"00012", 12},
      {"-12", -12},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0, overflow},
      {"-2147483649", 0, overflow},
      {"99999999999999999999", 0, overflow},
      {"9223372036854775807", 0, overflow},
      {"9223372036854775808", 0, overflow},
      {"12a", 0, invalid},
      {"1.5", 0, invalid},
      {"NAN", 0, invalid},
      {"--5", 0, invalid},
      {"1e3", 0, invalid},
      {"1_000", 0, invalid},
      {"5-", 0, invalid},
      {"+", 0},
      {"-", 0},
      {"", 0},
      {"    ", 0},
      {"  - 1 2 ", -12},
      {" 1 2 3", 123},
      {"\t12", 0, invalid},
      {"12\t", 0, invalid},
      {"12\0"
       "3"s,
       0, invalid},
      {"99999999999999999999x", 0, invalid},
      {"-0", 0},
      {"0000000000000000000000000007", 7},
  };
  for (const int32_case& c : cases) {
    const int32_result got = text_to_int32(c.text.data(), c.text.size());
    EXPECT_EQ(got.status, c.status) << '"' << c.text << '"';
    if (c.status == ok) {
      EXPECT_EQ(got.value, c.value) << '"' << c.text << '"';
    }
    const testing::reference_int32 want = reference_text_to_int32(c.text);
    EXPECT_EQ(want.status, c.status) << "reference \"" << c.text << '"';
    if (c.status == ok) {
      EXPECT_EQ(want.value, c.value) << "reference \"" << c.text << '"';
    }
  }
}

}  // namespace
}  // namespace defslice
