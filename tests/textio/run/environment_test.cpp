/*
 * Checks how a text value is judged true or false, and that a named variable is looked up again at
 * each call.
 */
#include "textio/run/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace defslice {
namespace {

// The twenty nines do not fit in 64 bits and must still count as true. Signs, blanks and trailing
// characters spoil a run of digits.
TEST(truth_test, first_letter_or_a_nonzero_run_of_digits) {
  const std::pair<const char*, bool> rows[] = {
      {"t", true},      {"T", true},   {"y", true},   {"Y", true},    {"true", true}, {"Yes", true},
      {"tx", true},     {"1", true},   {"01", true},  {"10", true},   {"007", true},  {"99999999999999999999", true},
      {nullptr, false}, {"", false},   {"0", false},  {"000", false}, {"f", false},   {"false", false},
      {"n", false},     {"no", false}, {"-1", false}, {"+1", false},  {" 1", false},  {"1 ", false},
      {"1.0", false},   {"1x", false}, {"x", false},  {" t", false},  {"on", false},
  };
  for (const auto& [value, expected] : rows) {
    // A null pointer must not be streamed as text, so the unset case prints a word in its place.
    EXPECT_EQ(is_true_value(value), expected) << (value != nullptr ? value : "(unset)");
  }
}

// The answer changes between calls in one process, so a remembered first result would fail.
TEST(truth_test, reads_the_variable_at_each_call) {
  ::unsetenv("FOUNDATION_TRUTH_TEST");
  EXPECT_FALSE(environment_is_true("FOUNDATION_TRUTH_TEST"));
  ::setenv("FOUNDATION_TRUTH_TEST", "yes", 1);
  EXPECT_TRUE(environment_is_true("FOUNDATION_TRUTH_TEST"));
  ::setenv("FOUNDATION_TRUTH_TEST", "0", 1);
  EXPECT_FALSE(environment_is_true("FOUNDATION_TRUTH_TEST"));
  ::unsetenv("FOUNDATION_TRUTH_TEST");
}

}  // namespace
}  // namespace defslice
