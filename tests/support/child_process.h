// Runs a program as a child process with a controlled environment, working directory,
// umask, signal dispositions, user and resource limits, and collects its standard
// output, standard error, wait status and peak memory. The child either runs to its end
// (run_child) or is driven while it runs (child_process: send a signal, wait for output).
// In a cross build every program is started through the emulator (support/emulator.h),
// which runs the program in its own process: the child's process id, signals and wait
// status are the program's.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/emulator.h"
#include "support/temp_dir.h"

extern char** environ;

namespace defslice::testing {

// Exit code of the child when it could not run the program as the unprivileged user.
inline constexpr int cannot_drop_privileges = 125;
// Exit code of the child when it could not set itself up (directory, output files, limits).
inline constexpr int cannot_set_up_child = 126;

struct child_options {
  std::vector<std::string> arguments;               // after the program's own path
  std::map<std::string, std::string> environment;   // added to the test's own, replacing these names
  std::vector<std::string> removed_environment;     // names taken out of it
  std::string directory;                            // working directory (empty: the test's own)
  std::optional<mode_t> umask_value = mode_t{022};  // empty: the test's own
  bool ignore_sigint = false;
  bool as_unprivileged_user = false;  // run as "nobody" (for permission checks as root)
  bool remove_directory = false;      // remove the working directory before the program starts
  bool input_from_null = false;       // standard input from /dev/null instead of the test's own
  // Standard output and error go to these regular files instead of pipes when named;
  // the files are read into the result and removed when the child has ended.
  std::string output_file;
  std::string error_file;
  rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS, bytes
  rlim_t file_size_limit = RLIM_INFINITY;      // RLIMIT_FSIZE, bytes
  // Under a file-size limit a write past it fails with EFBIG instead of SIGXFSZ ending
  // the process.
  bool ignore_file_size_signal = true;
};

struct child_result {
  std::string output;
  std::string error;
  int status = 0;        // as wait reports it
  long max_rss_kib = 0;  // peak resident set size of the child
  bool exited() const { return WIFEXITED(status); }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  int killed_by() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Variables that change what the tool, its run frame, its units or its reporter do, and
// the locale: none of them is inherited from the test's own environment.
inline bool is_setting_variable(std::string_view name) {
  for (std::string_view prefix : {"TXR_", "TBK_", "TXU", "txr_", "txq_"}) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return name == "NLSPATH" || name == "LANG";
}

// Adds "NAME=value" entries to the environment of the child.
inline void add_environment(child_options& options, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    options.environment[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
}

class child_process {
 public:
  child_process(const std::string& program, const child_options& options)
      : output_file_(options.output_file), error_file_(options.error_file) {
    std::vector<std::string> words = emulator_words();
    if (!words.empty() && options.address_space_limit != RLIM_INFINITY) {
      // The emulator ignores the program's own address-space limit (it would bound the
      // emulator); it keeps the program within an address space it reserves instead.
      words.push_back("-R");
      words.push_back(std::to_string(options.address_space_limit + emulated_image_allowance));
    }
    words.push_back(program);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      const std::string name(text.substr(0, text.find('=')));
      bool removed = is_setting_variable(name) || options.environment.count(name) != 0;
      for (const std::string& other : options.removed_environment) removed = removed || other == name;
      if (!removed) variables.emplace_back(text);
    }
    for (const auto& [name, value] : options.environment) variables.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const passwd* nobody = options.as_unprivileged_user ? ::getpwnam("nobody") : nullptr;
    const uid_t nobody_user = nobody != nullptr ? nobody->pw_uid : 0;
    const gid_t nobody_group = nobody != nullptr ? nobody->pw_gid : 0;

    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if ((output_file_.empty() && ::pipe2(out_pipe, O_CLOEXEC) != 0) ||
        (error_file_.empty() && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
      std::abort();
    }
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int out =
          output_file_.empty() ? out_pipe[1] : ::open(output_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err =
          error_file_.empty() ? err_pipe[1] : ::open(error_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(cannot_set_up_child);
      if (options.input_from_null) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0) ::_exit(cannot_set_up_child);
      }
      if (options.umask_value) ::umask(*options.umask_value);
      // Dispositions and mask as a shell would give them, whatever the test runner has.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal_number = 1; signal_number < 32; ++signal_number) {
        if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
      }
      if (options.ignore_sigint) ::signal(SIGINT, SIG_IGN);
      if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(cannot_set_up_child);
      if (options.remove_directory && ::rmdir(options.directory.c_str()) != 0) ::_exit(cannot_set_up_child);
      if (options.address_space_limit != RLIM_INFINITY) {
        const struct rlimit limit = {options.address_space_limit, options.address_space_limit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(cannot_set_up_child);
      }
      if (options.file_size_limit != RLIM_INFINITY) {
        const struct rlimit limit = {options.file_size_limit, options.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(cannot_set_up_child);
        if (options.ignore_file_size_signal) ::signal(SIGXFSZ, SIG_IGN);
      }
      if (options.as_unprivileged_user) {
        if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody_group) != 0 ||
            ::setuid(nobody_user) != 0) {
          ::_exit(cannot_drop_privileges);
        }
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(options.as_unprivileged_user ? cannot_drop_privileges : 127);
    }
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    if (err_pipe[1] >= 0) ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
  }

  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  ~child_process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
  }

  // Reads until standard output holds `text` (or the pipes close); true when it does.
  bool wait_for_output(const std::string& text) {
    while (result_.output.find(text) == std::string::npos) {
      if (!read_some()) return false;
    }
    return true;
  }

  void send(int signal_number) { ::kill(pid_, signal_number); }
  pid_t pid() const { return pid_; }

  // True while the child has not ended (it is left to finish() to collect it).
  bool running() const {
    siginfo_t info{};
    return pid_ > 0 && ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  // Reads the pipes to their end and waits for the child.
  child_result finish() {
    while (read_some()) {
    }
    struct rusage usage {};
    while (::wait4(pid_, &result_.status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    result_.max_rss_kib = usage.ru_maxrss;
    for (auto [file, text] : {std::pair{&output_file_, &result_.output}, std::pair{&error_file_, &result_.error}}) {
      if (file->empty()) continue;
      *text = read_file(*file);
      ::unlink(file->c_str());
    }
    if (result_.killed_by() != 0) drop_emulator_signal_line(result_.error);
    return result_;
  }

 private:
  // One round of reading from whichever pipe has data; false when both are closed.
  bool read_some() {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    if (::poll(fds, 2, 10000) <= 0) return false;
    int* descriptors[2] = {&out_fd_, &err_fd_};
    std::string* targets[2] = {&result_.output, &result_.error};
    for (int i = 0; i < 2; ++i) {
      if (*descriptors[i] < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t count = ::read(*descriptors[i], chunk, sizeof chunk);
      if (count > 0) {
        targets[i]->append(chunk, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ::close(*descriptors[i]);
        *descriptors[i] = -1;
      }
    }
    return true;
  }

  std::string output_file_;
  std::string error_file_;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  child_result result_;
};

inline child_result run_child(const std::string& program, const child_options& options) {
  child_process child(program, options);
  return child.finish();
}

}  // namespace defslice::testing
