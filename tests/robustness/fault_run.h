// Starting the built defslice with a fault arranged around it: resource limits set in
// the child before exec, SIGXFSZ ignored, and a process id that the test may kill at a
// moment of its choice. The tool runs in a work_dir as in the command-line tests; its
// standard output and error are pipes, which a file-size limit does not cut.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/tool_run.h"

namespace defslice::robustness {

using cli::work_dir;

struct fault_options {
  rlim_t file_size_limit = RLIM_INFINITY;      // RLIMIT_FSIZE, bytes
  rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS, bytes
  bool ignore_file_size_signal = false;        // SIGXFSZ ignored: a write past the limit fails with EFBIG
};

// A started tool; wait() collects it.
class started_tool {
 public:
  started_tool(const work_dir& dir, const std::vector<std::string>& arguments, const fault_options& options = {}) {
    std::vector<std::string> words = {DEFSLICE_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!cli::is_tool_setting(*entry)) environment.emplace_back(*entry);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    pid_ = ::fork();
    if (pid_ < 0) {
      ADD_FAILURE() << "fork: " << std::strerror(errno);
      for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
      return;
    }
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int in = ::open("/dev/null", O_RDONLY);
      if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
          ::chdir(dir.path().c_str()) != 0) {
        ::_exit(127);
      }
      if (options.ignore_file_size_signal) ::signal(SIGXFSZ, SIG_IGN);
      if (options.file_size_limit != RLIM_INFINITY) {
        const struct rlimit limit = {options.file_size_limit, options.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
      }
      if (options.address_space_limit != RLIM_INFINITY) {
        const struct rlimit limit = {options.address_space_limit, options.address_space_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  started_tool(const started_tool&) = delete;
  started_tool& operator=(const started_tool&) = delete;
  ~started_tool() {
    if (pid_ > 0 && !collected_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
  }

  pid_t pid() const { return pid_; }

  // True while the process has not ended (it is not collected here).
  bool running() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  // Reads standard output and error to their ends, then collects the process.
  cli::tool_result wait() {
    cli::tool_result result;
    if (pid_ <= 0) return result;
    drain(result.out, result.err);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    collected_ = true;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
  }

 private:
  void drain(std::string& out, std::string& err) {
    struct pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    std::string* texts[2] = {&out, &err};
    int open_pipes = 2;
    while (open_pipes > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        ADD_FAILURE() << "poll: " << std::strerror(errno);
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char block[4096];
        const ssize_t got = ::read(fds[i].fd, block, sizeof block);
        if (got > 0) {
          texts[i]->append(block, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open_pipes;
        }
      }
    }
    out_fd_ = err_fd_ = -1;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool collected_ = false;
};

inline cli::tool_result run_with_faults(const work_dir& dir, const std::vector<std::string>& arguments,
                                        const fault_options& options) {
  started_tool tool(dir, arguments, options);
  return tool.wait();
}

}  // namespace defslice::robustness
