// What the exporter does with a header that claims more than its file holds, with a model
// fed through a FIFO or a pipe, and with too little memory: the line and status that
// defslice-info --check gives for the same bytes in a regular file, or one line of its
// own, at once, with no temporary file left and memory that grows with what was read.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "export/export_run.h"
#include "info/info_run.h"

namespace defslice::export_test {
namespace {

using testing::names_in;

// Every run is limited to this address space (the exporter needs less than 100 MiB for
// the example model), so that a claim taken at its word fails fast instead of taking the
// machine's memory. The address sanitizer reserves terabytes of shadow memory: its runs
// go without the limit, and its allocator refuses the claims itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t export_address_space = RLIM_INFINITY;
#else
constexpr rlim_t export_address_space = rlim_t{256} << 20;
#endif

// A run that has not ended by then is taken to wait for input that never comes.
constexpr auto longest_run = std::chrono::seconds(60);

enum class input_kind { file, fifo, pipe };

const char* kind_name(input_kind kind) {
  switch (kind) {
    case input_kind::file: return "regular file";
    case input_kind::fifo: return "FIFO";
    case input_kind::pipe: return "pipe";
  }
  return "";
}

std::string example_model() { return testing::read_file(std::string(DEFSLICE_EXAMPLES) + "/model.txt"); }

// The example model with the last value of line `line` (from 1) replaced by `value`.
std::string with_last_value(std::size_t line, const std::string& value) {
  std::string text = example_model();
  std::size_t start = 0;
  for (std::size_t n = 1; n < line; ++n) start = text.find('\n', start) + 1;
  const std::size_t end = text.find('\n', start);
  const std::size_t last = text.rfind(' ', end) + 1;
  return text.replace(last, end - last, value);
}

std::string last_line(const std::string& text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  const std::size_t start = line.rfind('\n');
  return start == std::string::npos ? line : line.substr(start + 1);
}

// `text` with every occurrence of `from` replaced by "MODEL".
std::string named_model(std::string text, const std::string& from) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 5)) {
    text.replace(at, from.size(), "MODEL");
  }
  return text;
}

// defslice-info --check's fault line for `model` in a regular file, the model's name and
// path in it written MODEL, and its status.
struct reference_fault {
  std::string line;
  int status = 0;
};

reference_fault checked(const std::string& model) {
  work_dir dir;
  dir.write("model.txt", model);
  const tool_result check = info_test::run_info(dir, {"--check", "model.txt"});
  const std::string line = named_model(named_model(last_line(check.output), dir.file("model.txt")), "model.txt");
  return {line + "\n", check.exit_code()};
}

// Writes `bytes` to `fd` as far as its reader takes them, then closes it.
void feed(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reader has gone
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// One run of the exporter in `dir` on the bytes `model`, given as `kind`: the regular file
// model.txt, the FIFO model.fifo, or a pipe named /dev/fd/N; a FIFO or a pipe is fed by a
// thread of the test. `arguments` come before the model's name. The error's mentions of the
// model's name are written MODEL.
struct export_outcome {
  tool_result result;
  std::string error;
  bool hung = false;
};

export_outcome export_from(const work_dir& dir, input_kind kind, const std::string& model,
                           std::vector<std::string> arguments) {
  std::string name = "model.txt";
  int pipe_ends[2] = {-1, -1};
  if (kind == input_kind::file) dir.write(name, model);
  if (kind == input_kind::fifo) {
    name = "model.fifo";
    EXPECT_EQ(::mkfifo(dir.file(name).c_str(), 0666), 0) << std::strerror(errno);
  }
  if (kind == input_kind::pipe) {
    // The child inherits the reading end alone: the test's is the only writer.
    EXPECT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0) << std::strerror(errno);
    ::fcntl(pipe_ends[0], F_SETFD, 0);
    name = "/dev/fd/" + std::to_string(pipe_ends[0]);
  }
  arguments.push_back(name);
  testing::child_options child;
  child.arguments = arguments;
  child.directory = dir.path();
  child.input_from_null = true;
  child.output_file = dir.root() + "/export-stdout";
  child.error_file = dir.root() + "/export-stderr";
  child.address_space_limit = export_address_space;
  void (*previous)(int) = ::signal(SIGPIPE, SIG_IGN);
  testing::child_process exporter(DEFSLICE_EXPORT_EXE, child);
  std::atomic<bool> ended{false};
  std::thread writer;
  if (kind == input_kind::pipe) {
    ::close(pipe_ends[0]);
    writer = std::thread(feed, pipe_ends[1], model);
  }
  if (kind == input_kind::fifo) {
    // The FIFO opens for writing once the exporter has opened it for reading.
    writer = std::thread([&] {
      const std::string fifo = dir.file(name);
      while (!ended) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          ::fcntl(fd, F_SETFL, 0);
          feed(fd, model);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  export_outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + longest_run;
  while (exporter.running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  outcome.hung = exporter.running();
  if (outcome.hung) exporter.send(SIGKILL);
  outcome.result = exporter.finish();
  ended = true;
  if (writer.joinable()) writer.join();
  ::signal(SIGPIPE, previous);
  if (kind == input_kind::fifo) ::unlink(dir.file(name).c_str());
  if (kind == input_kind::file) ::unlink(dir.file(name).c_str());
  const std::string path = name[0] == '/' ? name : dir.file(name);
  outcome.error = named_model(named_model(outcome.result.error, path), name);
  return outcome;
}

constexpr input_kind every_kind[] = {input_kind::file, input_kind::fifo, input_kind::pipe};

TEST(export_claims, a_header_claiming_more_points_than_the_file_holds_ends_at_once) {
  // 53 bytes whose header claims 2147483647 x 2147483647 points of one level: taken at
  // its word, a band of one row is 16 GiB.
  const std::string model = "1 90 0 0 0 1 1 2147483647 2147483647\n  0.00\n0 90 1.5\n";
  const reference_fault reference = checked(model);
  ASSERT_EQ(reference.status, 24) << reference.line;
  for (const input_kind kind : every_kind) {
    for (const char* chunk_rows : {"", "1"}) {
      SCOPED_TRACE(std::string(kind_name(kind)) + (*chunk_rows != '\0' ? ", chunks of one row" : ""));
      work_dir dir;
      std::vector<std::string> arguments{"-o", "out.nc"};
      if (*chunk_rows != '\0') arguments.insert(arguments.end(), {"--chunk-rows", chunk_rows});
      const export_outcome exported = export_from(dir, kind, model, arguments);
      ASSERT_FALSE(exported.hung);
      EXPECT_EQ(exported.result.exit_code(), reference.status) << exported.result.error;
      EXPECT_EQ(exported.error, reference.line);
      EXPECT_EQ(exported.result.output, "");
      EXPECT_LT(exported.result.max_rss_kib, 128 * 1024);
      EXPECT_TRUE(names_in(dir.path()).empty()) << ::testing::PrintToString(names_in(dir.path()));
    }
  }
}

TEST(export_claims, a_model_through_a_fifo_or_a_pipe_ends_as_the_same_bytes_in_a_file) {
  // The example model is 460 kB: its writer is still writing, past the pipe's buffer,
  // when the exporter meets a fault at line 1000; or it has gone after the first 100 kB.
  struct model_case {
    const char* name;
    std::string text;
  };
  const model_case cases[] = {
      {"a bad value deep in the grid", with_last_value(1000, "1.2x")},
      {"a writer that goes away early", example_model().substr(0, 100000)},
      {"a bad value in the last point", with_last_value(3315, "1.2.3")},
  };
  for (const model_case& c : cases) {
    const reference_fault reference = checked(c.text);
    ASSERT_NE(reference.status, 0) << c.name;
    for (const input_kind kind : every_kind) {
      for (const bool two_parts : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + kind_name(kind) + (two_parts ? ", chunks of one row" : ""));
        work_dir dir;
        std::vector<std::string> arguments{"-o", "out.nc"};
        if (two_parts) arguments.insert(arguments.end(), {"--chunk-rows", "1"});
        const export_outcome exported = export_from(dir, kind, c.text, arguments);
        ASSERT_FALSE(exported.hung) << "the exporter still ran after the model's fault";
        EXPECT_EQ(exported.result.exit_code(), reference.status);
        EXPECT_EQ(exported.error, reference.line);
        EXPECT_EQ(exported.result.output, "");
        EXPECT_TRUE(names_in(dir.path()).empty()) << ::testing::PrintToString(names_in(dir.path()));
      }
    }
  }
}

TEST(export_claims, memory_that_cannot_be_had_ends_with_one_line) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "runs under an address-space limit, which the address sanitizer cannot take";
#else
  // A sound model of 5000 levels and one row of 20000 points (290 kB with repeat counts):
  // a band of its row takes 400 MB, more than the 256 MiB the run may map. In a regular
  // file the band is allocated at once; through a FIFO it grows on the reader's thread
  // as the points come, until it cannot.
  constexpr int ntimes = 5000;
  constexpr int nlon = 20000;
  std::string model = std::to_string(ntimes) + " 0.0 0.0 0 0 1.0 0.018 1 " + std::to_string(nlon) + "\n";
  for (int k = 0; k < ntimes; ++k) {
    char field[8];
    std::snprintf(field, sizeof field, "%6.2f", k * 0.01);
    model += field;
    if (k % 10 == 9 || k + 1 == ntimes) model += "\n";
  }
  const std::string point = "0 0 " + std::to_string(ntimes) + "*0.5\n";
  for (int j = 0; j < nlon; ++j) model += point;
  ASSERT_EQ(checked(model).status, 0);
  for (const input_kind kind : every_kind) {
    SCOPED_TRACE(kind_name(kind));
    work_dir dir;
    dir.write("out.nc", "an older export");
    const export_outcome exported = export_from(dir, kind, model, {"-o", "out.nc"});
    ASSERT_FALSE(exported.hung);
    EXPECT_EQ(exported.result.exit_code(), 1);
    EXPECT_EQ(exported.error, "defslice-export: out of memory: MODEL needs more memory than the system gives\n");
    EXPECT_EQ(exported.result.output, "");
    EXPECT_EQ(dir.read("out.nc"), "an older export");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.nc"});
  }
#endif
}

}  // namespace
}  // namespace defslice::export_test
