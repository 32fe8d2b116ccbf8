// The progress line of --check: on standard error when it is a terminal and the grid is
// larger than 64 MiB, cleared at the end; nothing there otherwise.
#include <gtest/gtest.h>

#include <string>

#include "info/info_run.h"
#include "info/model_maker.h"
#include "support/terminal_run.h"

namespace defslice::info_test {
namespace {

using testing::terminal_run;

terminal_run run_on_terminal(const work_dir& dir, const std::vector<std::string>& arguments) {
  return testing::run_on_terminal(DEFSLICE_INFO_EXE, dir, arguments);
}

TEST(progress, a_large_grid_shows_a_line_on_a_terminal_and_clears_it) {
  // 288000 points of 27 levels: about 69 MB of grid records.
  work_dir dir;
  testing::child_options generator;
  generator.arguments = {"--nlat", "400", "--nlon", "720", "--ntimes", "27", "-o", dir.file("model.txt")};
  ASSERT_EQ(testing::run_child(DEFSLICE_MAKE_MODEL_EXE, generator).exit_code(), 0);
  const terminal_run large = run_on_terminal(dir, {"--check", "model.txt"});
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.terminal.rfind("\rdefslice-info: ", 0), 0u) << ::testing::PrintToString(large.terminal);
  EXPECT_NE(large.terminal.find("% "), std::string::npos);
  EXPECT_NE(large.terminal.find(" MiB/s"), std::string::npos);
  // The line is cleared at the end: the terminal shows nothing of it afterwards.
  ASSERT_GE(large.terminal.size(), 4u);
  EXPECT_EQ(large.terminal.substr(large.terminal.size() - 4), "\r\033[K");
  EXPECT_NE(testing::read_file(dir.root() + "/terminal-stdout").find("sound: 288000 points"), std::string::npos);

  // The same file with standard error in a file: nothing there.
  const cli::tool_result quiet = run_info(dir, {"--stats", "model.txt"});
  EXPECT_EQ(quiet.exit_code(), 0);
  EXPECT_EQ(quiet.error, "");

  // A small grid on a terminal: nothing either, and nothing without --check.
  dir.write("small.txt", grid_model(grid_shape{}));
  EXPECT_EQ(run_on_terminal(dir, {"--check", "small.txt"}).terminal, "");
  EXPECT_EQ(run_on_terminal(dir, {"model.txt"}).terminal, "");
}

}  // namespace
}  // namespace defslice::info_test
