// A large model on a terminal: the progress line on standard error, cleared at the end;
// and an export ended by a signal part way, which leaves no temporary file behind.
#include <dirent.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "export/export_run.h"
#include "support/terminal_run.h"

namespace defslice::export_test {
namespace {

using testing::names_in;

bool has_temporary(const std::string& directory) {
  for (const std::string& name : names_in(directory)) {
    if (name.rfind(".model.nc.part-", 0) == 0) return true;
  }
  return false;
}

TEST(export_progress, a_large_model_shows_a_line_on_a_terminal_and_a_signal_leaves_nothing) {
  // 288000 points of 27 levels: about 69 MB of grid records.
  work_dir dir;
  ASSERT_EQ(
      run_program(DEFSLICE_MAKE_MODEL_EXE, dir, {"--nlat", "400", "--nlon", "720", "--ntimes", "27", "-o", "model.txt"})
          .exit_code(),
      0);
  const testing::terminal_run large =
      testing::run_on_terminal(DEFSLICE_EXPORT_EXE, dir, {"--deflate", "0", "--variables", "change", "model.txt"});
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.terminal.rfind("\rdefslice-export: ", 0), 0u) << ::testing::PrintToString(large.terminal);
  EXPECT_NE(large.terminal.find(" MiB/s"), std::string::npos);
  ASSERT_GE(large.terminal.size(), 4u);
  EXPECT_EQ(large.terminal.substr(large.terminal.size() - 4), "\r\033[K");
  EXPECT_EQ(testing::read_file(dir.root() + "/terminal-stdout"),
            "defslice-export: 27 levels of 400 x 720 points written to model.nc\n");

  // Off a terminal: nothing on standard error.
  const tool_result quiet = run_export(dir, {"--deflate", "0", "--levels", "2", "-o", "quiet.nc", "model.txt"});
  EXPECT_EQ(quiet.exit_code(), 0);
  EXPECT_EQ(quiet.error, "");

  // SIGTERM and SIGINT part way: the process ends by the signal, the older output stays
  // and the temporary file is gone.
  dir.write("model.nc", "an older export");
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    testing::child_options child;
    child.arguments = {"model.txt"};
    child.directory = dir.path();
    child.input_from_null = true;
    testing::child_process running(DEFSLICE_EXPORT_EXE, child);
    // Once the temporary file is there, the grid is being read.
    for (int wait = 0; wait < 1000 && !has_temporary(dir.path()) && running.running(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(has_temporary(dir.path()));
    running.send(signal_number);
    const tool_result ended = running.finish();
    EXPECT_EQ(ended.killed_by(), signal_number) << ended.error;
    EXPECT_EQ(dir.read("model.nc"), "an older export");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"model.nc", "model.txt", "quiet.nc"}));
  }
}

}  // namespace
}  // namespace defslice::export_test
