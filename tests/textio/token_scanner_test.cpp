/*
 * Tables of short texts with expected results pin down where the textio scanners end a token and
 * how they classify it. The scanners take a half-open byte range as two pointers, so texts need no
 * terminator and an empty one can be passed. The number scan reports a fault code, a length and
 * flags, while the logical and pair scans return a bare length. The last test also runs two number
 * scans over the same random bytes and demands equal answers wherever the one-pass form returns
 * nonzero.
 */
#include "textio/token_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace defslice {
namespace {

struct number_case {
  std::string text;
  int fault;
  std::size_t length;
  bool point_seen;
  // Set in these tables when no point or exponent letter was passed, not when the text is a valid
  // integer: 1+5+3 has it, and so do the special tokens.
  bool plain_integer;
  bool special;
  bool ended_at_star;
};

// The length counts the sign but not the delimiter, so -1.5e-3 gives 7. A star ends the text too
// but raises its own flag: 3*5 gives length 1 with ended_at_star set.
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

// In a special token the star does not delimit, so INF*2 gives 5. A parenthesis ends INF(3) at 3,
// but after NaN it opens a group whose commas are passed over: NaN(a,b)x y runs on to the blank,
// length 9.
TEST(number_text_scan, special_tokens_run_to_their_own_delimiters) {
  const number_case cases[] = {
      {"INF", 0, 3, false, true, true, false},
      {"-inf 2", 0, 4, false, true, true, false},
      {"+Infinity,", 0, 9, false, true, true, false},
      {"INFX", 0, 4, false, true, true, false},
      {"INF*2", 0, 5, false, true, true, false},
      {"INF(3)", 0, 3, false, true, true, false},
      {"NaN(a,b)x y", 0, 9, false, true, true, false},
      {"NAN(1.5) ", 0, 8, false, true, true, false},
      {"NaN(abc", 0, 7, false, true, true, false},
      {"nan)", 0, 3, false, true, true, false},
      {"nan/", 0, 3, false, true, true, false},
      {"N\r", 0, 2, false, true, true, false},
  };
  for (const number_case& c : cases) {
    SCOPED_TRACE(c.text);
    number_scan scan = scan_number_text(c.text.data(), c.text.data() + c.text.size());
    EXPECT_EQ(scan.fault, c.fault);
    EXPECT_EQ(scan.length, c.length);
    // The point and star flags are not compared here, so their values in these rows demand
    // nothing.
    EXPECT_EQ(scan.plain_integer, c.plain_integer);
    EXPECT_EQ(scan.special, c.special);
  }
}

// The digit rule counts afresh from each sign: 1e passes in the first table because of its 1,
// while 1e+ fails because no digit follows the plus.
TEST(number_text_scan, rule_breaks_are_59) {
  const std::string faults[] = {
      "+-1", "--1", "1e+-5", "+.-1",             // a second sign with no digit since the first
      "1.5.5", "..5",                            // a second point
      "e5", "+e5", ".e5", "1e5e5", "1d2q3",      // exponent letter before a digit, or twice
      "1N", "1i", "+-INF", "1.5nan", "12I",      // I or N after the first place
      "+", "-", ".", "1e+", "1e-", "1.5-", "",   // no digit since the start or the last sign
      "*5", "+*5",                               // nothing before the "*"
      "1;", "21000;", ";",                       // a semicolon
      "1.5abc", "abc", "T", "F", "x1", "1_000",  // letters and other characters
      "12\r", "12\n", "1\x01", "1\x7F", "\x80", "1\xFF", "1\"", "1'", "1(",
  };
  for (const std::string& text : faults) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan_number_text(text.data(), text.data() + text.size()).fault, 59);
  }
}

// Spelling is not judged, so T. gives 2. A carriage return is not a delimiter either: T\r gives 2,
// F\n gives 1.
TEST(logical_text_scan, runs_to_blank_comma_parenthesis_slash_or_line_feed) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"T", 1}, {"TRUE, 2", 4}, {"T.", 2}, {"F\n", 1}, {"F)", 1}, {"t/", 1}, {"false\tx", 5}, {"T\r", 2},
  };
  for (const auto& [text, length] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan_logical_text(text.data(), text.data() + text.size()), length);
  }
}

// Zero means no value was found. A word may be cut short, as infin with 5, but a wrong letter
// after it refuses the whole, as INFX does.
TEST(pair_second_value, accepts_numbers_and_the_words_of_infinity_and_nan) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"2.5)", 3},     {"-2.5 )", 4},  {"+7", 2},       {"5.", 2},        {".5", 2},       {"1e5", 3},
      {"1.5D12)", 6},  {"INF)", 3},    {"-Infinity", 9}, {"infin", 5},    {"NAN(q_1))", 8}, {"na", 2},
      {"nan()", 5},    {"I", 1},
      // not a value
      {"", 0},         {"+", 0},       {".", 0},        {"1e", 0},        {"1e+5", 0},     {"x", 0},
      {"INFX", 0},     {"NAND", 0},    {"nan(", 0},     {"INF(2)", 3},    {"e5", 0},       {",", 0},
  };
  for (const auto& [text, length] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan_pair_second_value(text.data(), text.data() + text.size()), length);
  }
}

TEST(byte_classes, blanks_of_a_file_include_the_carriage_return_and_of_an_internal_record_not) {
  // Counting in int lets the loop pass 255 and end; where char is signed, the upper half reaches
  // is_blank as negative values.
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
TEST(common_number_scan, agrees_with_the_full_scan) {
  const char alphabet[] = "0123456789012345678901234567890123456789+-.eEdDqQ ,)/*\tx;N\r";
  // The fixed start makes a failure repeatable. It must not be zero, because shifts and exclusive
  // ors would then yield zero for ever.
  std::uint64_t state = 88172645463325252u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::size_t taken = 0;
  for (int i = 0; i < 2000000; ++i) {
    char text[24];
    const std::size_t length = next() % sizeof text;
    // The minus 1 keeps the closing null byte of the array out of the texts.
    for (std::size_t j = 0; j < length; ++j) text[j] = alphabet[next() % (sizeof alphabet - 1)];
    bool plain = false;
    const std::size_t common = scan_common_number(text, text + length, plain);
    const number_scan full = scan_number_text(text, text + length);
    // Zero means the one-pass form declines the text, so the full scan may then answer anything.
    if (common == 0) continue;
    ++taken;
    ASSERT_EQ(full.fault, 0) << std::string(text, length);
    ASSERT_EQ(full.length, common) << std::string(text, length);
    ASSERT_FALSE(full.ended_at_star) << std::string(text, length);
    ASSERT_FALSE(full.special) << std::string(text, length);
    ASSERT_EQ(full.plain_integer, plain) << std::string(text, length);
  }
  // Declining every text would satisfy the loop, so a minimum of compared texts is required.
  EXPECT_GT(taken, 10000u);
  const std::string ordinary[] = {"12", "-12.3456", "+0.0012", "1.2345E-03", "5.", ".5", "1e", "7d+2", "12345678901234567890.5"};
  for (const std::string& text : ordinary) {
    bool plain = false;
    EXPECT_EQ(scan_common_number(text.data(), text.data() + text.size(), plain), text.size()) << text;
  }
}

}  // namespace
}  // namespace defslice
