// Runs the writer's test driver in a scratch directory of its own, with a chosen
// environment, and collects what a user would see: standard output, standard error,
// the exit status and the files left behind.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace defslice::testing {

struct run_result {
  int exit_status = -1;   // when the process exited
  int signal_number = 0;  // when a signal ended it
  std::string out;
  std::string err;
};

struct run_options {
  // When the tests run as root, the driver runs as nobody, so that file permissions
  // apply to it.
  bool unprivileged = false;
  // Largest file size the driver may write (0: no limit); writes past it fail.
  rlim_t file_size_limit = 0;
};

class scratch_directory {
 public:
  scratch_directory() {
    char pattern[] = "/tmp/writer_run_XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path_ = pattern;
    ::chmod(path_.c_str(), 0777);
  }
  ~scratch_directory() {
    const std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << path_;
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  bool exists(const std::string& name) const { return ::access(file(name).c_str(), F_OK) == 0; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }

  // Runs the driver with `commands` in this directory. The environment is the test's own
  // without any of the tool's variables, plus `settings` ("NAME=value" each).
  run_result run(const std::vector<std::string>& commands, const std::vector<std::string>& settings = {},
                 const run_options& options = {}) const {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "TXU", 3) == 0 || std::strncmp(*e, "TXR", 3) == 0) continue;
      environment.emplace_back(*e);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{WRITER_DRIVER};
    words.insert(words.end(), commands.begin(), commands.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const std::string out_path = path_ + "/.stdout";
    const std::string err_path = path_ + "/.stderr";
    const pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(path_.c_str()) != 0) ::_exit(250);
      const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(251);
      if (options.file_size_limit > 0) {
        const struct rlimit limit = {options.file_size_limit, options.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(252);
        // A write past the limit then fails with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
      }
      if (options.unprivileged && ::geteuid() == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(252);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(253);
    }
    run_result result;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
      ADD_FAILURE() << "could not run the driver";
      return result;
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
    result.out = read(".stdout");
    result.err = read(".stderr");
    ::unlink(out_path.c_str());
    ::unlink(err_path.c_str());
    return result;
  }

 private:
  std::string path_;
};

// The first line of a diagnostic text.
inline std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// The lines of a text, each without its line feed.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace defslice::testing
