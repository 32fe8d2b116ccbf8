// A whole run of the tool on an arbitrary model file: start_run, the driver and
// finish_run, in-process, with every end of the run (success, a stop, a diagnostic)
// turned into a status that the target checks.
//
// Input: the bytes before the first NUL byte are the time argument, the bytes after it
// the model file; an input without a NUL byte is all model file, with the time "0".
// The run happens in a private temporary directory, the working directory during the
// run only (the fuzzer's own paths stay relative to the directory it was started in):
// argument 1 is "model.txt" there, and the slice file is its "deformation.txt".
//
// Properties checked: the run ends with 0 (success), a stop of the driver, or one of the
// readers' messages (24, 59, 64); only a success creates the slice file, and it is then
// whole lines of 45 characters and a line feed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "in_process_run.h"
#include "slice/driver.h"
#include "slice/stop.h"
#include "textio/run/run_frame.h"

// The driver's arrays may be as large as the header says; larger requests than this
// fail as they would on a smaller machine (the driver then stops with status 41), and
// the fuzzer does not mistake a huge grid for a leak of memory.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }

namespace {

using namespace defslice;

std::string run_directory;
int starting_directory = -1;

void remove_run_directory() {
  if (run_directory.empty()) return;
  ::unlink((run_directory + "/model.txt").c_str());
  ::unlink((run_directory + "/deformation.txt").c_str());
  ::rmdir(run_directory.c_str());
}

void write_model(const char* bytes, std::size_t size) {
  const int fd = ::open("model.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0, "cannot create model.txt");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, bytes + done, size - done);
    FUZZ_CHECK(written > 0, "cannot write model.txt");
    done += static_cast<std::size_t>(written);
  }
  ::close(fd);
}

std::string slice_file() {
  std::string bytes;
  const int fd = ::open("deformation.txt", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

bool is_expected_end(int status) {
  return status == 0 || status == usage_stop_status || status == failed_stop_status || status == 24 || status == 59 ||
         status == 64;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::prepare_in_process_runs();
  // Standard output would fill the fuzzer's log with success lines.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, 1);
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/defslice_fuzz_XXXXXX";
  FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  run_directory = pattern;
  starting_directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(starting_directory >= 0, "cannot open the working directory");
  std::atexit(remove_run_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(bytes, '\0', size);
  std::string time = "0";
  const char* model = bytes;
  std::size_t model_size = size;
  if (nul != nullptr) {
    const std::size_t time_length = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
    time.assign(bytes, time_length);
    model = bytes + time_length + 1;
    model_size = size - time_length - 1;
  }
  FUZZ_CHECK(::chdir(run_directory.c_str()) == 0, "chdir");
  write_model(model, model_size);
  ::unlink("deformation.txt");

  static char program[] = "defslice";
  std::string model_name = "model.txt";
  char* argv[] = {program, model_name.data(), time.data(), nullptr};
  const int status = fuzz::run_to_end([&] {
    start_run(3, argv);
    run_driver();
    finish_run();
  });
  const std::string slice = status == 0 ? slice_file() : std::string();
  const bool slice_exists = ::access("deformation.txt", F_OK) == 0;
  FUZZ_CHECK(::fchdir(starting_directory) == 0, "fchdir");
  FUZZ_CHECK(status != -1, "finish_run returned");
  FUZZ_CHECK(is_expected_end(status), "the run ended with status %d", status);
  // Every fault of the input and every stop comes before the output stage.
  FUZZ_CHECK(status == 0 || !slice_exists, "the run ended with %d after creating the slice file", status);
  if (status == 0) {
    FUZZ_CHECK(slice.size() % 46 == 0, "slice file of %zu bytes", slice.size());
    for (std::size_t at = 0; at < slice.size(); at += 46) {
      FUZZ_CHECK(slice.find('\n', at) == at + 45, "slice line at byte %zu is not 45 characters", at);
    }
  }
  return 0;
}
