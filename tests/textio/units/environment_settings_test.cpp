// Connection settings from the environment, seen from outside the process: record
// terminators, record length, wrap margin, output holding, the redirection of unit 6
// and the failures of malformed values.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/writer_run.h"

namespace defslice {
namespace {

using testing::first_line;
using testing::run_result;
using testing::scratch_directory;
using testing::split_lines;

// The record for the values 1, 2 and 3: three fields of 15 characters, 45 in all, or 46 bytes with
// a line feed. The size checks on larger slice files rest on that 46.
const std::string slice_line_1 = "   1.000000       2.000000       3.000000    ";

// Opens the model file (unit 10) and the slice file (unit 30), writes one record to
// each and one to standard output.
const std::vector<std::string> one_record_each = {
    "open|10|model.txt|old",
    "open|30|deformation.txt|replace",
    "write|10|t:model",
    "write|30|r:1|r:2|r:3",
    "write|6|t:done",
    "close|30",
    "close|10",
};

struct terminator_row {
  // Null leaves the variable unset, which is a different case from setting it to the empty string.
  const char* value;
  const char* model_end;  // terminator of unit 10
  const char* slice_end;  // terminator of unit 30
  bool warned;
};

// A part without a unit sets the default and a part with a unit or range overrides it: CRLF;LF:30
// gives unit 10 CRLF and unit 30 a line feed, while 10-29 reaches unit 10 but not unit 30. One bad
// part discards the whole setting, so CRLF;LF:30-10, with its range reversed, leaves both units at
// the line feed.
TEST(environment_settings, record_terminators_of_connections_by_name) {
  const terminator_row rows[] = {
      {nullptr, "\n", "\n", false},
      {"", "\n", "\n", false},
      {"CRLF", "\r\n", "\r\n", false},
      {"CR", "\r", "\r", false},
      {"CRLF;LF:30", "\r\n", "\n", false},
      {"30", "\n", "\r", false},
      {"LF;CRLF:10-29", "\r\n", "\n", false},
      {"LF;", "\n", "\n", true},
      {"crlf", "\n", "\n", true},
      {"CRLF;LF:30-10", "\n", "\n", true},
  };
  for (const terminator_row& r : rows) {
    const std::string what = r.value != nullptr ? r.value : "(unset)";
    scratch_directory dir;
    // Unit 10 is opened as old, so its file has to be there before the run.
    dir.write("model.txt", "");
    std::vector<std::string> settings;
    if (r.value != nullptr) settings.push_back(std::string("TXR_FMT_TERMINATOR=") + r.value);
    const run_result run = dir.run(one_record_each, settings);
    EXPECT_EQ(run.exit_code(), 0) << what;
    EXPECT_EQ(dir.read("model.txt"), std::string(" model") + r.model_end) << what;
    EXPECT_EQ(dir.read("deformation.txt"), slice_line_1 + r.slice_end) << what;
    // Standard output keeps the line feed whatever the setting.
    EXPECT_EQ(run.output, " done\n") << what;
    if (r.warned) {
      // Once, at the first open, and the run goes on.
      EXPECT_EQ(run.error,
                "recio: warning (96): TXR_FMT_TERMINATOR environment variable was ignored because of "
                "erroneous syntax\n")
          << what;
    } else {
      EXPECT_EQ(run.error, "") << what;
    }
  }
}

// Unit 30 is opened after the change to CR and still writes CRLF, so the value read at the first
// open holds for later connections too. Neither unit is closed by a command, so the end of the run
// has to bring both records to their files.
TEST(environment_settings, the_terminator_setting_is_taken_at_the_first_open_and_kept) {
  scratch_directory dir;
  dir.write("model.txt", "");
  // Set after the start of the run but before the first open: it counts.
  const run_result first =
      dir.run({"setenv|TXR_FMT_TERMINATOR|CRLF", "open|10|model.txt|old", "setenv|TXR_FMT_TERMINATOR|CR",
               "open|30|deformation.txt|replace", "write|30|t:x", "write|10|t:y"});
  EXPECT_EQ(first.exit_code(), 0);
  EXPECT_EQ(dir.read("deformation.txt"), " x\r\n");
  EXPECT_EQ(dir.read("model.txt"), " y\r\n");
}

// Numbers take 15 characters each. Two fill 30 of the 40, and a third would reach 45, so it starts
// a new record. On unit 6 the text takes 37 with its leading blank, and the number after it would
// reach 52.
TEST(environment_settings, record_length_40_gives_two_records_per_slice_statement) {
  scratch_directory dir;
  const run_result run = dir.run({"open|30|deformation.txt|replace", "write|30|r:-179.5|r:10.25|r:0.0012345",
                                  "write|6|t:could not find time in def_mod file:|r:21000"},
                                 {"TXU_FMT_RECL=40"});
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(dir.read("deformation.txt"), "  -179.5000       10.25000    \n  1.2345000E-03\n");
  EXPECT_EQ(run.output, " could not find time in def_mod file:\n   21000.00    \n");
}

// Both statements exceed the 80 characters at which unit 6 otherwise breaks a record: the text
// makes 301 with its leading blank, and seven numbers make 7 * 15 = 105.
TEST(environment_settings, without_a_wrap_margin_no_record_is_broken) {
  scratch_directory dir;
  const std::string text(300, 'w');
  const run_result run =
      dir.run({"write|6|t:" + text, "write|6|r:1|r:2|r:3|r:4|r:5|r:6|r:7"}, {"TXU_FMT_NO_WRAP_MARGIN=true"});
  EXPECT_EQ(run.exit_code(), 0);
  const std::vector<std::string> lines = split_lines(run.output);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], " " + text);
  EXPECT_EQ(lines[1].size(), 7u * 15);
}

TEST(environment_settings, held_output_is_byte_identical_to_unheld_output) {
  const std::vector<std::string> commands = {"open|30|deformation.txt|replace", "slice|30|5000",
                                             "write|6|t:successfully extracted deformation", "close|30"};
  scratch_directory plain_dir;
  const run_result plain = plain_dir.run(commands);
  ASSERT_EQ(plain.exit_code(), 0);
  const std::string expected = plain_dir.read("deformation.txt");
  // Checked before the comparisons, so that a short or empty reference file cannot make them pass.
  ASSERT_EQ(expected.size(), 5000u * 46);

  // Neither 512 nor 1000 is a multiple of the 46-byte record, so block edges of these sizes fall
  // inside records. The last row names the default terminator and must therefore change no byte.
  const std::vector<std::string> held_settings[] = {
      {"TXU_BUFFERED=1", "TXU_BUFFERING_THRESHOLD=1"},
      {"TXU_BUFFERED=Y", "TXU_BUFFERING_THRESHOLD=1", "TXU_BLOCKSIZE=512"},
      {"TXU_BUFFERED=t", "TXU_BLOCKSIZE=1000", "TXU_BUFFERCOUNT=3", "TXU_BUFFERING_THRESHOLD=4"},
      {"TXU_BUFFERED=1", "TXU_BUFFER_STDOUT=1", "TXU_BUFFERING_THRESHOLD=1", "TXR_FMT_TERMINATOR=LF"},
  };
  for (const std::vector<std::string>& settings : held_settings) {
    scratch_directory dir;
    const run_result held = dir.run(commands, settings);
    EXPECT_EQ(held.exit_code(), 0) << settings[0];
    EXPECT_EQ(held.error, "");
    EXPECT_EQ(held.output, plain.output);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two files of 230000 bytes.
    EXPECT_TRUE(dir.read("deformation.txt") == expected) << settings.size();
  }
}

TEST(environment_settings, held_standard_output_is_written_at_the_end) {
  scratch_directory dir;
  const run_result run =
      dir.run({"write|6|t:one", "write|6|t:two", "stop"}, {"TXU_BUFFER_STDOUT=1", "TXU_BUFFERING_THRESHOLD=1"});
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, " one\n two\n");
  // A kill that no end of the run sees shows what was still held.
  const run_result killed =
      dir.run({"write|6|t:one", "signal|9"}, {"TXU_BUFFER_STDOUT=1", "TXU_BUFFERING_THRESHOLD=1"});
  // Signal 9 cannot be caught, so no closing step can write out the held line, and the output
  // stays empty.
  EXPECT_EQ(killed.killed_by(), 9);
  EXPECT_EQ(killed.output, "");
  // The same kill with TXU_BUFFERED in place of TXU_BUFFER_STDOUT: the line has already left the
  // process when the signal comes.
  const run_result unheld = dir.run({"write|6|t:one", "signal|9"}, {"TXU_BUFFERED=1", "TXU_BUFFERING_THRESHOLD=1"});
  EXPECT_EQ(unheld.killed_by(), 9);
  EXPECT_EQ(unheld.output, " one\n") << "TXU_BUFFERED does not concern standard output";
}

TEST(environment_settings, unit_6_redirected_to_a_named_file) {
  scratch_directory dir;
  // The old content is far longer than the 17 bytes the run writes, so any part of it that was not
  // cut off would show in the final comparison.
  dir.write("log.txt", std::string(500, 'o') + "\n");
  const run_result run = dir.run({"write|6|t:first", "write|6|t:second"}, {"TXU6=log.txt", "TXR_FMT_TERMINATOR=CRLF"});
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.error, "");
  // The terminator setting applies to unit 6 connected by name.
  EXPECT_EQ(dir.read("log.txt"), " first\r\n second\r\n");
}

// Blanks around the name are dropped and the one inside it is kept.
TEST(environment_settings, unit_6_redirection_creates_its_file_with_0666_less_the_mask) {
  scratch_directory dir;
  const run_result run = dir.run({"write|6|t:hello"}, {"TXU6= new log.txt "});
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(dir.read("new log.txt"), " hello\n");
  struct stat status;
  ASSERT_EQ(::stat(dir.file("new log.txt").c_str(), &status), 0);
  // The mask can be read only by setting it, so it is put back at once. It applies to the whole
  // process, and reading it after the run keeps the zero from affecting the file under test. With
  // a mask of 022 the expected mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// Unlike the terminator setting, these two ignore a change made inside the run, even one that
// comes before the first write.
TEST(environment_settings, run_wide_settings_are_taken_at_the_start) {
  scratch_directory dir;
  const std::string text(100, 'r');
  const run_result run =
      dir.run({"setenv|TXU6|other.txt", "setenv|TXU_FMT_RECL|200", "write|6|t:" + text}, {"TXU6=log.txt"});
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.output, "");
  EXPECT_FALSE(dir.exists("other.txt"));
  // Records still break at 80 characters: a blank and 79 of the text, then a blank and the other
  // 21. A record length of 200 would have kept all 101 together.
  EXPECT_EQ(dir.read("log.txt"), " " + text.substr(0, 79) + "\n " + text.substr(79) + "\n");
}

// In each row the exit status equals the number in the diagnostic, and standard output stays
// empty, so a unit 6 that fails at its first use must not let its text through.
TEST(environment_settings, malformed_values_fail_the_connection_they_concern) {
  struct row {
    const char* what;
    std::vector<std::string> settings;
    std::vector<std::string> commands;
    int status;
    std::string diagnostic;
  };
  const std::vector<std::string> slice_file = {"open|30|deformation.txt|replace", "write|30|r:1|r:2|r:3"};
  // An empty value is an error for these variables, not the same as an unset one. The value 4O
  // ends in a letter, and 2147467265 still fits a signed 32-bit integer, so it is refused by a
  // range check and not by overflow. The threshold rows all switch holding on, because a bad
  // threshold matters only then.
  const row rows[] = {
      {"negative record length, unit 6 at its first use",
       {"TXU_FMT_RECL=-1"},
       {"write|6|t:x"},
       99,
       "recio: severe (99): TXU_FMT_RECL environment variable has erroneous syntax"},
      {"malformed record length at an open",
       {"TXU_FMT_RECL=4O"},
       slice_file,
       99,
       "recio: severe (99): TXU_FMT_RECL environment variable has erroneous syntax"},
      {"empty record length, unit 6 at its first use",
       {"TXU_FMT_RECL="},
       {"write|6|t:x"},
       99,
       "recio: severe (99): TXU_FMT_RECL environment variable has erroneous syntax"},
      {"empty record length at an open",
       {"TXU_FMT_RECL="},
       slice_file,
       99,
       "recio: severe (99): TXU_FMT_RECL environment variable has erroneous syntax"},
      {"empty block size",
       {"TXU_BLOCKSIZE="},
       slice_file,
       106,
       "recio: severe (106): TXU_BLOCKSIZE environment variable has erroneous syntax"},
      {"empty buffer count",
       {"TXU_BUFFERCOUNT="},
       slice_file,
       107,
       "recio: severe (107): TXU_BUFFERCOUNT environment variable has erroneous syntax"},
      {"block size too large",
       {"TXU_BLOCKSIZE=2147467265"},
       slice_file,
       106,
       "recio: severe (106): TXU_BLOCKSIZE environment variable has erroneous syntax"},
      {"negative block size, unit 6",
       {"TXU_BLOCKSIZE=-512"},
       {"write|6|t:x"},
       106,
       "recio: severe (106): TXU_BLOCKSIZE environment variable has erroneous syntax"},
      {"buffer count out of range",
       {"TXU_BUFFERCOUNT=128"},
       slice_file,
       107,
       "recio: severe (107): TXU_BUFFERCOUNT environment variable has erroneous syntax"},
      {"holding with threshold 0",
       {"TXU_BUFFERED=1", "TXU_BUFFERING_THRESHOLD=0"},
       slice_file,
       119,
       "recio: severe (119): The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
      {"holding without a threshold",
       {"TXU_BUFFERED=1"},
       slice_file,
       119,
       "recio: severe (119): The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
      {"holding with an empty threshold",
       {"TXU_BUFFERED=1", "TXU_BUFFERING_THRESHOLD="},
       slice_file,
       119,
       "recio: severe (119): The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
      {"holding of standard output without a threshold",
       {"TXU_BUFFER_STDOUT=1"},
       {"write|6|t:x"},
       119,
       "recio: severe (119): The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
      {"holding of standard output with a malformed threshold",
       {"TXU_BUFFER_STDOUT=yes", "TXU_BUFFERING_THRESHOLD=many"},
       {"write|6|t:x"},
       119,
       "recio: severe (119): The TXU_BUFFERING_THRESHOLD environment variable has erroneous syntax"},
      {"empty unit-6 redirection",
       {"TXU6="},
       {"write|6|t:x"},
       43,
       "recio: severe (43): file name specification error, unit 6, file \"Unknown\""},
      {"blank unit-6 redirection",
       {"TXU6=   "},
       {"write|6|t:x"},
       43,
       "recio: severe (43): file name specification error, unit 6, file \"Unknown\""},
  };
  for (const row& r : rows) {
    scratch_directory dir;
    const run_result run = dir.run(r.commands, r.settings);
    EXPECT_EQ(run.exit_code(), r.status) << r.what;
    // Just the first line is compared, which leaves open what may follow it.
    EXPECT_EQ(first_line(run.error), r.diagnostic) << r.what;
    EXPECT_EQ(run.output, "") << r.what;
  }
}

// Zero is accepted for the sizes and counts and gives the default layout. A threshold of 0 passes
// here because holding is off; with TXU_BUFFERED=1 the same value ends the run with status 119.
TEST(environment_settings, values_that_change_nothing_are_accepted) {
  scratch_directory dir;
  const run_result run = dir.run({"open|30|deformation.txt|replace", "write|30|r:1|r:2|r:3", "write|6|t:ok"},
                                 {"TXU_FMT_RECL=0", "TXU_BLOCKSIZE=0", "TXU_BUFFERCOUNT=0", "TXU_BUFFERING_THRESHOLD=0",
                                  "TXU_BUFFERED=no", "TXU_FMT_NO_WRAP_MARGIN=0"});
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, " ok\n");
  EXPECT_EQ(dir.read("deformation.txt"), slice_line_1 + "\n");
}

}  // namespace
}  // namespace defslice

namespace defslice {
namespace {

// Needs the caught-signal report of the run frame (SIGTERM: report 78, units closed,
// exit status 1); enabled once that is part of the build.
TEST(environment_settings, held_output_reaches_the_file_when_sigterm_ends_the_run) {
  // The signal comes while unit 30 is still open, so its records depend on the signal's handling
  // to be written out and closed.
  const std::vector<std::string> commands = {"open|30|deformation.txt|replace", "slice|30|1000", "signal|15"};
  scratch_directory reference_dir;
  reference_dir.run({"open|30|deformation.txt|replace", "slice|30|1000"});
  const std::string expected = reference_dir.read("deformation.txt");
  // The reference run's own result is not examined, so this size check is what shows that it wrote
  // all its records.
  ASSERT_EQ(expected.size(), 1000u * 46);
  // One run without holding and one with it. The 46000 bytes are eleven blocks of 4096 and 944
  // over, so blocks of that size leave a partly filled one at the end.
  for (const std::vector<std::string>& settings :
       {std::vector<std::string>{},
        std::vector<std::string>{"TXU_BUFFERED=1", "TXU_BUFFERING_THRESHOLD=1", "TXU_BLOCKSIZE=4096"}}) {
    scratch_directory dir;
    const run_result run = dir.run(commands, settings);
    // An exit status, not a death by signal as with signal 9: SIGTERM is caught and turned into an
    // ordinary exit.
    EXPECT_EQ(run.exit_code(), 1) << settings.size();
    EXPECT_EQ(first_line(run.error), "recio: error (78): process killed (SIGTERM)") << settings.size();
    EXPECT_TRUE(dir.read("deformation.txt") == expected) << settings.size();
  }
}

}  // namespace
}  // namespace defslice
