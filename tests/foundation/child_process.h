// Runs the foundation driver as a child process in a chosen directory with a chosen
// environment, and collects its standard output, standard error and wait status.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace defslice::testing {

// Exit code of the child when it could not run the driver as the unprivileged user.
inline constexpr int cannot_drop_privileges = 125;

struct child_options {
  std::vector<std::string> arguments;              // after the driver's own path
  std::map<std::string, std::string> environment;  // added to a clean environment
  std::vector<std::string> removed_environment;    // taken out of it
  std::string directory;                            // working directory
  bool ignore_sigint = false;
  bool as_unprivileged_user = false;  // run as "nobody" (for permission checks as root)
  bool remove_directory = false;      // remove the working directory before the driver starts
  mode_t umask_value = 022;
};

struct child_result {
  std::string output;
  std::string error;
  int status = 0;
  bool exited() const { return WIFEXITED(status); }
  int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
  int killed_by() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Variables that change what the run frame, the units or the reporter do: none of them
// is inherited from the test's own environment.
inline bool is_switch_variable(const std::string& name) {
  static const char* const prefixes[] = {"TXR_", "TBK_", "TXU", "txr_", "txq_", "NLSPATH"};
  for (const char* prefix : prefixes) {
    if (name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class child_process {
 public:
  child_process(const std::string& program, const child_options& options) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();

    std::vector<std::string> words{program};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      std::string name = text.substr(0, text.find('='));
      bool removed = is_switch_variable(name) || options.environment.count(name) != 0;
      for (const std::string& other : options.removed_environment) removed = removed || other == name;
      if (!removed) variables.push_back(text);
    }
    for (const auto& [name, value] : options.environment) variables.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::dup2(out_pipe[1], 1);
      ::dup2(err_pipe[1], 2);
      ::umask(options.umask_value);
      // Dispositions and mask as a shell would give them, whatever the test runner has.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal_number = 1; signal_number < 32; ++signal_number) {
        if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
      }
      if (options.ignore_sigint) ::signal(SIGINT, SIG_IGN);
      if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
      if (options.remove_directory && ::rmdir(options.directory.c_str()) != 0) ::_exit(126);
      if (options.as_unprivileged_user) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
          ::_exit(cannot_drop_privileges);
        }
      }
      ::execve(program.c_str(), argv.data(), envp.data());
      ::_exit(options.as_unprivileged_user ? cannot_drop_privileges : 127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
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

  // Reads until standard output holds `text` (or both pipes close); true when it does.
  bool wait_for_output(const std::string& text) {
    while (result_.output.find(text) == std::string::npos) {
      if (!read_some()) return false;
    }
    return true;
  }

  void send(int signal_number) { ::kill(pid_, signal_number); }
  pid_t pid() const { return pid_; }

  // Reads both pipes to their end and waits for the child.
  child_result finish() {
    while (read_some()) {
    }
    ::waitpid(pid_, &result_.status, 0);
    pid_ = -1;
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

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  child_result result_;
};

inline child_result run_child(const std::string& program, const child_options& options) {
  child_process child(program, options);
  return child.finish();
}

// A fresh directory under the system's temporary directory, open to every user (the
// permission checks run the driver as an unprivileged user), removed with its content.
class temporary_directory {
 public:
  temporary_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "foundation-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = std::filesystem::canonical(pattern).string();
    ::chmod(path_.c_str(), 0777);
  }
  ~temporary_directory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  temporary_directory(const temporary_directory&) = delete;
  temporary_directory& operator=(const temporary_directory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace defslice::testing
