// The progress line of --check: on standard error when it is a terminal and the grid is
// larger than 64 MiB, cleared at the end; nothing there otherwise.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "info/info_run.h"
#include "support/emulator.h"
#include "info/model_maker.h"

namespace defslice::info_test {
namespace {

struct terminal_run {
  std::string terminal;  // what the program wrote on the terminal (its standard error)
  int status = -1;
};

// Runs defslice-info with standard error (and input) on a pseudo-terminal and standard
// output in a file.
terminal_run run_on_terminal(const work_dir& dir, const std::vector<std::string>& arguments) {
  terminal_run run;
  // In a cross build the program starts through the emulator.
  std::vector<std::string> words = testing::emulator_words();
  words.push_back(DEFSLICE_INFO_EXE);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
    return run;
  }
  if (pid == 0) {
    const std::string out = dir.root() + "/terminal-stdout";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(master, block, sizeof block);
    if (got > 0) {
      run.terminal.append(block, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed its side
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
