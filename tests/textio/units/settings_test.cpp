/*
 * Table-driven checks of how setting strings, null when unset, become typed settings. One group
 * covers single values read as a truth or a number. The next has make_run_settings turn three
 * strings into numbers with an error number beside each, and settings_for_connection combine that
 * result with per-connection choices into either usable sizes or one failure number. Terminator
 * settings take a separate path: they are parsed into an optional and then asked for the
 * terminator of a given unit. Bad input comes back as a value, so a row can state the fallback and
 * the error together.
 */
#include "textio/units/settings.h"
#include "textio/run/environment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace defslice {
namespace {

// The first letter alone decides for words, so "yikes" counts as true while "on" and "ok" do not.
// A number must consist of digits to its end and hold one that is not zero: "007" is true and
// "000" is false, and the extra character in "1 ", "+1" or "1.0" makes the value false.
TEST(environment_truth_test, first_letter_or_a_nonzero_number) {
  struct row {
    const char* value;
    bool truth;
  };
  const row rows[] = {
      {nullptr, false}, {"", false},      {"t", true},    {"T", true},   {"true", true}, {"Yes", true},
      {"y", true},      {"yikes", true},  {"1", true},    {"007", true}, {"10", true},   {"0", false},
      {"000", false},   {"false", false}, {"no", false},  {"on", false}, {" 1", false},  {"1 ", false},
      {"-1", false},    {"+1", false},    {"1.0", false}, {"ok", false}, {"x1", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(is_true_value(r.value), r.truth) << (r.value ? r.value : "(unset)");
  }
}

// The whole text must be used up: one sign may come first, then at least one digit and nothing
// else, so "0x10" is malformed because of the x. Unset and empty differ here: a null pointer gives
// unset, an empty string gives malformed.
TEST(integer_setting_test, decimal_digits_with_an_optional_sign) {
  using state = integer_setting::state_type;
  struct row {
    const char* text;
    state expected_state;
    std::int64_t value;
  };
  // A number too long for 64 bits comes out as 2^62 with its sign kept. It still counts as a
  // value, not as malformed.
  const std::int64_t huge = std::int64_t{1} << 62;
  const row rows[] = {
      {nullptr, state::unset, 0},
      {"", state::malformed, 0},
      {"0", state::value, 0},
      {"40", state::value, 40},
      {"+40", state::value, 40},
      {"-40", state::value, -40},
      {"0040", state::value, 40},
      {"-0", state::value, 0},
      {"2147483647", state::value, 2147483647},
      {"99999999999999999999999", state::value, huge},
      {"-99999999999999999999999", state::value, -huge},
      {"-", state::malformed, 0},
      {"+", state::malformed, 0},
      {" 40", state::malformed, 0},
      {"40 ", state::malformed, 0},
      {"4 0", state::malformed, 0},
      {"40k", state::malformed, 0},
      {"0x10", state::malformed, 0},
      {"1e3", state::malformed, 0},
      {"--1", state::malformed, 0},
  };
  for (const row& r : rows) {
    const integer_setting parsed = parse_integer_setting(r.text);
    EXPECT_EQ(parsed.state, r.expected_state) << (r.text ? r.text : "(unset)");
    // The 0 in the unset and malformed rows is a filler, so the number is compared only where one
    // was parsed.
    if (r.expected_state == state::value) {
      EXPECT_EQ(parsed.value, r.value) << r.text;
    }
  }
}

// The three settings fail independently. A bad one puts 99, 106 or 107 in its own error field and
// falls back to 0, 8192 or 1, while the others keep their results. A record length of 0 stands for
// none given; settings_for_connection later turns it into 132.
TEST(run_settings_test, record_length_block_size_and_count) {
  struct row {
    const char* recl;
    const char* block;
    const char* count;
    int record_length, record_length_error;
    std::size_t block_size;
    int block_size_error;
    int buffer_count, buffer_count_error;
  };
  // Block sizes are rounded up to a multiple of 512, so 1 gives 512 and 513 gives 1024, while 0
  // picks the default 8192. The largest one accepted is 2147467264, or 4194272 times 512. Record
  // lengths stop at 2147483646, so length plus one still fits a 32-bit integer. A buffer count of
  // 0 becomes 1, and 127 is the highest allowed.
  const row rows[] = {
      {nullptr, nullptr, nullptr, 0, 0, 8192, 0, 1, 0},
      {"40", nullptr, nullptr, 40, 0, 8192, 0, 1, 0},
      {"0", nullptr, nullptr, 0, 0, 8192, 0, 1, 0},
      {"-1", nullptr, nullptr, 0, 99, 8192, 0, 1, 0},
      {"forty", nullptr, nullptr, 0, 99, 8192, 0, 1, 0},
      {"", nullptr, nullptr, 0, 99, 8192, 0, 1, 0},
      {"2147483646", nullptr, nullptr, 2147483646, 0, 8192, 0, 1, 0},
      {"2147483647", nullptr, nullptr, 0, 99, 8192, 0, 1, 0},
      {nullptr, "0", nullptr, 0, 0, 8192, 0, 1, 0},
      {nullptr, "1", nullptr, 0, 0, 512, 0, 1, 0},
      {nullptr, "512", nullptr, 0, 0, 512, 0, 1, 0},
      {nullptr, "513", nullptr, 0, 0, 1024, 0, 1, 0},
      {nullptr, "65536", nullptr, 0, 0, 65536, 0, 1, 0},
      {nullptr, "2147467264", nullptr, 0, 0, 2147467264, 0, 1, 0},
      {nullptr, "2147467265", nullptr, 0, 0, 8192, 106, 1, 0},
      {nullptr, "-512", nullptr, 0, 0, 8192, 106, 1, 0},
      {nullptr, "8k", nullptr, 0, 0, 8192, 106, 1, 0},
      {nullptr, "", nullptr, 0, 0, 8192, 106, 1, 0},
      {nullptr, nullptr, "0", 0, 0, 8192, 0, 1, 0},
      {nullptr, nullptr, "1", 0, 0, 8192, 0, 1, 0},
      {nullptr, nullptr, "127", 0, 0, 8192, 0, 127, 0},
      {nullptr, nullptr, "128", 0, 0, 8192, 0, 1, 107},
      {nullptr, nullptr, "-1", 0, 0, 8192, 0, 1, 107},
      {nullptr, nullptr, "two", 0, 0, 8192, 0, 1, 107},
      {nullptr, nullptr, "", 0, 0, 8192, 0, 1, 107},
  };
  for (const row& r : rows) {
    const run_settings s = make_run_settings(r.recl, r.block, r.count);
    // A std::string must not be built from a null pointer, so unset values are shown as "-".
    const std::string what =
        std::string(r.recl ? r.recl : "-") + " " + (r.block ? r.block : "-") + " " + (r.count ? r.count : "-");
    EXPECT_EQ(s.record_length, r.record_length) << what;
    EXPECT_EQ(s.record_length_error, r.record_length_error) << what;
    EXPECT_EQ(s.block_size, r.block_size) << what;
    EXPECT_EQ(s.block_size_error, r.block_size_error) << what;
    EXPECT_EQ(s.buffer_count, r.buffer_count) << what;
    EXPECT_EQ(s.buffer_count_error, r.buffer_count_error) << what;
  }
}

// Of several bad settings one is reported, with the record length ahead of the block size. The
// threshold is read only when holding is asked for, and it must then be a number of at least 1;
// otherwise the failure is 119.
TEST(connection_settings_test, margins_block_sizes_and_holding) {
  struct row {
    const char* what;
    const char* recl;
    const char* block;
    const char* count;
    bool no_wrap;
    bool holding;
    const char* threshold;
    connection_settings expected;
  };
  // The wrap margin is 80 by default, the length plus one when a record length is given, and the
  // output block size when wrapping is off. The block size is rounded before it is multiplied:
  // "1000" becomes 1024, and three buffers give 3072.
  const row rows[] = {
      {"defaults", nullptr, nullptr, nullptr, false, false, nullptr, {0, 132, 80, 8192, false}},
      {"record length 40", "40", nullptr, nullptr, false, false, nullptr, {0, 40, 41, 8192, false}},
      {"no wrap margin: the block size is the limit",
       nullptr,
       nullptr,
       nullptr,
       true,
       false,
       nullptr,
       {0, 132, 8192, 8192, false}},
      {"block size times count", nullptr, "1000", "3", false, false, nullptr, {0, 132, 80, 3072, false}},
      {"at least the record buffer (132 + 2) plus 4",
       nullptr,
       "1",
       "1",
       false,
       false,
       nullptr,
       {0, 132, 80, 512, false}},
      {"a long record raises the block size: 1000 + 1 + 4",
       "1000",
       "1",
       "1",
       false,
       false,
       nullptr,
       {0, 1000, 1001, 1005, false}},
      {"a long record without a margin", "1000", "512", nullptr, true, false, nullptr, {0, 1000, 1005, 1005, false}},
      {"holding with no threshold", nullptr, nullptr, nullptr, false, true, nullptr, {119}},
      {"holding with threshold 1", nullptr, nullptr, nullptr, false, true, "1", {0, 132, 80, 8192, true}},
      {"holding with threshold 64", nullptr, nullptr, nullptr, false, true, "64", {0, 132, 80, 8192, true}},
      {"holding with an empty threshold", nullptr, nullptr, nullptr, false, true, "", {119}},
      {"holding with threshold 0", nullptr, nullptr, nullptr, false, true, "0", {119}},
      {"holding with a negative threshold", nullptr, nullptr, nullptr, false, true, "-4", {119}},
      {"holding with a malformed threshold", nullptr, nullptr, nullptr, false, true, "lots", {119}},
      {"a malformed threshold without holding is not looked at",
       nullptr,
       nullptr,
       nullptr,
       false,
       false,
       "lots",
       {0, 132, 80, 8192, false}},
      {"malformed record length", "x", nullptr, nullptr, false, false, nullptr, {99}},
      {"malformed block size", nullptr, "x", nullptr, false, false, nullptr, {106}},
      {"malformed buffer count", nullptr, nullptr, "x", false, false, nullptr, {107}},
      {"record length fails first", "x", "x", "x", false, true, "x", {99}},
      {"then block size", nullptr, "x", "x", false, true, "x", {106}},
  };
  for (const row& r : rows) {
    const connection_settings got =
        settings_for_connection(make_run_settings(r.recl, r.block, r.count), r.no_wrap, r.holding, r.threshold);
    EXPECT_EQ(got.failure, r.expected.failure) << r.what;
    // A failing row such as {119} fills in the failure alone, so its other fields are not
    // expectations.
    if (r.expected.failure != 0) continue;
    EXPECT_EQ(got.record_length, r.expected.record_length) << r.what;
    EXPECT_EQ(got.wrap_margin, r.expected.wrap_margin) << r.what;
    EXPECT_EQ(got.output_block_size, r.expected.output_block_size) << r.what;
    EXPECT_EQ(got.holds_output, r.expected.holds_output) << r.what;
  }
}

// With wrapping off the margin would equal the output block size, here 2147467264 times 127, or
// 272728342528. That does not fit the margin's type, so it is held at 2147483647.
TEST(connection_settings_test, the_largest_blocks_keep_the_margin_a_32_bit_integer) {
  const connection_settings got =
      settings_for_connection(make_run_settings(nullptr, "2147467264", "127"), true, false, nullptr);
  // One factor is made a std::size_t first, because the product would overflow an int.
  EXPECT_EQ(got.output_block_size, std::size_t{2147467264} * 127);
  EXPECT_EQ(got.wrap_margin, 2147483647);
}

// Terminators of units 6, 10 and 30 (opened by name), as "L", "C" or "CL" each.
std::string terminators_of(const terminator_setting& setting) {
  std::string result;
  for (int unit : {6, 10, 30}) {
    // The blank keeps a CR unit followed by an LF unit ("C L") apart from a single CRLF ("CL").
    if (!result.empty()) result += ' ';
    switch (terminator_for_unit(setting, unit)) {
      case record_terminator::lf: result += "L"; break;
      case record_terminator::cr: result += "C"; break;
      case record_terminator::crlf: result += "CL"; break;
    }
  }
  return result;
}

// A value is a default terminator, a unit list, or both joined by a semicolon. Units outside the
// list get the default, or LF when none is given. A list without a terminator name means CR, so
// "CRLF;30" gives CR to unit 30 and CRLF to the others. Ranges include both ends: in
// "CR;LF:7-29,31" unit 10 gets LF, while 6 and 30 stay with CR.
TEST(terminator_setting_test, forms_and_their_units) {
  struct row {
    const char* value;
    const char* terminators;  // units 6, 10, 30; nullptr: malformed
  };
  // Units 100 to 163 make 64 entries, the longest list accepted. None of them is a unit read back,
  // so the row expects LF throughout.
  const std::string sixty_four = [] {
    std::string list;
    for (int i = 100; i < 164; ++i) list += (list.empty() ? "" : ",") + std::to_string(i);
    return list;
  }();
  // The 65th entry makes the whole value malformed.
  const std::string sixty_five = sixty_four + ",30";
  // Dropping the four characters "100," makes room for ",30", so the list still has 64 entries. LF
  // for unit 30 then shows that the last entry takes effect.
  const std::string sixty_four_with_30 = "CRLF;LF:" + sixty_four.substr(4) + ",30";
  const row rows[] = {
      {"", "L L L"},
      {"LF", "L L L"},
      {"CR", "C C C"},
      {"CRLF", "CL CL CL"},
      {"CRLF;LF:30", "CL CL L"},
      {"CRLF;30", "CL CL C"},
      {"CR:10", "L C L"},
      {"10", "L C L"},
      {"LF;CRLF:6,30", "CL L CL"},
      {"CRLF:1-10", "CL CL L"},
      {"CRLF:10-10", "L CL L"},
      {"CR;LF:7-29,31", "C L C"},
      {"CRLF;CRLF:10", "CL CL CL"},
      {"LF:0-2147483647", "L L L"},
      {"CR:0-2147483647", "C C C"},
      {sixty_four.c_str(), "L L L"},
      {sixty_four_with_30.c_str(), "CL CL L"},
      // Malformed: every one of these gives warning 96 and LF for all.
      {"LF;", nullptr},
      {"CRLF;LF:", nullptr},
      {"crlf", nullptr},
      {"CRLF ", nullptr},
      {" CRLF", nullptr},
      {"CR LF", nullptr},
      {"LF;CR", nullptr},
      {"CR:LF;10", nullptr},
      {"CRLF;CRLF;10", nullptr},
      {"10,", nullptr},
      {",10", nullptr},
      {"10,,30", nullptr},
      {"10 ,30", nullptr},
      {"10-5", nullptr},
      {"10-", nullptr},
      {"-10", nullptr},
      {"10-20-30", nullptr},
      {"+10", nullptr},
      {"2147483648", nullptr},
      {"CRLF;LF:x", nullptr},
      {"LFCR", nullptr},
      {"CRLF:", nullptr},
      {sixty_five.c_str(), nullptr},
  };
  for (const row& r : rows) {
    const std::optional<terminator_setting> parsed = parse_terminator_setting(r.value);
    if (r.terminators == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << '"' << r.value << '"';
    } else {
      // ASSERT leaves the test here, so an empty optional is not dereferenced below.
      ASSERT_TRUE(parsed.has_value()) << '"' << r.value << '"';
      EXPECT_EQ(terminators_of(*parsed), r.terminators) << '"' << r.value << '"';
    }
  }
}

}  // namespace
}  // namespace defslice
