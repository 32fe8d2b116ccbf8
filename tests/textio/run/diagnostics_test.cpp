/*
 * Checks the parts of a report inside the test's own process, without starting a run. A number is
 * looked up in the message table, and the entry found is passed with its values to the function
 * that writes the line into a caller's buffer and returns the length. Whether a traceback block
 * follows is decided separately, from the switches and the severity alone. Lookups outside the
 * table, missing or surplus values and a buffer that is too small are covered as well.
 */
#include "textio/run/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/run/diagnostic_switches.h"

namespace defslice {
namespace {

// One row of the expected table. The text is compared as stored, with its %d and %s still in
// place.
struct expected_message {
  int number;
  severity level;
  const char* text;
};

// The system's messages, as the users' documentation lists them.
const expected_message messages[] = {
    {9, severity::severe, "permission to access file denied, unit %d, file %s"},
    {10, severity::severe, "cannot overwrite existing file, unit %d, file %s"},
    {24, severity::severe, "end-of-file during read, unit %d, file %s"},
    {28, severity::severe, "CLOSE error, unit %d, file %s"},
    {29, severity::severe, "file not found, unit %d, file %s"},
    {30, severity::severe, "open failure, unit %d, file %s"},
    {38, severity::severe, "error during write, unit %d, file %s"},
    {39, severity::severe, "error during read, unit %d, file %s"},
    {41, severity::severe, "insufficient virtual memory"},
    {42, severity::severe, "no such device, unit %d, file %s"},
    {43, severity::severe, "file name specification error, unit %d, file %s"},
    {47, severity::severe, "write to READONLY file, unit %d, file %s"},
    {59, severity::severe, "list-directed I/O syntax error, unit %d, file %s"},
    {62, severity::severe, "syntax error in format, unit %d, file %s"},
    {64, severity::severe, "input conversion error, unit %d, file %s"},
    {66, severity::severe, "output statement overflows record, unit %d, file %s"},
    {98, severity::severe, "cannot allocate memory for the file buffer - out of memory, unit %d, file %s"},
    {99, severity::severe, "TXU_FMT_RECL environment variable has erroneous syntax"},
    {106, severity::severe, "TXU_BLOCKSIZE environment variable has erroneous syntax"},
    {107, severity::severe, "TXU_BUFFERCOUNT environment variable has erroneous syntax"},
    {108, severity::severe, "cannot stat file, unit %d, file %s"},
    {119, severity::severe, "The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
    {121, severity::severe, "Cannot access current working directory for unit %d, file %s"},
    {151, severity::severe, "allocatable array is already allocated"},
    {179, severity::severe, "Cannot allocate array - overflow on array size calculation."},
    {65, severity::error, "floating invalid"},
    {69, severity::error, "process interrupted (SIGINT)"},
    {70, severity::severe, "integer overflow"},
    {71, severity::severe, "integer divide by zero"},
    {72, severity::error, "floating overflow"},
    {73, severity::error, "floating divide by zero"},
    {74, severity::error, "floating underflow"},
    {75, severity::error, "floating point exception"},
    {76, severity::error, "Abort trap signal"},
    {78, severity::error, "process killed (SIGTERM)"},
    {79, severity::error, "process quit (SIGQUIT)"},
    {138, severity::severe, "array index out of bounds (SIGTRAP)"},
    {140, severity::error, "floating inexact"},
    {168, severity::severe, "Program Exception - illegal instruction"},
    {174, severity::severe, "SIGSEGV, %s"},
};

TEST(message_table, holds_every_message_with_its_severity_and_text) {
  for (const expected_message& expected : messages) {
    const message_entry& entry = find_message(expected.number);
    // An unknown number also yields an entry, so the entry's own number is checked first to tell a
    // real hit from the substitute.
    EXPECT_EQ(entry.number, expected.number);
    EXPECT_EQ(entry.level, expected.level) << expected.number;
    EXPECT_STREQ(entry.text, expected.text) << expected.number;
  }
  // 96 is the one warning; it takes no values.
  const message_entry& warning = find_message(96);
  // Only the level, the absence of placeholders and the variable's name are checked here; the full
  // wording is compared in the line test below.
  EXPECT_EQ(warning.level, severity::warning);
  EXPECT_EQ(std::string(warning.text).find('%'), std::string::npos);
  EXPECT_NE(std::string(warning.text).find("TXR_FMT_TERMINATOR"), std::string::npos);
}

TEST(message_table, looks_up_the_low_16_bits_and_names_unknown_numbers) {
  // 29 + 0x10000 is 65565, whose low 16 bits are 29 again. The second case does the same for a
  // negative number: 174 - 131072 is -130898, and its low 16 bits are 174.
  EXPECT_EQ(find_message(29 + 0x10000).number, 29);
  EXPECT_EQ(find_message(174 - 0x20000).number, 174);
  // Besides plain gaps in the table, 0x10000 + 1 is reduced to 1 and -1 to 65535, and neither of
  // those has an entry. The result is still a usable severe entry, so callers need no test for
  // failure.
  for (int unknown : {0, 1, 25, 77, 180, 0x10000 + 1, -1}) {
    const message_entry& entry = find_message(unknown);
    EXPECT_STREQ(entry.text, "Message not found") << unknown;
    EXPECT_EQ(entry.level, severity::severe);
  }
}

// Returns exactly the characters reported as written. The string is built from the buffer and the
// returned length, so no terminating zero is needed. The capacity may be lowered to test the cut
// but must not exceed the 512 bytes of the buffer.
std::string compose(int number, std::initializer_list<message_value> values, std::size_t capacity = 512) {
  char buffer[512];
  return std::string(buffer, compose_diagnostic_line(buffer, capacity, find_message(number), values));
}

// Values are used from left to right: for message 29 the first goes to %d and the second to %s.
// Surplus values are dropped and missing ones leave nothing behind, so a short list still gives a
// complete line with its line feed. The unit numbers include both ends of the 32-bit range.
TEST(diagnostic_line, fills_the_placeholders_in_order) {
  const std::pair<std::string, std::string> rows[] = {
      {compose(29, {message_value::of(10LL), message_value::of("/home/u/m.txt")}),
       "recio: severe (29): file not found, unit 10, file /home/u/m.txt\n"},
      {compose(64, {message_value::of(-5LL), message_value::of("Internal List-Directed Read")}),
       "recio: severe (64): input conversion error, unit -5, file Internal List-Directed Read\n"},
      {compose(43, {message_value::of(30LL), message_value::of("\"Unknown\"")}),
       "recio: severe (43): file name specification error, unit 30, file \"Unknown\"\n"},
      {compose(174, {message_value::of("segmentation fault occurred")}),
       "recio: severe (174): SIGSEGV, segmentation fault occurred\n"},
      // A text without placeholders ignores its values.
      {compose(41, {message_value::of(10LL), message_value::of("m.txt")}),
       "recio: severe (41): insufficient virtual memory\n"},
      {compose(69, {}), "recio: error (69): process interrupted (SIGINT)\n"},
      {compose(96, {}),
       "recio: warning (96): TXR_FMT_TERMINATOR environment variable was ignored because of erroneous syntax\n"},
      // Missing values leave their placeholders empty.
      {compose(30, {message_value::of(2147483647LL)}), "recio: severe (30): open failure, unit 2147483647, file \n"},
      {compose(30, {message_value::of(-2147483647LL - 1), message_value::of("x")}),
       "recio: severe (30): open failure, unit -2147483648, file x\n"},
  };
  for (const auto& [line, expected] : rows) EXPECT_EQ(line, expected);
}

TEST(diagnostic_line, is_cut_at_the_capacity) {
  // The first 12 characters are kept: six for the prefix with its colon, one space and five for
  // the word. The cut line has no line feed, since that would have been its last character.
  EXPECT_EQ(compose(69, {}, 12), "recio: error");
  // With no room nothing is written and the length is 0, which gives an empty string.
  EXPECT_EQ(compose(69, {}, 0), "");
}

TEST(reporter_switches, decide_the_traceback_block) {
  // A set of switches and a level, with the answer expected for the pair.
  struct row {
    diagnostic_switches switches;
    severity level;
    bool due;
  };
  diagnostic_switches none;
  diagnostic_switches disabled;
  disabled.disable_stack_trace = true;
  diagnostic_switches debugger;
  debugger.debugger_mode = true;
  // Starts as a copy of the disabled set and then adds debugger mode, so both reasons against a
  // block are present and forcing has to win over them.
  diagnostic_switches forced = disabled;
  forced.force_stack_trace = true;
  forced.debugger_mode = true;
  // The rows follow the order of precedence. Forcing gives a block at every level tried, even
  // info. Otherwise disabling or debugger mode suppresses it, even for severe. With no switch set,
  // the level decides: error and severe get a block, info and warning do not.
  const row rows[] = {
      {none, severity::info, false},       {none, severity::warning, false},    {none, severity::error, true},
      {none, severity::severe, true},      {disabled, severity::severe, false}, {disabled, severity::error, false},
      {debugger, severity::severe, false}, {debugger, severity::error, false},  {forced, severity::info, true},
      {forced, severity::warning, true},   {forced, severity::severe, true},
  };
  for (const row& r : rows) {
    // The level and two switches are added to the failure text, because the rows have no names of
    // their own.
    EXPECT_EQ(traceback_due(r.switches, r.level), r.due)
        << static_cast<int>(r.level) << r.switches.disable_stack_trace << r.switches.debugger_mode;
  }
}

}  // namespace
}  // namespace defslice
