// take_real_record against the free-form read that it stands in for: whenever it takes a
// record, a free-form read of the same number of reals from that record ends there
// without asking for another record and stores the same bits in the places picked.
// Records are padded as a connection pads them, with digits after the end byte, so that
// a scan past the end would take them for digits of the last value.
#include "textio/read/real_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/xorshift.h"
#include "textio/convert/number_parse.h"
#include "textio/read/free_form_reader.h"
#include "textio/read/record_reader.h"
#include "textio/scan/token_scanner.h"

namespace defslice {
namespace {

using namespace std::string_view_literals;

// A record as a connection hands it out: its bytes, the end byte (a line feed, the
// carriage return cut from a CRLF line, or the NUL after a last line without a
// terminator), then readable bytes that look like the digits of a next record.
class padded_record {
 public:
  explicit padded_record(std::string_view text, char end_byte = '\n') : length_(text.size()) {
    bytes_.assign(text);
    bytes_ += end_byte;
    bytes_ += "1234567890123456";
  }
  const char* begin() const { return bytes_.data(); }
  const char* end() const { return bytes_.data() + length_; }
  std::string_view text() const { return {bytes_.data(), length_}; }

 private:
  std::string bytes_;
  std::size_t length_;
};

// Distinct quiet NaNs in the places that each side leaves alone, so that a place one
// side did not store never matches the other side.
constexpr std::uint32_t untouched_by_take = 0x7FC0'0001u;
constexpr std::uint32_t untouched_by_free_form = 0x7FC0'0002u;

std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      case '\v': out += "\\v"; break;
      default: out += c;
    }
  }
  return "[" + out + "]";
}

std::string shown_bits(std::span<const float> values) {
  std::string out;
  for (const float v : values) {
    char word[16];
    std::snprintf(word, sizeof word, " %08x", std::bit_cast<std::uint32_t>(v));
    out += word;
  }
  return out;
}

std::vector<std::uint32_t> bits_of(std::span<const float> values) {
  std::vector<std::uint32_t> bits;
  for (const float v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

// take_real_record, checked against the same read in every machine code that this
// processor runs: each must return the same and, for a record taken, store the same
// bits (a declined record leaves the places unspecified).
bool take_in_every_code(const padded_record& record, std::size_t skipped, std::size_t count,
                        std::span<const std::size_t> picks, std::span<float> values) {
  const std::vector<float> before(values.begin(), values.end());
  const bool taken = take_real_record(record.begin(), record.end(), skipped, count, picks, values.data());
  for (const real_record_code code : every_real_record_code) {
    if (!can_run(code)) continue;
    std::vector<float> other = before;
    const bool other_taken =
        take_real_record_as(code, record.begin(), record.end(), skipped, count, picks, other.data());
    EXPECT_EQ(other_taken, taken) << "machine code " << static_cast<int>(code);
    if (taken) {
      EXPECT_EQ(bits_of(other), bits_of(values)) << "machine code " << static_cast<int>(code);
    }
  }
  return taken;
}

// The places 0 .. count-1: every value kept.
std::vector<std::size_t> every_place(std::size_t count) {
  std::vector<std::size_t> places(count);
  for (std::size_t i = 0; i < count; ++i) places[i] = i;
  return places;
}

std::string shown_places(std::span<const std::size_t> places) {
  std::string out;
  for (const std::size_t place : places) out += " " + std::to_string(place);
  return "{" + out + " }";
}

int end_of_file(void* context, record_view&) {
  *static_cast<bool*>(context) = true;
  return 24;
}

// The free-form read of `skipped + count` reals from the record, the end of the file
// after it, compared with the values that take_real_record stored for the places
// `picks`: an empty text when they agree, else what differs. The read is made on the
// padded record (the read that the function stands in for) and once more on the record
// as unpadded, which the reader scans without the word-at-a-time scanners that its
// padded read shares with this function: a fault in those shows there.
std::string disagreement(const padded_record& record, std::size_t skipped, std::size_t count,
                         std::span<const std::size_t> picks, std::span<const float> taken) {
  const std::size_t fields = skipped + count;
  for (const bool padded : {true, false}) {
    std::vector<float> values(fields, std::bit_cast<float>(untouched_by_free_form));
    const input_item items[] = {input_item::section(values.data(), fields)};
    bool asked = false;
    const record_source source{false, end_of_file, &asked, padded};
    const int message =
        fill_free_form({record.begin(), record.text().size()}, source, std::span(items, fields == 0 ? 0 : 1));
    std::vector<float> kept;
    for (const std::size_t pick : picks) kept.push_back(values[skipped + pick]);
    const char* const way = padded ? "padded free-form read: " : "unpadded free-form read: ";
    if (message != 0) return way + std::string("message ") + std::to_string(message);
    if (asked) return way + std::string("asked for another record");
    if (bits_of(kept) != bits_of(taken)) return way + shown_bits(kept) + " but taken" + shown_bits(taken);
  }
  return {};
}

// One row: the record, how many values to drop and to keep, and the values kept when
// the record is taken (none when it is not).
struct record_case {
  std::string_view text;
  std::size_t skipped;
  std::size_t count;
  std::optional<std::vector<float>> values;
  char end_byte = '\n';
};

const std::nullopt_t refused = std::nullopt;

// Each row with every value kept, and then with each value alone: the outcome is the
// same, and so is each value.
void check_cases(std::span<const record_case> cases) {
  for (const record_case& c : cases) {
    const padded_record record(c.text, c.end_byte);
    SCOPED_TRACE(shown(c.text) + " end " + shown({&c.end_byte, 1}) + " skipped " + std::to_string(c.skipped) +
                 " count " + std::to_string(c.count));
    const std::vector<std::size_t> all = every_place(c.count);
    std::vector<float> values(c.count, std::bit_cast<float>(untouched_by_take));
    const bool taken = take_in_every_code(record, c.skipped, c.count, all, values);
    ASSERT_EQ(taken, c.values.has_value());
    if (taken) {
      EXPECT_EQ(bits_of(values), bits_of(*c.values));
      EXPECT_EQ(disagreement(record, c.skipped, c.count, all, values), "");
    }
    for (std::size_t place = 0; place < c.count; ++place) {
      const std::size_t picks[] = {place};
      float value = std::bit_cast<float>(untouched_by_take);
      ASSERT_EQ(take_in_every_code(record, c.skipped, c.count, picks, std::span(&value, 1)), taken)
          << "place " << place;
      if (taken) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>((*c.values)[place]));
      }
    }
  }
}

// Expected values are float literals: the correctly rounded binary32 value of the text,
// as the compiler (and strtof) gives it.
TEST(real_record, blanks_around_and_between_values) {
  const record_case cases[] = {
      {"1.5 -2.25 3", 0, 3, {{1.5f, -2.25f, 3.0f}}},
      {"   1.5    -2.25  3   ", 0, 3, {{1.5f, -2.25f, 3.0f}}},
      {"\t1.5\t\t-2.25 \t 3\t", 0, 3, {{1.5f, -2.25f, 3.0f}}},
      {" \t \t0.1", 0, 1, {{0.1f}}},
      // The record ends right after the last value, whatever its end byte.
      {"1.5 0.1", 0, 2, {{1.5f, 0.1f}}},
      {"1.5 0.1", 0, 2, {{1.5f, 0.1f}}, '\r'},
      {"1.5 0.1", 0, 2, {{1.5f, 0.1f}}, '\0'},
      {"1.5 12345678.25", 0, 2, {{1.5f, 12345678.25f}}, '\r'},
      {"1.5 -8.9199E+01", 0, 2, {{1.5f, -89.199f}}, '\0'},
      {"1.5 42", 0, 2, {{1.5f, 42.0f}}, '\0'},
      // A first record of a real model: longitude, latitude, then one value per level.
      {"0.0000 90.0000 -7.0262 -10.0460 -14.4527 -20.2496 -27.4343 -36.0091 -45.9682 -57.3196 -70.0544 -84.1800 "
       "-99.6943 -116.5991 -134.8888 -154.5659 -1.7563E+02",
       2,
       15,
       {{-7.0262f, -10.0460f, -14.4527f, -20.2496f, -27.4343f, -36.0091f, -45.9682f, -57.3196f, -70.0544f, -84.1800f,
         -99.6943f, -116.5991f, -134.8888f, -154.5659f, -175.63f}}},
  };
  check_cases(cases);
}

TEST(real_record, what_follows_the_last_value_needed_is_not_looked_at) {
  const record_case cases[] = {
      {"1.5 2.5 3.5 4.5", 0, 2, {{1.5f, 2.5f}}},
      {"1.5 2.5 ,/x 'junk", 0, 2, {{1.5f, 2.5f}}},
      {"1.5 2.5 3*1.0 T INF", 0, 2, {{1.5f, 2.5f}}},
      {"1.5 2.5\t\r1.2.3", 0, 2, {{1.5f, 2.5f}}},
      {"1.5 2.5 \0 9"sv, 0, 2, {{1.5f, 2.5f}}},
      // Nothing needed: no value is looked at.
      {"", 0, 0, {{}}},
      {",/'x' 3*", 0, 0, {{}}},
  };
  check_cases(cases);
}

TEST(real_record, refuses_a_record_with_fewer_values) {
  const record_case cases[] = {
      {"", 0, 1, refused},
      {" \t  ", 0, 1, refused},
      {"1.5 2.5", 0, 3, refused},
      {"1.5 2.5 ", 0, 3, refused},
      {"1.5 2.5\t", 0, 3, refused, '\r'},
      {"1.5", 1, 1, refused},
      {"1 2", 2, 1, refused},
      {"1", 2, 0, refused},
  };
  check_cases(cases);
}

// Bytes and forms before the last value needed that the free-form read takes as more
// than a plain value and a blank: separators, nulls, ends of the read, repeat counts,
// other kinds of text, and texts that are no number.
TEST(real_record, refuses_anything_but_plain_values_and_blanks) {
  const record_case cases[] = {
      {"1.5,2.5", 0, 2, refused},
      {"1.5 , 2.5", 0, 2, refused},
      {"1.5,,2.5", 0, 2, refused},
      {",1.5 2.5", 0, 2, refused},
      {"1.5,", 0, 1, refused},
      {"1.5 / 2.5", 0, 2, refused},
      {"1.5/", 0, 1, refused},
      {"1.5)", 0, 1, refused},
      {"(1.5,2.5)", 0, 1, refused},
      {"3*1.0", 0, 3, refused},
      {"2*1.0 3.0", 0, 3, refused},
      {"2* 3.0", 0, 3, refused},
      {"'1.5' 2.5", 0, 2, refused},
      {"\"1.5\" 2.5", 0, 2, refused},
      {"T 2.5", 0, 2, refused},
      {"1.5 F", 0, 2, refused},
      {".TRUE.", 0, 1, refused},
      {"INF", 0, 1, refused},
      {"-Infinity", 0, 1, refused},
      {"NAN", 0, 1, refused},
      {"nan", 0, 1, refused},
      {"- 1.5", 0, 1, refused},
      {"+", 0, 1, refused},
      {".", 0, 1, refused},
      {"-.", 0, 1, refused},
      {"1.2.3", 0, 1, refused},
      {"1.5x", 0, 1, refused},
      {"0x10", 0, 1, refused},
      {"1e+", 0, 1, refused},
      {"1e-", 0, 1, refused},
      {"1.5e3.2", 0, 1, refused},
      {"1.0+5", 0, 1, refused},
      {"--1.5", 0, 1, refused},
      // A carriage return inside the record, and other control bytes.
      {"1.5\r2.5", 0, 2, refused},
      {"1.5 \r 2.5", 0, 2, refused},
      {"1.5 2.5\r", 0, 2, refused},
      {"\r1.5", 0, 1, refused},
      {"1.5\v2.5", 0, 2, refused},
      {"1.5\0 2.5"sv, 0, 2, refused},
      // Bytes from 0x80 on, alone, inside a text or after one, early or late in the record.
      {"1.5\x80", 0, 1, refused},
      {"\xFF"
       "1.5",
       0, 1, refused},
      {"1.5 2.5 3.5 4.5 5.5 6.5 7.5 8\xB5.5 9.5", 0, 9, refused},
      {"1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5\xA0 9.5", 0, 9, refused},
      // The values dropped must be plain too.
      {"1.5,2.5 3.5", 1, 1, refused},
      {"x 2.5 3.5", 1, 2, refused},
  };
  check_cases(cases);
}

// An exponent of a hundred digits, whose value is 2^31 modulo 2^32.
const std::string hundred_digit_exponent = std::string(90, '3') + "4049161216";
const std::string huge_exponent_texts[] = {
    "333333333334.88Q" + hundred_digit_exponent,
    "-333333333334.88q-" + hundred_digit_exponent + " 1.5",
    "1.5 -1.25e-2147483647",
    "7D+2147483648 0." + std::string(298, '0') + "12E-2147483400",
    "1." + std::string(5000, '5') + "d+" + hundred_digit_exponent,
};

TEST(real_record, number_forms) {
  const record_case cases[] = {
      // Short forms: at most seven digits around a point.
      {".5 5. -.25 +1.5 -0.0 0.000001 9999999.", 0, 7, {{0.5f, 5.0f, -0.25f, 1.5f, -0.0f, 0.000001f, 9999999.0f}}},
      {"-7.0262 -116.5991 1234.567", 0, 3, {{-7.0262f, -116.5991f, 1234.567f}}},
      // Plain integers.
      {"42 -7 +0012 0 -0", 0, 5, {{42.0f, -7.0f, 12.0f, 0.0f, -0.0f}}},
      {"16777217 2147483648", 0, 2, {{16777216.0f, 2147483648.0f}}},
      // Exponent forms with every letter, with and without a sign and digits.
      {"-8.9199E+01 1e5 1.5d-3 2q1", 0, 4, {{-89.199f, 100000.0f, 0.0015f, 20.0f}}},
      {"1E5 2.5D+2 -3Q-2 4e", 0, 4, {{100000.0f, 250.0f, -0.03f, 4.0f}}},
      {"-7.0251E+00 1e0005 .5e1", 0, 3, {{-7.0251f, 100000.0f, 5.0f}}},
      {"3.4e38 1e-40 1e-50 -1e-50", 0, 4, {{3.4e38f, 1e-40f, 0.0f, -0.0f}}},
      // Eight or more digits around the point: the long road.
      {"12345678.5 0.12345678 -1234.56789", 0, 3, {{12345678.5f, 0.12345678f, -1234.56789f}}},
      {"12345678 1234567.89 -0.000000123", 0, 3, {{12345678.0f, 1234567.89f, -0.000000123f}}},
      {"1234567890123456789 0000000000000000001 1.234567890123456789",
       0,
       3,
       {{1234567890123456789.0f, 1.0f, 1.234567890123456789f}}},
      // More than 19 mantissa digits (leading zeros counted) or 4 exponent digits: the
      // digit entry does not take them.
      {"12345678901234567890", 0, 1, refused},
      {"00000000000000000001", 0, 1, refused},
      {"1.2345678901234567890", 0, 1, refused},
      {"1e00005", 0, 1, refused},
      // Beyond the binary32 range.
      {"3.5e38", 0, 1, refused},
      {"-1e39", 0, 1, refused},
      // Exponents of any length, some of them 2^31 or 2^32 and more, and hundreds of
      // digits: the digit entry does not take them, dropped or kept.
      {huge_exponent_texts[0], 0, 1, refused},
      {huge_exponent_texts[1], 1, 1, refused},
      {huge_exponent_texts[2], 0, 2, refused},
      {huge_exponent_texts[3], 0, 2, refused},
      {huge_exponent_texts[4], 0, 1, refused},
  };
  check_cases(cases);
}

TEST(real_record, values_dropped_before_those_kept) {
  const record_case cases[] = {
      {"10.0 20.0 1.5 2.5 3.5", 2, 3, {{1.5f, 2.5f, 3.5f}}},
      {"10.0 20.0 1.5 2.5 3.5", 2, 2, {{1.5f, 2.5f}}},
      {"10.0\t20.0", 2, 0, {{}}},
      {"10.0 20.0 ,x", 2, 0, {{}}},
      {"1e5 -0.0 7", 2, 1, {{7.0f}}},
  };
  check_cases(cases);
}

// One text of each form put among 40 plain ones, at the start, around the end of the
// first 64 bytes, in the middle and last: the record is taken or refused as that text
// alone decides, whether the text is kept or only checked, and a record taken gives the
// free-form read's values.
TEST(real_record, one_text_among_many_plain_ones) {
  struct row {
    std::string_view text;
    bool taken;
  };
  const row rows[] = {
      {"-8.9199E+01", true},
      {"1e19", true},
      {"3.4e38", true},
      {"1.5E+19", true},
      {"9.9e19", true},
      {"-1.5d-05", true},
      {"+2.5Q1", true},
      {".5E1", true},
      {"1.5E+20", true},
      {"12345678901.5E+19", true},
      {"123456789012.5E19", true},
      {"1.5E100", false},
      {"1.5E+1.5", false},
      {"1.5EE1", false},
      {"1.5E+", false},
      {"1.5E-", false},
      {"1.5e5e5", false},
      {"1.5E+-1", false},
      {"1.5E1+", false},
      {"1.5X1", false},
      {"15E1.5", false},
      {"1.E5", true},
      {"+.5", true},
      {"5.", true},
      {"1234567890123456.5", true},
      {"123456789012345678.5", true},
      {"-0.000000000000001", true},
      {"42", true},
      {"1e39", false},
      {"999e36", false},
      {"12345678901234567890123.5", false},
      {"1234567890123456789012345678901234567890.5", false},
      {"1.2.3", false},
      {"-1.5-", false},
      {"1+5", false},
      {".", false},
      {"-.", false},
      {"+", false},
      {"1,5", false},
      {"1.5/", false},
      {"1.5\x80", false},
      {"1.5\r", false},
  };
  constexpr std::size_t texts = 40;
  for (const row& r : rows) {
    for (const std::size_t place : {0, 1, 7, 8, 9, 20, 39}) {
      std::string text;
      for (std::size_t i = 0; i < texts; ++i) {
        if (i != 0) text += ' ';
        text += i == place ? std::string(r.text) : "-12.3456";
      }
      const padded_record record(text);
      SCOPED_TRACE(shown(r.text) + " at " + std::to_string(place));
      const std::vector<std::size_t> all = every_place(texts);
      std::vector<float> values(texts);
      const bool taken = take_in_every_code(record, 0, texts, all, values);
      EXPECT_EQ(taken, r.taken);
      if (taken) {
        EXPECT_EQ(disagreement(record, 0, texts, all, values), "");
      }
      for (const std::size_t pick : {place, (place + 5) % texts}) {
        const std::size_t picks[] = {pick};
        float value;
        EXPECT_EQ(take_in_every_code(record, 0, texts, picks, std::span(&value, 1)), r.taken) << "pick " << pick;
      }
    }
  }
}

// The window check of 64 bytes at once is a fast path of the one scan: every text of a
// small alphabet up to five bytes, put among plain texts at the start, across the end
// of the first window and last, gives a record that every machine code takes exactly
// when the common scan takes the text whole with a value in the binary32 range.
TEST(real_record, every_short_text_is_taken_as_the_common_scan_takes_it) {
  static constexpr char alphabet[] = "019.-+eEd";
  constexpr std::size_t letters = sizeof alphabet - 1;
  constexpr std::size_t texts = 20;
  const std::vector<std::size_t> all = every_place(texts);
  std::vector<float> values(texts);
  std::size_t taken_texts = 0;
  for (std::size_t length = 1, count = letters; length <= 5; ++length, count *= letters) {
    for (std::size_t k = 0; k < count; ++k) {
      std::string text;
      for (std::size_t i = 0, code = k; i < length; ++i, code /= letters) text += alphabet[code % letters];
      const common_number common = scan_common_number(text.data(), text.data() + text.size());
      const bool expected =
          common.length == text.size() && common.exact &&
          decimal_to_real32(common.digits, common.scale, common.negative).status == conversion_status::ok;
      taken_texts += expected;
      for (const std::size_t place : {0, 7, 19}) {
        std::string record_text;
        for (std::size_t i = 0; i < texts; ++i) {
          if (i != 0) record_text += ' ';
          record_text += i == place ? text : "-12.3456";
        }
        const padded_record record(record_text);
        ASSERT_EQ(take_in_every_code(record, 0, texts, all, values), expected) << shown(text) << " at " << place;
        if (expected) {
          const real32_result want = decimal_to_real32(common.digits, common.scale, common.negative);
          ASSERT_EQ(std::bit_cast<std::uint32_t>(values[place]), std::bit_cast<std::uint32_t>(want.value))
              << shown(text);
        }
      }
    }
  }
  EXPECT_GT(taken_texts, 1000u);
}

// Every grid record of the example model is taken, with the values the free-form read
// gives: the records a real model has go the fast way.
TEST(real_record, takes_every_grid_record_of_the_example_model) {
  std::ifstream file(std::string(DEFSLICE_EXAMPLES) + "/model.txt", std::ios::binary);
  ASSERT_TRUE(file);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t split = std::min(text.find('\n', at), text.size());
    lines.push_back(std::string_view(text).substr(at, split - at));
    at = split + 1;
  }
  // The header starts with the number of levels; two records of time levels follow.
  ASSERT_GT(lines.size(), 3u);
  const std::size_t levels = std::stoul(std::string(lines[0]));
  ASSERT_GT(levels, 0u);
  for (std::size_t i = 3; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const padded_record record(lines[i]);
    const std::vector<std::size_t> all = every_place(levels);
    std::vector<float> values(levels);
    ASSERT_TRUE(take_in_every_code(record, 2, levels, all, values));
    ASSERT_EQ(disagreement(record, 2, levels, all, values), "");
  }
}

// Generated records: mostly plain values of many shapes, and now and then the bytes and
// forms that the free-form read takes otherwise.
class record_maker {
 public:
  explicit record_maker(std::uint64_t seed) : random_(seed) {}

  std::uint64_t below(std::uint64_t bound) { return random_() % bound; }
  bool chance(unsigned percent) { return below(100) < percent; }

  // A value of the shapes that a model writes, which the function must take: "%.4f"
  // and "%.4E" alike, with the other exponent letters, 1 to 7 decimals.
  void plain_value(std::string& out) {
    sign(out);
    if (chance(70)) {
      digits(out, 1 + below(4));
      out += '.';
      digits(out, chance(70) ? 4 : 1 + below(7));
    } else {
      digits(out, 1);
      out += '.';
      digits(out, 1 + below(6));
      out += "EeDdQq"[below(6)];
      if (!chance(20)) out += chance(50) ? '-' : '+';
      out += static_cast<char>('0' + below(3));
      digits(out, 1);
    }
  }

  // A sign and 7 to 16 digits around a point: no short text, and still of at most 16
  // digits.
  void long_point_value(std::string& out) {
    sign(out);
    const std::uint64_t length = 7 + below(10);
    const std::uint64_t before = below(length + 1);
    digits(out, before);
    out += '.';
    digits(out, length - before);
  }

  void any_value(std::string& out) {
    const std::uint64_t kind = below(100);
    if (kind < 40) {
      plain_value(out);
    } else if (kind < 55) {
      // Mantissas of any length around the point, the point left out or alone.
      sign(out);
      digits(out, below(10));
      if (chance(70)) out += '.';
      digits(out, below(10));
    } else if (kind < 65) {
      // Integers, with leading zeros now and then.
      sign(out);
      if (chance(20)) out.append(below(6), '0');
      digits(out, 1 + below(12));
    } else if (kind < 72) {
      // Long digit strings: 8 to 24 digits with or without a point.
      sign(out);
      const std::uint64_t length = 8 + below(17);
      const std::uint64_t point = chance(50) ? below(length + 1) : length + 1;
      for (std::uint64_t i = 0; i < length; ++i) {
        if (i == point) out += '.';
        digits(out, 1);
      }
    } else if (kind < 82) {
      // Exponents of every form, from beyond the range down to far below it.
      sign(out);
      digits(out, below(8));
      if (chance(60)) out += '.';
      digits(out, 1 + below(8));
      out += "EeDdQq"[below(6)];
      if (chance(60)) out += chance(50) ? '-' : '+';
      digits(out, below(6));
    } else {
      constexpr std::string_view odd[] = {",",     "/",    ")",    "(1.5,2)", "3*1.0", "2*",        "1*4", "'a b'",
                                          "\"x\"", "T",    "F",    ".true.",  "INF",   "-Infinity", "NaN", "nan(1)",
                                          "-",     "+",    ".",    "1.2.3",   "1e+",   "1.5x",      "\r",  "\v",
                                          "abc",   "1.0,", ",2.0", "1\0"sv,   "1.5;",  "0x1p3",     "1.5)"};
      out += odd[below(std::size(odd))];
    }
  }

  // Blanks between values: mostly spaces, then tabs, and now and then a comma, a
  // carriage return or nothing at all (values run together).
  void separator(std::string& out) {
    const std::uint64_t kind = below(100);
    if (kind < 70) {
      out.append(1 + below(3), ' ');
    } else if (kind < 90) {
      blanks(out, 1 + below(3));
    } else if (kind < 94) {
      out += chance(50) ? "," : " , ";
    } else if (kind < 97) {
      out += chance(50) ? "\r" : " \r";
    }
  }

  void blanks(std::string& out, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) out += chance(50) ? ' ' : '\t';
  }

  char end_byte() {
    const std::uint64_t kind = below(10);
    return kind < 8 ? '\n' : kind == 8 ? '\r' : '\0';
  }

 private:
  void sign(std::string& out) {
    const std::uint64_t kind = below(10);
    if (kind < 4) out += '-';
    if (kind == 4) out += '+';
  }
  void digits(std::string& out, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) out += static_cast<char>('0' + below(10));
  }

  testing::xorshift64 random_;
};

TEST(real_record, generated_records_are_taken_only_as_the_free_form_read_takes_them) {
  record_maker make(0x2545F4914F6CDD1Du);
  std::string text;
  std::vector<float> values;
  std::vector<std::size_t> picks;
  std::size_t taken_mixed = 0;
  std::size_t mixed = 0;
  for (int i = 0; i < 300000; ++i) {
    // One record in four is made of plain values alone, separated by spaces and tabs;
    // one in four is a long record of such values (as long as a grid record, or several
    // times longer), with now and then a point text of 8 to 17 bytes or any other text.
    const bool plain = i % 4 == 0;
    const bool long_record = i % 4 == 1;
    const std::uint64_t tokens = plain ? 1 + make.below(8) : long_record ? 8 + make.below(60) : make.below(9);
    text.clear();
    if (make.chance(30)) make.blanks(text, 1 + make.below(3));
    bool all_plain = plain;
    for (std::uint64_t t = 0; t < tokens; ++t) {
      if (plain) {
        if (t != 0) make.blanks(text, 1 + make.below(3));
        make.plain_value(text);
      } else if (long_record) {
        if (t != 0) make.blanks(text, 1 + make.below(3));
        const std::uint64_t kind = make.below(100);
        if (kind < 88) {
          make.plain_value(text);
        } else if (kind < 97) {
          make.long_point_value(text);
        } else {
          make.any_value(text);
          all_plain = false;
        }
      } else {
        if (t != 0) make.separator(text);
        make.any_value(text);
      }
    }
    if (make.chance(30)) make.blanks(text, 1 + make.below(3));
    // Mostly as many values as the record holds or a few less; now and then one more.
    const std::uint64_t fields = make.chance(10) ? tokens + 1 : tokens - std::min<std::uint64_t>(tokens, make.below(3));
    const std::size_t skipped = make.below(std::min<std::uint64_t>(fields, 2) + 1);
    const std::size_t count = fields - skipped;
    const padded_record record(text, make.end_byte());
    // Every value kept, or some of them: none, one or several, at any places.
    picks.clear();
    const unsigned percent = make.chance(30) ? 100 : static_cast<unsigned>(make.below(60));
    for (std::size_t place = 0; place < count; ++place) {
      if (make.chance(percent)) picks.push_back(place);
    }
    values.assign(picks.size(), std::bit_cast<float>(untouched_by_take));

    const bool taken = take_in_every_code(record, skipped, count, picks, values);
    if ((plain || (long_record && all_plain)) && fields <= tokens) {
      ASSERT_TRUE(taken) << shown(text) << " skipped " << skipped << " count " << count;
    }
    if (!plain && !long_record) {
      ++mixed;
      taken_mixed += taken;
    }
    if (taken) {
      ASSERT_EQ(disagreement(record, skipped, count, picks, values), "")
          << shown(text) << " skipped " << skipped << " count " << count << " picks " << shown_places(picks);
    }
  }
  // The mixed records must not mostly be refused, or the comparison above says little
  // about them.
  EXPECT_GT(taken_mixed, mixed / 4);
}

}  // namespace
}  // namespace defslice
