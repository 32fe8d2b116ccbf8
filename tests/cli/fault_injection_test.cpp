// Faults arranged around whole runs of the tool: a slice write that fails part way, a
// kill at a random moment of the output, model files that are not plain files, and a
// model line far longer than any buffer the reader starts with.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli/fields.h"
#include "cli/tool_run.h"
#include "cli/fault_run.h"

namespace defslice::robustness {
namespace {

using cli::is_diagnostic;
using cli::tool_result;

constexpr std::size_t slice_line = 46;  // three 15-column fields and a line feed

// Two time levels (0 and 1000) and an nlat x nlon grid whose differences are all
// different, so that every slice line differs from the others.
std::string grid_model(int nlat, int nlon) {
  std::string model =
      "2 45.0 10.0 0 0 0.5 0.25 " + std::to_string(nlat) + " " + std::to_string(nlon) + "\n  0.00  1.00\n";
  for (int i = 0; i < nlat * nlon; ++i) model += "0 0 0 " + std::to_string(i) + ".5\n";
  return model;
}

// The slice of a full run of the same model, for comparing what a broken run left.
std::string full_slice(const std::string& model) {
  work_dir dir;
  dir.write("model.txt", model);
  const tool_result result = cli::run_tool(dir, {"model.txt", "1000"});
  EXPECT_EQ(result.exit_code(), 0) << result.error;
  return dir.read("deformation.txt");
}

std::size_t page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// True when `slice` is whole slice lines: a multiple of the line length, with a line
// feed exactly at the end of each line and nowhere else.
::testing::AssertionResult whole_lines(const std::string& slice) {
  if (slice.size() % slice_line != 0) {
    return ::testing::AssertionFailure() << "slice file of " << slice.size() << " bytes ends inside a line";
  }
  for (std::size_t at = 0; at < slice.size(); at += slice_line) {
    if (slice.find('\n', at) != at + slice_line - 1) {
      return ::testing::AssertionFailure() << "line at byte " << at << " is not " << slice_line - 1 << " characters";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(slice_write_failure, a_file_size_limit_keeps_every_earlier_line_whole_and_reports_38) {
  const std::string model = grid_model(10, 30);
  const std::string reference = full_slice(model);
  ASSERT_EQ(reference.size(), 300 * slice_line);
  // Limits at a line boundary and inside a line. The system cuts the write that reaches
  // the limit; of that line, the bytes it accepted stay behind, and nothing after them.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{45}, rlim_t{46}, rlim_t{920}, rlim_t{1000}, rlim_t{6901}}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    work_dir dir;
    dir.write("model.txt", model);
    fault_options options;
    options.file_size_limit = limit;
    options.ignore_file_size_signal = true;
    const tool_result result = run_with_faults(dir, {"model.txt", "1000"}, options);
    EXPECT_EQ(result.exit_code(), 38);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(is_diagnostic(result.error, std::string("recio: ") + std::strerror(EFBIG) +
                                                "\nrecio: severe (38): error during write, unit 30, file " +
                                                dir.file("deformation.txt") + "\n"));
    const std::string slice = dir.read("deformation.txt");
    EXPECT_EQ(slice.size(), limit);
    const std::size_t whole = limit / slice_line * slice_line;
    EXPECT_TRUE(whole_lines(slice.substr(0, whole)));
    EXPECT_TRUE(reference.compare(0, slice.size(), slice) == 0) << "the slice file is not the start of the full slice";
  }
}

TEST(slice_kill, sigkill_during_the_output_leaves_whole_lines_from_the_start) {
  const std::string model = grid_model(400, 500);
  const std::string reference = full_slice(model);
  ASSERT_EQ(reference.size(), 200000 * slice_line);
  std::random_device device;
  const unsigned seed = device();
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> moment(1, reference.size() - 1);
  for (int trial = 0; trial < 4; ++trial) {
    const std::size_t kill_at = moment(random);
    SCOPED_TRACE("killed once the slice file had " + std::to_string(kill_at) + " bytes");
    work_dir dir;
    dir.write("model.txt", model);
    started_tool tool(dir, {"model.txt", "1000"});
    const std::string slice_path = dir.file("deformation.txt");
    struct stat status;
    while (tool.running() &&
           !(::stat(slice_path.c_str(), &status) == 0 && static_cast<std::size_t>(status.st_size) >= kill_at)) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(tool.pid(), SIGKILL);
    const tool_result result = tool.wait();
    const std::string slice = dir.read("deformation.txt");
    // Each line is one write call, and SIGKILL cannot be caught; but Linux copies a write
    // into the file page by page and gives up between pages once the process is being
    // killed. A line that straddles a page boundary can thus be cut exactly there, and
    // only there: the file then ends at a multiple of the page size with the start of
    // the right line.
    const bool cut_at_page = slice.size() % slice_line != 0 && slice.size() % page_size() == 0;
    EXPECT_TRUE(whole_lines(cut_at_page ? slice.substr(0, slice.size() / slice_line * slice_line) : slice));
    EXPECT_TRUE(reference.compare(0, slice.size(), slice) == 0) << "the slice file is not the start of the full slice";
    if (result.killed_by() != SIGKILL) {
      EXPECT_EQ(slice.size(), reference.size()) << "the run ended by itself before the kill";
    }
  }
}

// The model file is argument 1 of the run; the fault is what stands at that name.
struct model_kind_row {
  const char* what;
  int status;
  std::string system_error;  // the system error line's text, or empty
  std::string message;       // the diagnostic text up to the file name
};

TEST(model_file_kind, a_directory_or_an_empty_device_ends_with_its_diagnostic) {
  {
    work_dir dir;
    ASSERT_EQ(::mkdir(dir.file("model.txt").c_str(), 0777), 0);
    const tool_result result = cli::run_tool(dir, {"model.txt", "1000"});
    EXPECT_EQ(result.exit_code(), 30);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(is_diagnostic(result.error, std::string("recio: ") + std::strerror(EISDIR) +
                                                "\nrecio: severe (30): open failure, unit 10, file " +
                                                dir.file("model.txt") + "\n"));
    EXPECT_FALSE(dir.exists("deformation.txt"));
  }
  {
    // A device that reads as an empty file: the header read meets the end of the file.
    work_dir dir;
    ASSERT_EQ(::symlink("/dev/null", dir.file("model.txt").c_str()), 0);
    const tool_result result = cli::run_tool(dir, {"/dev/null", "1000"});
    EXPECT_EQ(result.exit_code(), 24);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(is_diagnostic(result.error, "recio: severe (24): end-of-file during read, unit 10, file /dev/null\n"));
    const tool_result linked = cli::run_tool(dir, {"model.txt", "1000"});
    EXPECT_EQ(linked.exit_code(), 24);
    EXPECT_TRUE(is_diagnostic(
        linked.error, "recio: severe (24): end-of-file during read, unit 10, file " + dir.file("model.txt") + "\n"));
    EXPECT_FALSE(dir.exists("deformation.txt"));
  }
}

TEST(model_file_kind, a_fifo_fed_in_small_pieces_reads_like_the_file) {
  const std::string model = grid_model(4, 5);
  const std::string reference = full_slice(model);
  work_dir dir;
  ASSERT_EQ(::mkfifo(dir.file("model.fifo").c_str(), 0666), 0);
  started_tool tool(dir, {"model.fifo", "1000"});
  // Opening for writing waits until the tool has opened the other end.
  const int fifo = ::open(dir.file("model.fifo").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0) << std::strerror(errno);
  // Pieces that split numbers and records, with pauses, so that reads return short.
  void (*previous)(int) = ::signal(SIGPIPE, SIG_IGN);
  for (std::size_t at = 0; at < model.size(); at += 7) {
    const std::size_t n = std::min<std::size_t>(7, model.size() - at);
    ASSERT_EQ(::write(fifo, model.data() + at, n), static_cast<ssize_t>(n)) << std::strerror(errno);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ::close(fifo);
  ::signal(SIGPIPE, previous);
  const tool_result result = tool.wait();
  EXPECT_EQ(result.exit_code(), 0) << result.error;
  EXPECT_EQ(result.output, cli::success_output);
  EXPECT_TRUE(dir.read("deformation.txt") == reference) << "the slice differs from that of the same model in a file";
}

TEST(model_file_kind, a_fifo_whose_writer_stops_early_ends_with_end_of_file) {
  // A truncated model fed through a FIFO: once its writer has closed, the read meets the
  // end of the file, as it would in a regular file, instead of waiting for more.
  const std::string model = grid_model(4, 5);
  work_dir dir;
  dir.write("deformation.txt", "an older slice\n");
  ASSERT_EQ(::mkfifo(dir.file("model.fifo").c_str(), 0666), 0);
  started_tool tool(dir, {"model.fifo", "1000"});
  const int fifo = ::open(dir.file("model.fifo").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0) << std::strerror(errno);
  const std::size_t half = model.size() / 2;
  ASSERT_EQ(::write(fifo, model.data(), half), static_cast<ssize_t>(half)) << std::strerror(errno);
  ::close(fifo);
  for (int waited = 0; tool.running() && waited < 2000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool hung = tool.running();
  if (hung) tool.send(SIGKILL);
  const tool_result result = tool.wait();
  ASSERT_FALSE(hung) << "the tool still waited for input 20 s after the FIFO's writer closed";
  EXPECT_EQ(result.exit_code(), 24);
  EXPECT_TRUE(is_diagnostic(
      result.error, "recio: severe (24): end-of-file during read, unit 10, file " + dir.file("model.fifo") + "\n"));
  EXPECT_EQ(dir.read("deformation.txt"), "an older slice\n");
}

// Writes `count` copies of `piece` to the end of the file, in large blocks.
void append_repeated(const std::string& path, const std::string& piece, std::size_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  std::string block;
  const std::size_t per_block = std::max<std::size_t>(1, (std::size_t{1} << 20) / piece.size());
  for (std::size_t i = 0; i < per_block; ++i) block += piece;
  for (std::size_t done = 0; done < count; done += per_block) {
    const std::size_t n = std::min(per_block, count - done);
    out.write(block.data(), static_cast<std::streamsize>(n * piece.size()));
  }
  ASSERT_TRUE(out.good()) << path;
}

TEST(long_model_line, a_grid_line_of_300_megabytes_grows_the_buffer_and_is_read) {
  // The only grid record is the last line, without a line feed: its three values come
  // first and 150 million further values follow that the read never takes.
  work_dir dir;
  dir.write("model.txt", "2 45.0 10.0 0 0 0.5 0.25 1 1\n  0.00  1.00\n0 0 1.25 3.5");
  append_repeated(dir.file("model.txt"), " 7", std::size_t{150} * 1000 * 1000);
  struct stat model_status;
  ASSERT_EQ(::stat(dir.file("model.txt").c_str(), &model_status), 0);
  ASSERT_GT(model_status.st_size, 300'000'000);
  const tool_result result = cli::run_tool(dir, {"model.txt", "1000"});
  EXPECT_EQ(result.exit_code(), 0) << result.error;
  EXPECT_EQ(result.output, cli::success_output);
  EXPECT_EQ(dir.read("deformation.txt"),
            cli::record(cli::fixed("-10.00000"), cli::fixed("45.00000"), cli::fixed("2.250000")));
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(long_model_line, a_buffer_that_cannot_grow_reports_98) {
  // A 24 MB header line of blanks in a process that may map only 16 MB: the connection
  // buffer cannot double far enough to hold it.
  work_dir dir;
  dir.write("model.txt", "");
  append_repeated(dir.file("model.txt"), "        ", std::size_t{3} * 1000 * 1000);
  fault_options options;
  options.address_space_limit = rlim_t{16} << 20;
  const tool_result result = run_with_faults(dir, {"model.txt", "1000"}, options);
  EXPECT_EQ(result.exit_code(), 98);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(is_diagnostic(result.error,
                            "recio: severe (98): cannot allocate memory for the file buffer - out of memory, unit 10, "
                            "file " +
                                dir.file("model.txt") + "\n"));
}
#endif

}  // namespace
}  // namespace defslice::robustness
