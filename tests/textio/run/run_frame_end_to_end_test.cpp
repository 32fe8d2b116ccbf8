// Ends of the run seen from outside: caught signals with their report and exit status
// or abort, ignored and deferred signals, faults of the program itself, the stop and
// the normal end.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "support/foundation_run.h"

namespace defslice::testing {
namespace {

// Starts the waiting scenario (unit 30 open on deformation.txt with one record).
child_result signal_waiting_driver(const temporary_directory& directory, const child_options& base,
                                   std::initializer_list<int> signals) {
  // Works on a copy, so the environment and the ignored interrupt set by the caller are kept while
  // directory and arguments are replaced.
  child_options options = base;
  options.directory = directory.path();
  options.arguments = {"wait"};
  child_process child(driver_path, options);
  // The signals may go out only after this line is seen; by then the record is written. EXPECT is
  // used because the function returns a value, which ASSERT does not allow.
  EXPECT_TRUE(child.wait_for_output("ready\n"));
  for (int signal_number : signals) child.send(signal_number);
  return child.finish();
}

TEST(caught_signals, a_signal_just_after_a_unit_is_closed_does_not_close_it_again) {
  // The report closes the units still connected; the descriptor just closed is not
  // among them, so there is no CLOSE error and the status is the signal's.
  temporary_directory directory;
  // The test sends no signal itself: the scenario name alone leads to the SIGTERM, so its place
  // after the close does not depend on timing here.
  const child_result result = run_child(driver_path, in_directory(directory.path(), {"term_after_close"}));
  EXPECT_EQ(result.exit_code(), 1);
  EXPECT_EQ(result.output, "");
  expect_report_with_block(result.error, {"recio: error (78): process killed (SIGTERM)"});
  EXPECT_EQ(directory.read("deformation.txt"), "first line\n");
}

// A signal sent from outside, with the first line of its report and the way the run must end.
struct signal_row {
  int signal_number;
  const char* line;
  int exit_code;  // -1: ends by SIGABRT
};

TEST(caught_signals, report_and_end_with_status_1_or_by_abort) {
  const signal_row rows[] = {
      {SIGINT, "recio: error (69): process interrupted (SIGINT)", 1},
      {SIGTERM, "recio: error (78): process killed (SIGTERM)", 1},
      {SIGQUIT, "recio: error (79): process quit (SIGQUIT)", -1},
      {SIGABRT, "recio: error (76): Abort trap signal", -1},
      {SIGFPE, "recio: error (75): floating point exception", -1},
  };
  for (const signal_row& row : rows) {
    SCOPED_TRACE(row.line);
    temporary_directory directory;
    const child_result result = signal_waiting_driver(directory, {}, {row.signal_number});
    // A real exit status is never negative, so -1 is free to mark the rows that end by abort.
    if (row.exit_code < 0) {
      EXPECT_EQ(result.killed_by(), SIGABRT);
    } else {
      EXPECT_EQ(result.exit_code(), row.exit_code);
    }
    EXPECT_EQ(result.output, "ready\n");
    expect_report_with_block(result.error, {row.line});
    // The record written before the signal is in the file.
    std::ifstream slice(directory / "deformation.txt");
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    std::string content((std::istreambuf_iterator<char>(slice)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "first line\n");
  }
}

TEST(caught_signals, an_interrupt_ignored_at_start_stays_ignored) {
  temporary_directory directory;
  child_options options;
  options.ignore_sigint = true;
  // The interrupt is sent first. Both signals would end the run with status 1, so only the
  // reported line shows that SIGINT had no effect.
  const child_result result = signal_waiting_driver(directory, options, {SIGINT, SIGTERM});
  EXPECT_EQ(result.exit_code(), 1);
  expect_report_with_block(result.error, {"recio: error (78): process killed (SIGTERM)"});
}

TEST(caught_signals, none_is_caught_when_exceptions_are_ignored) {
  for (const char* value : {"1", "yes", "True"}) {
    SCOPED_TRACE(value);
    temporary_directory directory;
    child_options options;
    options.environment["TXR_IGNORE_EXCEPTIONS"] = value;
    const child_result result = signal_waiting_driver(directory, options, {SIGINT});
    // Without a handler the system's default action ends the child, so the signal itself is the
    // cause of death and nothing is reported.
    EXPECT_EQ(result.killed_by(), SIGINT);
    EXPECT_EQ(result.error, "");
  }
  // A false value leaves the handler in place.
  temporary_directory directory;
  child_options options;
  options.environment["TXR_IGNORE_EXCEPTIONS"] = "0";
  const child_result caught = signal_waiting_driver(directory, options, {SIGINT});
  // Status 1 is enough to tell the cases apart: with the default action the child would have been
  // killed by SIGINT and have no exit status.
  EXPECT_EQ(caught.exit_code(), 1);
}

// The scenario gets the signal's number as text. Its output must be complete although the run ends
// by the signal, which shows that the signal waited.
TEST(caught_signals, a_signal_during_a_memory_operation_is_reported_after_it) {
  temporary_directory directory;
  const child_result result =
      run_child(driver_path, in_directory(directory.path(), {"deferred", std::to_string(SIGTERM)}));
  EXPECT_EQ(result.output, "inside\n");
  EXPECT_EQ(result.exit_code(), 1);
  expect_report_with_block(result.error, {"recio: error (78): process killed (SIGTERM)"});
}

// As in the table of signals above, but the cause is a driver scenario and not a signal sent by
// the test.
struct fault_row {
  const char* scenario;
  const char* line;
  int exit_code;  // -1: ends by SIGABRT
};

// Severe faults end with their message number as status: 174, 168 and 71 all fit in 8 bits and
// arrive unchanged. The two error-level rows end by abort. The integer and floating divisions by
// zero must be told apart, as they have different messages and different ends.
TEST(program_faults, are_reported_by_cause) {
  const fault_row rows[] = {
      {"segv", "recio: severe (174): SIGSEGV, segmentation fault occurred", 174},
      {"ill", "recio: severe (168): Program Exception - illegal instruction", 168},
      {"intdiv", "recio: severe (71): integer divide by zero", 71},
      {"fltdiv", "recio: error (73): floating divide by zero", -1},
      {"abort", "recio: error (76): Abort trap signal", -1},
  };
  for (const fault_row& row : rows) {
    SCOPED_TRACE(row.scenario);
    temporary_directory directory;
    const child_result result = run_child(driver_path, in_directory(directory.path(), {row.scenario}));
    if (row.exit_code < 0) {
      EXPECT_EQ(result.killed_by(), SIGABRT);
    } else {
      EXPECT_EQ(result.exit_code(), row.exit_code);
    }
    expect_report_with_block(result.error, {row.line});
  }
}

TEST(program_faults, the_first_row_of_a_segmentation_fault_is_the_faulting_routine) {
  temporary_directory directory;
  const child_result result = run_child(driver_path, in_directory(directory.path(), {"segv"}));
  ASSERT_EQ(result.exit_code(), 174);
  // The driver printed the routine's address; the fault lies a few bytes into it.
  const unsigned long long routine = std::stoull(result.output, nullptr, 16);
  const std::vector<std::string> lines = split_lines(result.error);
  // The diagnostic and the header come first, so the innermost row is the third line; the check
  // guards the indexing below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2].substr(0, 17), "foundation_driver");
  const unsigned long long pc = std::stoull(lines[2].substr(19, 16), nullptr, 16);
  // The address of the fault may be the routine's very first instruction, so equality is allowed
  // here.
  EXPECT_GE(pc, routine);
  EXPECT_LT(pc, routine + 1024);  // within the routine, instrumented or not
}

// The status stays that of a segmentation fault, but the report is given up: not even its first
// line reaches standard error.
TEST(program_faults, a_second_segmentation_fault_during_the_report_ends_the_run_at_once) {
  temporary_directory directory;
  const child_result result = run_child(driver_path, in_directory(directory.path(), {"segv_twice"}));
  EXPECT_EQ(result.exit_code(), 174);
  EXPECT_EQ(result.error, "");
}

TEST(other_signals, keep_their_default_action_and_get_no_report) {
  for (const int signal_number : {SIGHUP, SIGPIPE, SIGUSR1}) {
    SCOPED_TRACE(signal_number);
    temporary_directory directory;
    const child_result result = signal_waiting_driver(directory, {}, {signal_number});
    // The child must die by the very signal it was sent, with no report and no exit status in its
    // place.
    EXPECT_EQ(result.killed_by(), signal_number);
    EXPECT_EQ(result.error, "");
  }
}

TEST(run_ends, the_stop_and_the_normal_end_write_nothing) {
  temporary_directory directory;
  // The stop passes its argument on as the exit status, and a normal end gives 0. Empty output and
  // an empty standard error are checked for each, so an ordinary end stays distinct from a
  // reported one.
  const std::pair<std::vector<std::string>, int> rows[] = {
      {{"stop", "2"}, 2},
      {{"stop", "1"}, 1},
      {{"finish"}, 0},
  };
  for (const auto& [arguments, status] : rows) {
    const child_result result = run_child(driver_path, in_directory(directory.path(), arguments));
    EXPECT_EQ(result.exit_code(), status);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "");
  }
}

}  // namespace
}  // namespace defslice::testing
