/*
 * Checks the characters that format_real_item and format_integer_item write, against hand-written
 * tables and against the C library reference. Small wrappers turn a raw field into a std::string,
 * so a test compares whole fields, blanks included. The real table runs in the mode the test
 * starts with and again with the floating-point mode set, and is itself checked against the
 * reference. Generated bit patterns go through compare_with_reference, which formats with the mode
 * set and calls the reference with it clear, because the reference aborts under flush-to-zero. The
 * generators have fixed seeds.
 */
#include "textio/convert/number_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "textio/convert/number_format_reference.h"

namespace defslice {
namespace {

using reference::float_from_bits;

// The field written by `format`, checking that it writes its `width` characters and
// nothing around them.
template <typename value_type>
std::string written_field(void (*format)(value_type, char*), value_type value, int width) {
  // Sized for a real field plus one guard character on either side, so `width` must not exceed
  // real_field_width. An integer field uses the front part: with width 12 it fills field[1] to
  // field[12], and field[13] is its guard.
  char field[real_field_width + 2];
  std::memset(field, '#', sizeof field);
  format(value, field + 1);
  EXPECT_EQ(field[0], '#');
  // The guard directly after the field also catches a terminating NUL, which `format` must not
  // write.
  EXPECT_EQ(field[width + 1], '#');
  // The length is passed because the field has no terminator.
  return std::string(field + 1, static_cast<std::size_t>(width));
}

std::string real_field(float value) { return written_field(format_real_item, value, real_field_width); }

std::string integer_field(std::int32_t value) { return written_field(format_integer_item, value, integer_field_width); }

// Must be called with flush-to-zero off: expected_real_field aborts the whole test program
// otherwise.
std::string expected_real(float value) {
  char field[real_field_width];
  reference::expected_real_field(value, field);
  return std::string(field, real_field_width);
}

struct real_case {
  std::uint32_t bits;
  // Compared as a full string, so a row with a blank too many or too few fails even when its
  // digits are right.
  const char* field;
  // Printed when the row fails, since the bits alone say little to a reader.
  const char* what;
};

// Each row: the binary32 value (by its bits, so that subnormals, negative zero and NaN
// payloads are exact) and its whole 15-column field.
const real_case real_cases[] = {
    {0x00000000, "  0.0000000E+00", "zero"},
    {0x80000000, "  0.0000000E+00", "negative zero shows no sign"},
    {0x3f800000, "   1.000000    ", "1.0"},
    {0xbf800000, "  -1.000000    ", "-1.0"},
    {0x3f000000, "  0.5000000    ", "0.5"},
    {0xbf000000, " -0.5000000    ", "-0.5"},
    {0x3dcccccd, "  0.1000000    ", "0.1"},
    {0x3e99999a, "  0.3000000    ", "0.3"},
    {0x3f2aaaab, "  0.6666667    ", "2/3"},
    {0x3e040000, "  0.1289062    ", "0.12890625, tie to even (down)"},
    {0x3e0c0000, "  0.1367188    ", "0.13671875, tie to even (up)"},
    {0x42f6e979, "   123.4560    ", "123.456"},
    {0x43340000, "   180.0000    ", "180.0"},
    {0xc3338000, "  -179.5000    ", "-179.5"},
    {0x46a41000, "   21000.00    ", "21000.0"},
    {0x4996b434, "   1234566.    ", "1234566.5, tie to even (down)"},
    {0x4996b43c, "   1234568.    ", "1234567.5, tie to even (up)"},
    {0x4b18967f, "   9999999.    ", "9999999.0, largest fixed form"},
    {0x4b189680, "  1.0000000E+07", "1.0E7, first exponent form above"},
    {0x4b3c614e, "  1.2345678E+07", "12345678.0"},
    {0x501502f9, "  1.0000000E+10", "1.0E10"},
    {0x7f7fffff, "  3.4028235E+38", "largest finite"},
    {0xff7fffff, " -3.4028235E+38", "most negative finite"},
    {0x3ce80000, "  2.8320312E-02", "0.0283203125, tie to even (down)"},
    {0x3c700000, "  1.4648438E-02", "0.0146484375, tie to even (up)"},
    {0x3a83126f, "  1.0000000E-03", "0.001"},
    {0xbb23d70a, " -2.4999999E-03", "-0.0025"},
    {0x3727c5ac, "  9.9999997E-06", "1.0E-5"},
    {0x332bcc77, "  4.0000000E-08", "4.0E-8"},
    {0x0da24260, "  1.0000000E-30", "1.0E-30"},
    {0x358637bd, "  1.0000000E-06", "just below 1.0E-6, rounding carries"},
    {0x3dccccc7, "  0.1000000    ", "0.099999956786632537841796875, smallest fixed form"},
    {0x3dccccc6, "  9.9999949E-02", "0.09999994933605194091796875, largest exponent form below"},
    {0x3aa1cef2, "  1.2345000E-03", "0.0012345"},
    {0x41240000, "   10.25000    ", "10.25"},
    {0x42360000, "   45.50000    ", "45.5"},
    {0x00000001, "  1.4012985E-45", "smallest subnormal"},
    {0x80000001, " -1.4012985E-45", "smallest negative subnormal"},
    {0x00100000, "  1.4693679E-39", "subnormal 2^-129"},
    {0x007fffff, "  1.1754942E-38", "largest subnormal"},
    {0x00800000, "  1.1754944E-38", "smallest normal"},
    {0x7fc00000, "            NaN", "quiet NaN"},
    {0xffc00000, "            NaN", "NaN with the sign bit"},
    {0x7f800001, "            NaN", "signalling NaN"},
    {0xffffffff, "            NaN", "negative NaN, full payload"},
    {0x7f800000, "       Infinity", "plus infinity"},
    {0xff800000, "      -Infinity", "minus infinity"},
};

TEST(real_field, worked_examples) {
  for (const auto& row : real_cases) {
    EXPECT_EQ(real_field(float_from_bits(row.bits)), row.field) << row.what;
  }
}

// The same rows must give the same text while subnormals are flushed in arithmetic. The subnormal
// rows matter most here: 0x00000001 has to print as 1.4012985E-45 and not as zero.
TEST(real_field, worked_examples_with_flush_to_zero_set) {
  std::vector<std::string> results;
  {
    // Lives for the conversions alone; the comparisons run after its scope has ended.
    scoped_floating_point_mode mode(true);
    for (const auto& row : real_cases) results.push_back(real_field(float_from_bits(row.bits)));
  }
  // Results were pushed in table order, so index i pairs each text with its row.
  for (std::size_t i = 0; i < std::size(real_cases); ++i) {
    EXPECT_EQ(results[i], real_cases[i].field) << real_cases[i].what;
  }
}

TEST(real_field, worked_examples_agree_with_reference) {
  // Guards the table itself against a typing error.
  for (const auto& row : real_cases) {
    EXPECT_EQ(expected_real(float_from_bits(row.bits)), row.field) << row.what;
  }
}

// Bit patterns around every place where the form or the digit count can change: the
// powers of ten (carry into a new digit, exponent change), the fixed-form thresholds,
// the subnormal range and the largest values.
std::vector<std::uint32_t> boundary_patterns() {
  std::vector<std::uint32_t> patterns;
  // Adds both neighbours at each distance, and the centre twice (d = 0). The subtraction may wrap:
  // 1e-45 has the bits 1, so d = 2 gives 0xFFFFFFFF, a NaN, which is a valid input as well.
  auto around = [&](std::uint32_t centre, std::uint32_t reach) {
    for (std::uint32_t d = 0; d <= reach; ++d) {
      patterns.push_back(centre + d);
      patterns.push_back(centre - d);
    }
  };
  // From the smallest subnormal, to which 1e-45 rounds, up to 1e38, the last power of ten that is
  // finite in binary32.
  for (int k = -45; k <= 38; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "1e%d", k);
    // Parsed from text, which avoids the rounding errors that repeated multiplication by ten would
    // gather.
    const float power = std::strtof(text, nullptr);
    std::uint32_t bits;
    std::memcpy(&bits, &power, sizeof bits);
    around(bits, 64);
  }
  around(0x3dccccc7, 256);                                                     // 0.1 threshold
  around(0x4b189680, 256);                                                     // 10^7
  around(0x3f800000, 256);                                                     // 1.0
  for (std::uint32_t bits = 0; bits < 4096; ++bits) patterns.push_back(bits);  // smallest subnormals
  around(0x00800000, 4096);                                                    // subnormal / normal border
  // Reaches past the largest finite value: 0x7f7fffff + 1 is infinity and the patterns after it
  // are NaNs.
  around(0x7f7fffff, 64);                                                      // largest finite
  const std::size_t count = patterns.size();
  // Repeats the list with the sign bit set. The count is taken beforehand because the loop appends
  // to the vector it reads; without that it would never end.
  for (std::size_t i = 0; i < count; ++i) patterns.push_back(patterns[i] | 0x80000000u);
  return patterns;
}

// Formats the whole list first and checks it afterwards, so that the two floating-point modes
// never have to alternate per value.
void compare_with_reference(const std::vector<std::uint32_t>& patterns) {
  // One block of unterminated fields, with field i starting at i * real_field_width.
  std::vector<char> produced(patterns.size() * real_field_width);
  {
    scoped_floating_point_mode mode(true);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      format_real_item(float_from_bits(patterns[i]), &produced[i * real_field_width]);
    }
  }
  // The reference widens subnormals to double and needs them exact, so the mode is cleared before
  // its first call.
  scoped_floating_point_mode mode(false);
  int mismatches = 0;
  // Stops after 20 mismatches, so that a broken conversion doesn't bury the log under thousands of
  // failures.
  for (std::size_t i = 0; i < patterns.size() && mismatches < 20; ++i) {
    const std::string got(&produced[i * real_field_width], real_field_width);
    const std::string expected = expected_real(float_from_bits(patterns[i]));
    if (got != expected) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "bits 0x" << patterns[i] << ": got \"" << got << "\", expected \"" << expected
                    << "\"";
    }
  }
}

TEST(real_field, boundaries_agree_with_reference) { compare_with_reference(boundary_patterns()); }

// Uniform bits give every exponent the same weight, so very large and very small values dominate,
// and about one pattern in 128 is an infinity or a NaN.
TEST(real_field, random_bit_patterns_agree_with_reference) {
  std::mt19937 generator(20240611);
  std::vector<std::uint32_t> patterns(300'000);
  for (auto& bits : patterns) bits = static_cast<std::uint32_t>(generator());
  compare_with_reference(patterns);
}

TEST(real_field, random_fixed_form_values_agree_with_reference) {
  // Uniform bit patterns rarely land in [0.1, 10^7); these do.
  std::mt19937 generator(7);
  // For positive floats the order of the bits is the order of the values, so an integer range is a
  // value range. It starts 7 patterns below the smallest fixed-form value, 0x3dccccc7, and ends at
  // 10^7 itself, so both ends touch the exponent form.
  std::uniform_int_distribution<std::uint32_t> fixed_range(0x3dccccc0, 0x4b189680);
  std::vector<std::uint32_t> patterns(200'000);
  // The sign bit comes from a draw of its own, which leaves the magnitude within the range.
  for (auto& bits : patterns) bits = fixed_range(generator) | (generator() & 0x80000000u);
  compare_with_reference(patterns);
}

// Checks the shape of the field without the reference, so an error shared by both sides of the
// comparison tests would still show here.
TEST(real_field, fixed_form_shows_seven_and_exponent_form_eight_digits) {
  std::mt19937 generator(11);
  for (int i = 0; i < 100'000; ++i) {
    const std::string field = real_field(float_from_bits(static_cast<std::uint32_t>(generator())));
    int digits = 0;
    for (char c : field) digits += (c >= '0' && c <= '9') ? 1 : 0;
    const auto exponent = field.find('E');
    // These fields hold no 'E' and would otherwise be judged as fixed form with no digits.
    if (field.find("NaN") != std::string::npos || field.find("Infinity") != std::string::npos) continue;
    if (exponent != std::string::npos) {
      // Eight significant digits and two exponent digits; two suffice since binary32 exponents run
      // from -45 to +38.
      EXPECT_EQ(digits, 8 + 2) << field;
      EXPECT_EQ(field[0], ' ') << field;
    } else {
      // True for "0.5000000", where the zero before the point is an extra, eighth digit. In
      // "10.25000" the first "0." is not at the start of the number, so the count stays at seven.
      const bool leading_zero = field.find("0.") == field.find_first_not_of(" -");
      EXPECT_EQ(digits, leading_zero ? 8 : 7) << field;
      // Fixed form ends in column 11; the last four columns, where an exponent would stand, are
      // blank.
      EXPECT_EQ(field.substr(11), "    ") << field;
    }
  }
}

struct integer_case {
  std::int32_t value;
  const char* field;
};

TEST(integer_field, worked_examples) {
  const integer_case cases[] = {
      {0, "           0"},          {5, "           5"},         {-1, "          -1"},
      {41, "          41"},         {179, "         179"},       {-10, "         -10"},
      {1000000000, "  1000000000"}, {INT32_MAX, "  2147483647"}, {INT32_MIN, " -2147483648"},
      {-999999999, "  -999999999"},
  };
  for (const auto& row : cases) EXPECT_EQ(integer_field(row.value), row.field) << row.value;
}

TEST(integer_field, random_values_agree_with_reference) {
  std::mt19937 generator(3);
  for (int i = 0; i < 200'000; ++i) {
    // Spread over every length: a random value shifted right by a random amount.
    const auto raw = static_cast<std::uint32_t>(generator());
    // The signed shift keeps the sign: a shift by 0 leaves a value of up to ten digits, a shift by
    // 31 leaves 0 or -1.
    const auto value = static_cast<std::int32_t>(raw) >> (generator() % 32);
    char expected[integer_field_width];
    reference::expected_integer_field(value, expected);
    // ASSERT ends the test at the first difference instead of reporting up to 200,000 of them.
    ASSERT_EQ(integer_field(value), std::string(expected, integer_field_width)) << value;
  }
}

}  // namespace
}  // namespace defslice
