// Shared by the fuzz targets that let the system end a run: the end of a run becomes a
// C++ exception caught by the target, and the run-wide state is reset after it, so that
// one process can run the system thousands of times a second.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "textio/run/diagnostics.h"
#include "textio/run/run_frame.h"

namespace defslice::fuzz {

// Thrown by end_run through its hook: the status the process would have ended with.
struct run_ended {
  int status;
};

[[noreturn]] inline void throw_run_ended(int status) { throw run_ended{status}; }

// Once per process: the system's own signal handlers stay out (the sanitizers and the
// fuzzer keep theirs), diagnostics are composed but neither shown nor given a traceback
// block, and end_run throws.
inline void prepare_in_process_runs() {
  ::setenv("TXR_IGNORE_EXCEPTIONS", "1", 1);
  ::setenv("TXR_DISABLE_STACK_TRACE", "1", 1);
  ::setenv("TXR_DISABLE_DIAGNOSTIC_DISPLAY", "1", 1);
  set_end_run_hook(throw_run_ended);
}

// prepare_in_process_runs, then the run started once for the whole process under the
// program name `name` (a string literal), for targets that drive the readers directly.
inline void start_in_process_run(const char* name) {
  prepare_in_process_runs();
  static char* argv[] = {const_cast<char*>(name), nullptr};
  start_run(1, argv);
}

// Runs `body`; returns -1 when it returns normally, or the status of the end of the run
// it reached. The run-wide state is reset either way.
template <typename body_type>
int run_to_end(body_type&& body) {
  int status = -1;
  try {
    body();
  } catch (const run_ended& ended) {
    status = ended.status;
  }
  reset_run_state();
  return status;
}

// A memory file holding `bytes`, positioned at its start, and the path that opens it
// again by name.
class memory_file {
 public:
  memory_file(const std::uint8_t* bytes, std::size_t size) {
    fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
      const ssize_t written = ::write(fd_, bytes + done, size - done);
      if (written <= 0) {
        std::perror("write");
        std::abort();
      }
      done += static_cast<std::size_t>(written);
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~memory_file() { ::close(fd_); }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;

  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Stops the fuzzer with a readable reason when a property does not hold.
#define FUZZ_CHECK(condition, ...)                               \
  do {                                                           \
    if (!(condition)) {                                          \
      std::fprintf(stderr, "property failed: %s: ", #condition); \
      std::fprintf(stderr, __VA_ARGS__);                         \
      std::fprintf(stderr, "\n");                                \
      std::abort();                                              \
    }                                                            \
  } while (0)

}  // namespace defslice::fuzz
