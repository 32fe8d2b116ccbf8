// Output statements to units seen from outside the process: the bytes on standard
// output and in files, the diagnostics of failed writes and the exit status.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/writer_run.h"

namespace defslice {
namespace {

using testing::first_line;
using testing::run_options;
using testing::run_result;
using testing::scratch_directory;
using testing::split_lines;

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// A command is a verb, a unit and its items, separated by bars, with t: before a text, i: before
// an integer and r: before a real. The last command has no items and still gives a line with one
// blank.
TEST(unit_output, the_driver_messages_on_standard_output) {
  scratch_directory dir;
  const run_result run = dir.run({
      "write|6|t:problem allocating time_array|i:41",
      "write|6|t:problem allocating deform_values|i:179",
      "write|6|t:could not find time in def_mod file:|r:21000",
      "write|6|t:successfully extracted deformation",
      "write|6",
  });
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, " problem allocating time_array" + blanks(10) + "41\n" + " problem allocating deform_values" +
                            blanks(9) + "179\n" + " could not find time in def_mod file:" + blanks(3) + "21000.00" +
                            blanks(4) + "\n" + " successfully extracted deformation\n" + " \n");
}

TEST(unit_output, slice_lines_in_the_slice_file) {
  scratch_directory dir;
  // Old content far longer than the two new lines, 92 bytes with their line feeds, so the exact
  // comparison at the end fails if replacing leaves any of it behind.
  dir.write("deformation.txt", std::string(3000, 'o'));
  const run_result run = dir.run({
      "open|30|deformation.txt|replace",
      "write|30|r:-179.5|r:10.25|r:0.0012345",
      "write|30|r:120.0|r:45.5|r:123.456",
      "close|30",
  });
  EXPECT_EQ(run.exit_code(), 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(dir.read("deformation.txt"), "  -179.5000" + blanks(7) + "10.25000" + blanks(6) + "1.2345000E-03\n" +
                                             "   120.0000" + blanks(7) + "45.50000" + blanks(7) + "123.4560" +
                                             blanks(4) + "\n");
}

TEST(unit_output, long_texts_continue_on_records_that_begin_with_a_blank) {
  scratch_directory dir;
  const std::string text(200, 'x');
  // The text of 200 takes three lines of 79, 79 and 42 characters, each after a blank. The six
  // reals take two: five fields of 15 make the 75 columns of lines[3], and the sixth stands alone.
  const run_result run = dir.run({"write|6|t:" + text, "write|6|r:1|r:2|r:3|r:4|r:5|r:6"});
  EXPECT_EQ(run.exit_code(), 0);
  const std::vector<std::string> lines = split_lines(run.output);
  // Fatal, because the checks below index the lines up to 4.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], " " + text.substr(0, 79));
  EXPECT_EQ(lines[1], " " + text.substr(79, 79));
  EXPECT_EQ(lines[2], " " + text.substr(158));
  EXPECT_EQ(lines[3].size(), 75u);
  EXPECT_EQ(lines[4], "   6.000000    ");
}

// The device refuses the first record for lack of space. The run must end there: the later write
// to unit 6 leaves no output.
TEST(unit_output, a_failed_write_reports_the_system_error_and_38) {
  scratch_directory dir;
  const run_result run = dir.run({"open|30|/dev/full|replace", "write|30|r:1|r:2|r:3", "write|6|t:not reached"});
  EXPECT_EQ(run.exit_code(), 38);
  const std::vector<std::string> lines = split_lines(run.error);
  // At least two, as only the system's message and the diagnostic line are fixed here; more lines
  // may follow.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "recio: No space left on device");
  EXPECT_EQ(lines[1], "recio: severe (38): error during write, unit 30, file /dev/full");
  EXPECT_EQ(run.output, "");
}

// A write that fails part way (here at a file size limit) leaves in the file every byte
// that the system accepted before it, in order; with output holding too.
TEST(unit_output, bytes_written_before_a_failed_write_stay_in_the_file) {
  // A run without a size limit supplies the bytes that the limited runs are compared with: 100
  // lines of 45 columns and a line feed, 4600 bytes. The checks are fatal because a bad reference
  // would make the comparisons below meaningless.
  scratch_directory reference_dir;
  ASSERT_EQ(reference_dir.run({"open|30|deformation.txt|replace", "slice|30|100"}).exit_code(), 0);
  const std::string reference = reference_dir.read("deformation.txt");
  ASSERT_EQ(reference.size(), 100u * 46);

  struct row {
    const char* what;
    std::vector<std::string> settings;
    rlim_t limit;
  };
  // A block of 512 holds 11 whole lines, 506 bytes, as a twelfth would make 552. The limit of 460
  // therefore falls inside the first block, and 506 + 20 falls 20 bytes into the second. Without
  // holding, 460 is the exact end of the tenth line.
  const row rows[] = {
      {"unheld: ten whole lines, the eleventh refused", {}, 46 * 10},
      {"held: the first block is cut at the limit",
       {"TXU_BUFFERED=1", "TXU_BUFFERING_THRESHOLD=1", "TXU_BLOCKSIZE=512"},
       46 * 10},
      {"held: the second block is cut at the limit",
       {"TXU_BUFFERED=1", "TXU_BUFFERING_THRESHOLD=1", "TXU_BLOCKSIZE=512"},
       46 * 11 + 20},
  };
  for (const row& r : rows) {
    scratch_directory dir;
    // The limit applies to this run alone, and the slice of 4600 bytes exceeds it in each row.
    const run_result run = dir.run({"open|30|deformation.txt|replace", "slice|30|100", "close|30"}, r.settings,
                                   run_options{false, r.limit});
    EXPECT_EQ(run.exit_code(), 38) << r.what;
    const std::vector<std::string> lines = split_lines(run.error);
    ASSERT_GE(lines.size(), 2u) << r.what;
    EXPECT_EQ(lines[0], "recio: File too large") << r.what;
    EXPECT_EQ(lines[1], "recio: severe (38): error during write, unit 30, file " + dir.file("deformation.txt"))
        << r.what;
    // The file must hold the reference up to the very byte of the limit, even in the middle of a
    // line, so the accepted part of a block is neither lost nor written twice.
    EXPECT_EQ(dir.read("deformation.txt"), reference.substr(0, r.limit)) << r.what;
  }
}

// Opening an existing file that may only be read succeeds; the error comes with the first write,
// and the content stays as it was.
TEST(unit_output, writing_to_a_read_only_connection_reports_47) {
  scratch_directory dir;
  dir.write("model.txt", "header\n");
  // The mode binds an ordinary user only, since root may write whatever the permission bits say,
  // hence the options passed to the run below.
  ASSERT_EQ(::chmod(dir.file("model.txt").c_str(), 0444), 0);
  const run_result run = dir.run({"open|10|model.txt|old", "write|10|t:x"}, {}, run_options{true, 0});
  EXPECT_EQ(run.exit_code(), 47);
  EXPECT_EQ(first_line(run.error),
            "recio: severe (47): write to READONLY file, unit 10, file " + dir.file("model.txt"));
  EXPECT_EQ(dir.read("model.txt"), "header\n");
}

TEST(unit_output, an_internal_record_that_overflows_reports_66) {
  scratch_directory dir;
  // The text has 8 characters and gets a leading blank, so a record of 9 is the shortest that
  // takes it and 8 overflows. The diagnostic then names unit -5 and a fixed text where a file name
  // would stand.
  const run_result fits = dir.run({"internal|9|t:(10F6.2)"});
  EXPECT_EQ(fits.exit_code(), 0);
  EXPECT_EQ(fits.error, "");
  const run_result overflows = dir.run({"internal|8|t:(10F6.2)"});
  EXPECT_EQ(overflows.exit_code(), 66);
  EXPECT_EQ(first_line(overflows.error),
            "recio: severe (66): output statement overflows record, unit -5, file Internal List-Directed Write");
}

// The last command puts a 15-column real into a record of one character, which ends the run with
// 66. Unit 30 is never closed by a command, so what it still holds must be written while the run
// is ending.
TEST(unit_output, held_output_reaches_the_file_when_a_severe_diagnostic_ends_the_run) {
  scratch_directory unheld_dir;
  const run_result unheld = unheld_dir.run({"open|30|deformation.txt|replace", "slice|30|1000"});
  ASSERT_EQ(unheld.exit_code(), 0);
  const std::string expected = unheld_dir.read("deformation.txt");
  // Makes sure the unheld run gave all 46000 bytes before it serves as the reference.
  ASSERT_EQ(expected.size(), 1000u * 46);

  scratch_directory dir;
  const run_result held = dir.run({"open|30|deformation.txt|replace", "slice|30|1000", "internal|1|r:1"},
                                  {"TXU_BUFFERED=yes", "TXU_BUFFERING_THRESHOLD=1"});
  EXPECT_EQ(held.exit_code(), 66);
  EXPECT_EQ(dir.read("deformation.txt"), expected);
}

}  // namespace
}  // namespace defslice
