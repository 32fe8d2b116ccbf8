// Environment settings that change how the slice file and the tool's messages are
// written, seen from outside.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/fields.h"
#include "cli/tool_run.h"
#include "support/child_process.h"

namespace defslice::cli {
namespace {

// One row, two columns: longitudes -179.5 and -178.5, latitude 10.25, differences 1 and 2.
const std::string model = "2 10.25 179.5 0 0 1 1 1 2\n  0.00  1.00\n0 0 1 2\n0 0 3 5\n";
const std::string point_1 = fixed("-179.5000") + fixed("10.25000") + fixed("1.000000");
const std::string point_2 = fixed("-178.5000") + fixed("10.25000") + fixed("2.000000");

struct setting_row {
  const char* what;
  std::vector<std::string> environment;
  std::string slice;
  std::string out;
};

TEST(environment, settings_change_the_layout_of_the_slice_file_only_as_documented) {
  const std::vector<setting_row> table = {
      {"defaults", {}, point_1 + "\n" + point_2 + "\n", success_output},
      {"CR LF records for files", {"TXR_FMT_TERMINATOR=CRLF"}, point_1 + "\r\n" + point_2 + "\r\n", success_output},
      // A record length of 40 wraps at column 41: longitude and latitude on one record,
      // the difference on the next.
      {"record length 40",
       {"TXU_FMT_RECL=40"},
       point_1.substr(0, 30) + "\n" + point_1.substr(30) + "\n" + point_2.substr(0, 30) + "\n" + point_2.substr(30) +
           "\n",
       success_output},
      // 44 is the shortest record length that keeps a slice record whole (45 columns).
      {"record length 44", {"TXU_FMT_RECL=44"}, point_1 + "\n" + point_2 + "\n", success_output},
      {"record length 43",
       {"TXU_FMT_RECL=43"},
       point_1.substr(0, 30) + "\n" + point_1.substr(30) + "\n" + point_2.substr(0, 30) + "\n" + point_2.substr(30) +
           "\n",
       success_output},
      {"record length 40 without a wrap margin",
       {"TXU_FMT_RECL=40", "TXU_FMT_NO_WRAP_MARGIN=yes"},
       point_1 + "\n" + point_2 + "\n",
       success_output},
      {"output held and written in blocks",
       {"TXU_BUFFERED=true", "TXU_BUFFERING_THRESHOLD=1"},
       point_1 + "\n" + point_2 + "\n",
       success_output},
      // CR LF for every file but unit 30, the slice file.
      {"CR LF except for unit 30", {"TXR_FMT_TERMINATOR=CRLF;LF:30"}, point_1 + "\n" + point_2 + "\n", success_output},
      {"CR for unit 30 only", {"TXR_FMT_TERMINATOR=LF;CR:30"}, point_1 + "\r" + point_2 + "\r", success_output},
  };
  for (const setting_row& row : table) {
    work_dir dir;
    dir.write("model.txt", model);
    const tool_result result = run_tool(dir, {"model.txt", "1000"}, {row.environment});
    EXPECT_EQ(result.exit_code(), 0) << row.what;
    EXPECT_EQ(result.output, row.out) << row.what;
    EXPECT_EQ(result.error, "") << row.what;
    EXPECT_EQ(dir.read("deformation.txt"), row.slice) << row.what;
  }
}

TEST(environment, a_malformed_terminator_setting_is_ignored_with_a_warning_and_the_run_goes_on) {
  for (const char* value : {"LF;", "CRLF:", "CR:5-3", "crlf", "LF;CR:1,,2"}) {
    work_dir dir;
    dir.write("model.txt", model);
    const tool_result result = run_tool(dir, {"model.txt", "1000"}, {{std::string("TXR_FMT_TERMINATOR=") + value}});
    EXPECT_EQ(result.exit_code(), 0) << value;
    EXPECT_EQ(result.output, success_output) << value;
    // A warning carries no traceback block.
    EXPECT_EQ(result.error,
              "recio: warning (96): TXR_FMT_TERMINATOR environment variable was ignored because of erroneous "
              "syntax\n")
        << value;
    EXPECT_EQ(dir.read("deformation.txt"), point_1 + "\n" + point_2 + "\n") << value;
  }
}

// A setting that is present but empty holds no integer: it fails like any other
// malformed value, at the first formatted connection the run makes (unit 10 for a slice,
// unit 6 for the usage line), and no slice file is written.
TEST(environment, an_empty_integer_setting_is_malformed_not_unset) {
  struct row {
    std::string setting;
    std::vector<std::string> arguments;
    int status;
    std::string first_error_line;
  };
  const std::vector<row> rows = {
      {"TXU_FMT_RECL=",
       {"model.txt", "1000"},
       99,
       "recio: severe (99): TXU_FMT_RECL environment variable has erroneous syntax"},
      {"TXU_BLOCKSIZE=",
       {"model.txt", "1000"},
       106,
       "recio: severe (106): TXU_BLOCKSIZE environment variable has erroneous syntax"},
      {"TXU_BUFFERCOUNT=",
       {"model.txt", "1000"},
       107,
       "recio: severe (107): TXU_BUFFERCOUNT environment variable has erroneous syntax"},
      {"TXU_FMT_RECL=", {}, 99, "recio: severe (99): TXU_FMT_RECL environment variable has erroneous syntax"},
  };
  for (const row& r : rows) {
    const std::string what = r.setting + " with " + std::to_string(r.arguments.size()) + " arguments";
    work_dir dir;
    dir.write("model.txt", model);
    const tool_result result = run_tool(dir, r.arguments, {{r.setting}});
    EXPECT_EQ(result.exit_code(), r.status) << what;
    EXPECT_EQ(result.output, "") << what;
    EXPECT_EQ(result.error.substr(0, result.error.find('\n')), r.first_error_line) << what;
    EXPECT_FALSE(dir.exists("deformation.txt")) << what;
  }
}

TEST(environment, unit_6_redirected_to_a_file_receives_the_messages) {
  const std::vector<std::vector<std::string>> argument_lists = {{"model.txt", "1000"}, {"model.txt"}};
  const std::vector<std::string> messages = {success_output, usage_output};
  const std::vector<int> statuses = {0, 2};
  for (std::size_t i = 0; i < argument_lists.size(); ++i) {
    work_dir dir;
    dir.write("model.txt", model);
    dir.write("messages.txt", "old content that the first record cuts off, longer than any message\n");
    const tool_result result = run_tool(dir, argument_lists[i], {{"TXU6=messages.txt"}});
    EXPECT_EQ(result.exit_code(), statuses[i]);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(dir.read("messages.txt"), messages[i]);
  }
}

// A model of `rows` x 1000 points with two time levels: every slice line is 46 bytes.
std::string large_model(int rows) {
  std::string text = "2 90 0 0 0 0.25 0.25 " + std::to_string(rows) + " 1000\n  0.00  1.00\n";
  for (int point = 0; point < rows * 1000; ++point) text += "0 0 0 1.5\n";
  return text;
}

// What a SIGTERM in the middle of the output stage leaves in the slice file when output
// is held in blocks of 1 MiB (22795 whole records, 1048570 bytes each).
struct interrupted_run {
  testing::child_result result;
  std::string slice;
};

interrupted_run interrupt_held_output(const work_dir& dir, std::chrono::microseconds delay) {
  testing::child_options options;
  options.arguments = {"model.txt", "1000"};
  options.directory = dir.path();
  options.environment = {{"TXU_BUFFERED", "1"},
                         {"TXU_BUFFERING_THRESHOLD", "1"},
                         {"TXU_BLOCKSIZE", "1048576"},
                         {"TXR_DISABLE_STACK_TRACE", "1"}};
  ::unlink(dir.file("deformation.txt").c_str());
  testing::child_process child(DEFSLICE_EXE, options);
  // The first block in the file shows that the output stage is under way.
  struct stat status {};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((::stat(dir.file("deformation.txt").c_str(), &status) != 0 || status.st_size == 0) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::this_thread::sleep_for(delay);
  child.send(SIGTERM);
  interrupted_run run{child.finish(), ""};
  run.slice = dir.read("deformation.txt");
  return run;
}

TEST(environment, held_output_reaches_the_file_when_sigterm_ends_the_output_stage) {
  constexpr std::size_t block_bytes = 1048570;
  work_dir dir;
  dir.write("model.txt", large_model(400));
  // A signal that arrives while a block is being written waits until that write is
  // complete, when nothing is held: the file then ends with a whole block. Arriving at
  // any other moment it finds records held, and they must reach the file too. A few
  // tries make sure one of them lands between block writes.
  bool records_were_held = false;
  for (int attempt = 0; attempt < 8 && !records_were_held; ++attempt) {
    const interrupted_run run = interrupt_held_output(dir, std::chrono::microseconds(1500 + 700 * attempt));
    if (run.result.exit_code() == 0) continue;  // the run ended before the signal arrived
    EXPECT_EQ(run.result.exit_code(), 1);
    EXPECT_EQ(run.result.error, "recio: error (78): process killed (SIGTERM)\n");
    // Whole records only, each the record of its grid point.
    ASSERT_EQ(run.slice.size() % 46, 0u);
    for (std::size_t at = 0; at < run.slice.size(); at += 46) {
      ASSERT_EQ(run.slice.substr(at + 30, 16), fixed("1.500000") + "\n") << "record " << at / 46;
    }
    records_were_held = run.slice.size() % block_bytes != 0;
  }
  EXPECT_TRUE(records_were_held) << "no interrupted run wrote out records held at the signal";
}

}  // namespace
}  // namespace defslice::cli
