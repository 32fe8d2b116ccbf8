// The reporter seen from outside: each environment switch of the report, the log
// file and the move of standard error, the traceback block's first row and limits,
// and the message catalog.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "support/foundation_run.h"

namespace defslice::testing {
namespace {

// A run that opens a missing model file, with the given environment.
child_result missing_file_run(const temporary_directory& directory, std::map<std::string, std::string> environment) {
  // The driver gets the bare name missing.txt and runs inside the temporary directory, so the open
  // fails there and nowhere else. The caller's map replaces the whole environment map of the
  // options.
  child_options options = in_directory(directory.path(), {"open", "old", "missing.txt"});
  options.environment = std::move(environment);
  return run_child(driver_path, options);
}

// The report names the file by its full path although the driver was given a relative name, so the
// expected line has to be built from the directory of the same run. It carries no line feed;
// callers that compare whole texts add it.
std::string missing_line(const temporary_directory& directory) {
  return "recio: severe (29): file not found, unit 10, file " + (directory / "missing.txt");
}

// The system's own text for the failed open comes before the diagnostic and is a separate line,
// which the log file and display tests below rely on.
const std::string system_line = "recio: No such file or directory";

// The second value of a row tells whether the block is expected, so it is the opposite of the
// variable's truth. 007 is a run of digits that is not all zeros and disables the block; 000 and
// 1x are not true and leave it in place.
TEST(stack_trace_switches, the_block_is_left_out_only_for_a_true_value) {
  const std::pair<const char*, bool> rows[] = {
      {"1", false}, {"true", false}, {"yes", false}, {"Y", false},  {"007", false},
      {"0", true},  {"no", true},    {"", true},     {"000", true}, {"1x", true},
  };
  // Each row runs in its own directory, and the expected path is taken from that directory.
  for (const auto& [value, block] : rows) {
    SCOPED_TRACE(value);
    temporary_directory directory;
    const child_result result = missing_file_run(directory, {{"TXR_DISABLE_STACK_TRACE", value}});
    EXPECT_EQ(result.exit_code(), 29);
    if (block) {
      expect_report_with_block(result.error, {system_line, missing_line(directory)});
    } else {
      // Comparing the whole text, not just its start, shows that nothing follows the diagnostic
      // when the block is left out.
      EXPECT_EQ(result.error, system_line + "\n" + missing_line(directory) + "\n");
    }
  }
}

TEST(stack_trace_switches, forcing_wins_over_disabling_and_adds_a_block_to_warnings) {
  temporary_directory directory;
  // Both switches are true here, so a block in the output can only mean that forcing is looked at
  // first.
  const child_result severe =
      missing_file_run(directory, {{"TXR_DISABLE_STACK_TRACE", "1"}, {"TXR_FORCE_STACK_TRACE", "1"}});
  expect_report_with_block(severe.error, {system_line, missing_line(directory)});

  const std::string warning =
      "recio: warning (96): TXR_FMT_TERMINATOR environment variable was ignored because of erroneous syntax";
  // A warning returns to its caller: the driver goes on to print its own line and ends with status
  // 0. That must hold with and without the block.
  child_options options = in_directory(directory.path(), {"report", "96"});
  const child_result plain = run_child(driver_path, options);
  EXPECT_EQ(plain.exit_code(), 0);
  EXPECT_EQ(plain.output, "returned\n");
  EXPECT_EQ(plain.error, warning + "\n");

  // The same options are used again with one variable added, so the block is the only difference
  // between the two runs. T is true by its first letter.
  options.environment["TXR_FORCE_STACK_TRACE"] = "T";
  const child_result forced = run_child(driver_path, options);
  EXPECT_EQ(forced.exit_code(), 0);
  EXPECT_EQ(forced.output, "returned\n");
  expect_report_with_block(forced.error, {warning});
}

// The verbose block: two line feeds, the title, two line feeds, then one block of
// eight lines per frame, numbered from 0.
void expect_verbose_block(const std::string& text) {
  const std::string title = "\n\nTraceback symbolic or hex stack dump follows:\n\n";
  // A failed ASSERT leaves only this helper, not the test that called it. Cutting with substr from
  // position 0 is fine on a shorter text: the comparison then fails with both strings shown.
  ASSERT_EQ(text.substr(0, title.size()), title);
  std::string rest = text.substr(title.size());
  int number = 0;
  // Each pass checks one frame at the front of the text and cuts it off. The loop ends only when
  // nothing is left, so stray text after the last frame fails as a wrong opening.
  while (!rest.empty()) {
    SCOPED_TRACE(number);
    const std::string opening =
        "--------- Frame # " + std::to_string(number) + " ---------------------------------------\n\nImage:         ";
    ASSERT_EQ(rest.substr(0, opening.size()), opening);
    // The image name has no fixed length, so its end is found by the line feed, and the PC label
    // is expected from that line feed on.
    const std::size_t image_end = rest.find('\n', opening.size());
    ASSERT_NE(image_end, std::string::npos);
    EXPECT_GT(image_end, opening.size());  // an image name or "Unknown"
    const std::string pc_label = "\nPC:            0x";
    ASSERT_EQ(rest.substr(image_end, pc_label.size()), pc_label);
    // The address is 16 hexadecimal digits; the closing part must start right after them.
    const std::size_t pc_start = image_end + pc_label.size();
    EXPECT_TRUE(is_hex_digits(rest.substr(pc_start, 16), false)) << rest.substr(pc_start, 16);
    const std::string closing = "\nRoutine name:  Unknown\nSource file:   Unknown\nLine number:   Unknown\n\n";
    ASSERT_EQ(rest.substr(pc_start + 16, closing.size()), closing);
    rest = rest.substr(pc_start + 16 + closing.size());
    ++number;
  }
  // Text that ends after the title would never enter the loop, so at least one frame is asked for
  // here.
  EXPECT_GE(number, 1);
}

TEST(stack_trace_switches, either_verbose_switch_selects_the_verbose_form) {
  for (const char* name : {"TBK_ENABLE_VERBOSE_STACK_TRACE", "TXR_ENABLE_VERBOSE_STACK_TRACE"}) {
    SCOPED_TRACE(name);
    temporary_directory directory;
    // Only one of the two names is set in each run, so each has to work alone.
    const child_result result = missing_file_run(directory, {{name, "1"}});
    EXPECT_EQ(result.exit_code(), 29);
    // The two leading lines are the same as in the short form; only what follows them changes.
    const std::string leading = system_line + "\n" + missing_line(directory) + "\n";
    ASSERT_EQ(result.error.substr(0, leading.size()), leading);
    expect_verbose_block(result.error.substr(leading.size()));
  }
}

TEST(log_file, receives_the_diagnostic_after_its_content_but_not_the_system_error_line) {
  temporary_directory directory;
  const std::string log = directory / "diagnostics.log";
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before the child starts.
  std::ofstream(log) << "earlier text\n";
  const child_result result = missing_file_run(directory, {{"TXR_DIAGNOSTIC_LOG_FILE", log}});
  EXPECT_EQ(result.exit_code(), 29);
  expect_report_with_block(result.error, {system_line, missing_line(directory)});
  // The log holds the same diagnostic, line and block, after its earlier text.
  const std::string diagnostic = result.error.substr(system_line.size() + 1);
  // Full equality covers three things at once: the earlier text is kept, the system's line is
  // absent, and the block is the one shown on standard error.
  EXPECT_EQ(read_file(log), "earlier text\n" + diagnostic);

  // A log that does not exist yet is created.
  const std::string fresh = directory / "fresh.log";
  missing_file_run(directory, {{"TXR_DIAGNOSTIC_LOG_FILE", fresh}});
  // The file must begin with the diagnostic itself, which also shows that the system's line was
  // not written to it.
  EXPECT_EQ(read_file(fresh).substr(0, missing_line(directory).size()), missing_line(directory));
}

TEST(log_file, that_cannot_be_opened_is_passed_over) {
  temporary_directory directory;
  // A directory cannot be opened for writing, so its path serves as a log that fails to open.
  // Status and report must be the same as without a log.
  const child_result result = missing_file_run(directory, {{"TXR_DIAGNOSTIC_LOG_FILE", directory.path()}});
  EXPECT_EQ(result.exit_code(), 29);
  expect_report_with_block(result.error, {system_line, missing_line(directory)});
}

TEST(display_switch, keeps_only_the_system_error_line_on_standard_error) {
  temporary_directory directory;
  const std::string log = directory / "diagnostics.log";
  // With the display off, the log is the one place where the diagnostic can still be seen, so both
  // variables are set together.
  const child_result result =
      missing_file_run(directory, {{"TXR_DISABLE_DIAGNOSTIC_DISPLAY", "1"}, {"TXR_DIAGNOSTIC_LOG_FILE", log}});
  EXPECT_EQ(result.exit_code(), 29);
  EXPECT_EQ(result.error, system_line + "\n");
  expect_report_with_block(read_file(log), {missing_line(directory)});
}

TEST(standard_error_move, sends_the_diagnostic_to_the_named_file_after_the_system_error_line) {
  temporary_directory directory;
  const std::string target = directory / "stderr.txt";
  std::ofstream(target) << "before\n";
  const child_result result = missing_file_run(directory, {{"TXU0", target}});
  EXPECT_EQ(result.exit_code(), 29);
  EXPECT_EQ(result.error, system_line + "\n");
  const std::string moved = read_file(target);
  // The 7 characters are the earlier text with its line feed; finding them shows that the file is
  // appended to, not emptied.
  ASSERT_EQ(moved.substr(0, 7), "before\n");
  expect_report_with_block(moved.substr(7), {missing_line(directory)});
}

TEST(dump_flags, end_a_severe_report_by_abort_with_its_own_report) {
  for (const char* name : {"txr_dump_flag", "txq_dump_flag"}) {
    SCOPED_TRACE(name);
    temporary_directory directory;
    const child_result result = missing_file_run(directory, {{name, "y"}});
    // The run ends by the signal in place of the exit status 29.
    EXPECT_EQ(result.killed_by(), SIGABRT);
    const std::vector<std::string> lines = split_lines(result.error);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], system_line);
    EXPECT_EQ(lines[1], missing_line(directory));
    const int rows = traceback_rows_at(lines, 2);
    ASSERT_GE(rows, 1);
    const std::size_t abort_report = 3 + static_cast<std::size_t>(rows);
    ASSERT_LT(abort_report, lines.size());
    EXPECT_EQ(lines[abort_report], "recio: error (76): Abort trap signal");
    // The abort's report has its own block, directly below its line.
    EXPECT_GE(traceback_rows_at(lines, abort_report + 1), 1);
  }
}

TEST(debugger_mode, leaves_out_the_block_and_ends_a_severe_report_by_abort) {
  for (const char* name : {"TXR_DEBUGGER_IS_PRESENT", "TXR__IS_DEBUGGER_PRESENT"}) {
    SCOPED_TRACE(name);
    temporary_directory directory;
    const child_result severe = missing_file_run(directory, {{name, "1"}});
    EXPECT_EQ(severe.killed_by(), SIGABRT);
    // Two reports are written, the severe one and the abort's, and neither has a block.
    EXPECT_EQ(severe.error, system_line + "\n" + missing_line(directory) + "\nrecio: error (76): Abort trap signal\n");
  }
  // An error-level report raises SIGINT, which the report in progress passes over.
  temporary_directory directory;
  child_options options = in_directory(directory.path(), {"wait"});
  options.environment["TXR_DEBUGGER_IS_PRESENT"] = "1";
  child_process child(driver_path, options);
  // The signal is sent only after the driver has said that it is ready, so that it does not arrive
  // during start-up.
  ASSERT_TRUE(child.wait_for_output("ready\n"));
  child.send(SIGTERM);
  const child_result error = child.finish();
  // The report of SIGTERM is of level error, so the run ends with status 1 and not by abort as
  // above.
  EXPECT_EQ(error.exit_code(), 1);
  EXPECT_EQ(error.error, "recio: error (78): process killed (SIGTERM)\n");
  // Forcing the block wins over the debugger mode.
  const child_result forced =
      missing_file_run(directory, {{"TXR_DEBUGGER_IS_PRESENT", "1"}, {"TXR_FORCE_STACK_TRACE", "1"}});
  const std::vector<std::string> lines = split_lines(forced.error);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_GE(traceback_rows_at(lines, 2), 1);
}

TEST(message_table, a_number_not_in_the_table_is_a_severe_message_not_found) {
  temporary_directory directory;
  const child_result result = run_child(driver_path, in_directory(directory.path(), {"report", "12345", "10", "x"}));
  // An exit status keeps only the low 8 bits of the number: 12345 is 48 * 256 + 57, so the status
  // is 57.
  EXPECT_EQ(result.exit_code(), 12345 % 256);
  // The line shows the number that was asked for. The values 10 and x do not appear, because the
  // text has no placeholders.
  expect_report_with_block(result.error, {"recio: severe (12345): Message not found"});
}

TEST(traceback_block, starts_at_the_operation_that_handed_over_the_condition) {
  temporary_directory directory;
  const child_result result = run_child(driver_path, in_directory(directory.path(), {"hand_over", "29"}));
  EXPECT_EQ(result.exit_code(), 29);
  const std::vector<std::string> lines = split_lines(result.error);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "recio: severe (29): file not found, unit 7, file hand_over");
  ASSERT_TRUE(is_traceback_row(lines[2])) << lines[2];
  EXPECT_EQ(lines[2].substr(0, 17), "foundation_driver");
  // The driver prints the address of its routine in hexadecimal, which gives the test something to
  // compare the row with.
  const unsigned long long routine = std::stoull(result.output, nullptr, 16);
  // In a row the PC is read from column 19 on, 16 digits long, after the image name in the first
  // 17 columns.
  const unsigned long long pc = std::stoull(lines[2].substr(19, 16), nullptr, 16);
  // The routine is in the middle of a call, so the address lies behind its first byte and equality
  // is excluded.
  EXPECT_GT(pc, routine);
  EXPECT_LT(pc, routine + 1024);  // within the routine, instrumented or not
}

TEST(traceback_block, too_many_frames_fill_the_buffer_and_end_with_the_overflow_notice) {
  temporary_directory directory;
  const child_result result = run_child(driver_path, in_directory(directory.path(), {"deep", "1000"}));
  EXPECT_EQ(result.exit_code(), 29);
  const std::string notice = "\nStack trace buffer overflow; further frames not shown.\n";
  EXPECT_LE(result.error.size(), 16384u);
  ASSERT_GT(result.error.size(), notice.size());
  EXPECT_EQ(result.error.substr(result.error.size() - notice.size()), notice);
  // Whole rows up to the cut, and the cut row is a prefix of a row.
  const std::vector<std::string> lines = split_lines(result.error.substr(0, result.error.size() - notice.size()));
  const int rows = traceback_rows_at(lines, 1);
  EXPECT_GT(rows, 150);
  // The count is the diagnostic, the header, the whole rows and one cut row. The notice starts
  // with a line feed, which ends the cut row, so the notice is taken off before the text is split.
  ASSERT_EQ(lines.size(), 2 + static_cast<std::size_t>(rows) + 1);
  const std::string& cut = lines.back();
  EXPECT_LT(cut.size(), 76u);
  EXPECT_EQ(cut.substr(0, 17), "foundation_driver");
  // Line, header and rows take the buffer up to the room kept for the notice.
  EXPECT_EQ(result.error.size(), 16384u);
}

TEST(traceback_block, a_fault_of_the_walk_ends_the_block_abnormally) {
  temporary_directory directory;
  const child_result result = run_child(driver_path, in_directory(directory.path(), {"walk_fault"}));
  EXPECT_EQ(result.exit_code(), 29);
  const std::string notice = "\nStack trace terminated abnormally.\n";
  ASSERT_GT(result.error.size(), notice.size());
  EXPECT_EQ(result.error.substr(result.error.size() - notice.size()), notice);
  const std::vector<std::string> lines = split_lines(result.error);
  EXPECT_EQ(lines[0], "recio: severe (29): file not found, unit 10, file bad frame");
  // The rows found before the fault, then an empty line and the notice.
  const int rows = traceback_rows_at(lines, 1);
  EXPECT_GE(rows, 1);
  // The last whole row already ends with a line feed, so the one that opens the notice makes an
  // empty line. With 4 rows there are 2 + 4 + 2 = 8 lines.
  EXPECT_EQ(lines.size(), 2 + static_cast<std::size_t>(rows) + 2);
}

TEST(message_catalog, when_one_opens_its_texts_replace_the_built_in_ones) {
  temporary_directory directory;
  const std::string source = directory / "defslice.msg";
  // Set 1 holds message texts under their numbers and set 2 the words for the severities, here 4
  // for severe. The placeholders keep their order, because the values are filled in by position.
  std::ofstream(source) << "$set 1\n29 fichier introuvable, unite %d, fichier %s\n$set 2\n4 grave\n";
  const std::string command = "gencat " + (directory / "defslice.cat") + " " + source + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "gencat is not available";
  // The catalog functions put the catalog's name in place of %N, so the file made above is found
  // only if that name is defslice. The system's line does not come from this catalog and stays as
  // it is.
  const child_result result = missing_file_run(directory, {{"NLSPATH", directory.path() + "/%N.cat"}});
  EXPECT_EQ(result.exit_code(), 29);
  expect_report_with_block(result.error, {system_line, "recio: grave (29): fichier introuvable, unite 10, fichier " +
                                                           (directory / "missing.txt")});
  // Without the catalog the built-in texts stand.
  const child_result built_in = missing_file_run(directory, {{"NLSPATH", directory.path() + "/%N.none"}});
  expect_report_with_block(built_in.error, {system_line, missing_line(directory)});
}

}  // namespace
}  // namespace defslice::testing
