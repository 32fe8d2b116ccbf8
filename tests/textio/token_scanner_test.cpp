#include "textio/token_scanner.h"

#include <gtest/gtest.h>

#include <string>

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
    EXPECT_EQ(scan.plain_integer, c.plain_integer);
    EXPECT_EQ(scan.special, c.special);
  }
}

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
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool common = c == ' ' || c == '\t' || c == '\n';
    EXPECT_EQ(is_blank(byte, byte_class::file_blank), common || c == '\r') << c;
    EXPECT_EQ(is_blank(byte, byte_class::internal_blank), common) << c;
  }
}

}  // namespace
}  // namespace defslice
