// Running a built program with its standard error (and input) on a pseudo-terminal, as a
// user at a terminal runs it, and its standard output in a file.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/tool_run.h"
#include "support/emulator.h"

namespace defslice::testing {

struct terminal_run {
  std::string terminal;  // what the program wrote on the terminal (its standard error)
  int status = -1;
};

// Runs `program` in `dir` with the arguments; its standard output goes to
// terminal-stdout beside `dir`.
inline terminal_run run_on_terminal(const std::string& program, const cli::work_dir& dir,
                                    const std::vector<std::string>& arguments) {
  terminal_run run;
  // In a cross build the program starts through the emulator.
  std::vector<std::string> words = emulator_words();
  words.push_back(program);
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

}  // namespace defslice::testing
