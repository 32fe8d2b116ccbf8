// Running the built defslice in a fresh temporary directory and collecting what it
// leaves: standard output, standard error, the exit status and the files it wrote.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace defslice::cli {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// A temporary directory removed with everything in it at the end of the test. The tool
// runs in its "work" subdirectory; its standard output and error go beside it.
class work_dir {
 public:
  work_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/defslice_cli_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    char resolved[PATH_MAX];
    root_ = ::realpath(name.data(), resolved) != nullptr ? resolved : name.data();
    path_ = root_ + "/work";
    if (::mkdir(path_.c_str(), 0777) != 0) ADD_FAILURE() << "mkdir: " << std::strerror(errno);
  }
  ~work_dir() {
    if (root_.empty()) return;
    ::nftw(
        root_.c_str(),
        [](const char* file, const struct stat*, int, struct FTW*) { return ::remove(file); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  work_dir(const work_dir&) = delete;
  work_dir& operator=(const work_dir&) = delete;

  // The working directory of the tool, as getcwd reports it.
  const std::string& path() const { return path_; }
  const std::string& root() const { return root_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, std::string_view bytes) const { write_file(file(name), bytes); }
  std::string read(const std::string& name) const { return read_file(file(name)); }
  bool exists(const std::string& name) const {
    struct stat status;
    return ::lstat(file(name).c_str(), &status) == 0;
  }

 private:
  std::string root_;
  std::string path_;
};

struct tool_result {
  std::string out;
  std::string err;
  int status = -1;    // the exit status, or -1 when a signal ended the process
  int signal = 0;     // the signal that ended the process, or 0
  long max_rss_kib = 0;
};

struct run_options {
  std::vector<std::string> environment;  // NAME=value entries added to the tool's environment
  rlim_t address_space_limit = RLIM_INFINITY;
};

// Variables that change the tool's connections or diagnostics are not passed on, so
// that a test sees the defaults unless it sets them itself.
inline bool is_tool_setting(std::string_view entry) {
  for (std::string_view prefix : {"TXR_", "TXU", "TBK_", "txr_", "txq_", "LANG="}) {
    if (entry.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

inline tool_result run_tool(const work_dir& dir, const std::vector<std::string>& arguments,
                            const run_options& options = {}) {
  tool_result result;
  std::vector<std::string> words = {DEFSLICE_EXE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!is_tool_setting(*entry)) environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string out_path = dir.root() + "/stdout";
  const std::string err_path = dir.root() + "/stderr";
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    if (options.address_space_limit != RLIM_INFINITY) {
      struct rlimit limit = {options.address_space_limit, options.address_space_limit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int wait_status = 0;
  struct rusage usage {};
  while (::wait4(child, &wait_status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  result.max_rss_kib = usage.ru_maxrss;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

// The header line of the traceback block that follows every severe diagnostic.
inline constexpr std::string_view traceback_header =
    "Image              PC                Routine            Line        Source             \n";

// A row: the image name in 17 columns, two blanks, the code address in 16 upper-case
// hexadecimal digits, two blanks, and "Unknown" for routine (17 columns, left-justified),
// line (10 columns, right-justified) and source, separated by two blanks.
inline bool is_traceback_row(std::string_view line) {
  constexpr std::string_view after_address = "  Unknown" "               " "Unknown  Unknown";
  if (line.size() != 17 + 2 + 16 + after_address.size() || line.substr(17, 2) != "  ") return false;
  for (char c : line.substr(19, 16)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return line.substr(35) == after_address;
}

// Checks that `err` is exactly `lines` (the system error line, when due, and the
// diagnostic line) followed by a traceback block: its header line and one row per
// frame (image, code address, and "Unknown" for routine, line and source).
inline ::testing::AssertionResult is_diagnostic(const std::string& err, const std::string& lines) {
  if (err.substr(0, lines.size()) != lines) {
    return ::testing::AssertionFailure() << "standard error begins\n" << err.substr(0, lines.size() + 200)
                                         << "\ninstead of\n" << lines;
  }
  std::string_view rest = std::string_view(err).substr(lines.size());
  if (rest.substr(0, traceback_header.size()) != traceback_header) {
    return ::testing::AssertionFailure() << "no traceback header after the diagnostic:\n" << rest;
  }
  rest.remove_prefix(traceback_header.size());
  int rows = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return ::testing::AssertionFailure() << "unterminated row: " << rest;
    const std::string line(rest.substr(0, end));
    if (!is_traceback_row(line)) return ::testing::AssertionFailure() << "not a traceback row: [" << line << "]";
    ++rows;
    rest.remove_prefix(end + 1);
  }
  if (rows == 0) return ::testing::AssertionFailure() << "traceback block without rows";
  return ::testing::AssertionSuccess();
}

}  // namespace defslice::cli
