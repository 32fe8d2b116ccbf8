// defslice-info's check against defslice on the same files: the fuzz corpora and
// generated models, each inspected as --check inspects it (in this process) and run by
// defslice; the status and the message number agree, and so does the diagnostic line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "info/info_run.h"
#include "info/inspection.h"
#include "info/model_maker.h"

namespace defslice::info_test {
namespace {

// The diagnostic line of the tool's standard error ("recio: severe (N): ..."), or "".
std::string diagnostic_line(const std::string& error) {
  for (const std::string& line : testing::split_lines(error)) {
    if (line.rfind("recio: severe (", 0) == 0) return line;
  }
  return "";
}

// Inspects `model` and runs the tool on it; returns false when the comparison does not
// apply (the tool stopped for memory it could not allocate).
bool agree(const std::string& what, const std::string& model) {
  work_dir dir;
  dir.write("model.txt", model);
  const info::inspection result = info::inspect(dir.file("model.txt"), info::depth::check);
  // A TIME that selects a level, when there is one.
  std::string time = "0";
  for (const info::level_choice& level : result.levels) {
    if (level.selectable) {
      time = level.time;
      break;
    }
  }
  const cli::tool_result tool_run = cli::run_tool(dir, {"model.txt", time}, {{"TXR_DISABLE_STACK_TRACE=1"}});
  if (tool_run.output.rfind(" problem allocating", 0) == 0) return false;
  EXPECT_EQ(result.status, tool_run.exit_code()) << what << " TIME " << time << "\n" << tool_run.output;
  EXPECT_EQ(result.diagnostic, diagnostic_line(tool_run.error)) << what;
  return true;
}

std::string model_of_fuzz_input(const std::string& corpus, const std::string& bytes) {
  // The run target's input is the time argument, a NUL byte, then the model.
  if (corpus != "fuzz_run") return bytes;
  const std::size_t nul = bytes.find('\0');
  return nul == std::string::npos ? bytes : bytes.substr(nul + 1);
}

// Every input of a corpus (every `stride`-th one) as a model file.
void expect_corpus_reads_alike(const std::string& corpus, std::size_t stride, std::size_t first = 0) {
  const std::filesystem::path folder = std::filesystem::path(DEFSLICE_FUZZ_CORPORA) / corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::size_t compared = 0;
  std::size_t skipped = 0;
  for (std::size_t i = first; i < files.size(); i += stride) {
    const std::string model = model_of_fuzz_input(corpus, testing::read_file(files[i].string()));
    if (agree(corpus + "/" + files[i].filename().string(), model)) {
      ++compared;
    } else {
      ++skipped;
    }
  }
  EXPECT_GT(compared, files.size() / stride / 2) << corpus;
  EXPECT_LT(skipped, compared / 10 + 1) << corpus;
}

// Every input of the whole-run corpus, in two halves (the even and the odd ones) that
// CTest may run side by side; every fourth or eighth input of the readers' corpora,
// whose inputs are not model files and mostly end in the header.
TEST(differential, whole_run_corpus_reads_alike_even) { expect_corpus_reads_alike("fuzz_run", 2, 0); }
TEST(differential, whole_run_corpus_reads_alike_odd) { expect_corpus_reads_alike("fuzz_run", 2, 1); }
TEST(differential, free_form_corpus_reads_alike) { expect_corpus_reads_alike("fuzz_free_form_reader", 4); }
TEST(differential, fixed_field_corpus_reads_alike) { expect_corpus_reads_alike("fuzz_fixed_field_reader", 8); }
TEST(differential, plain_record_corpus_reads_alike) { expect_corpus_reads_alike("fuzz_real_record", 8); }

TEST(differential, generated_models_damaged_anywhere_read_alike) {
  const grid_shape shape{
      .ntimes = 12, .lat_first = 30, .lon_shift = 180, .lat_step = 1, .lon_step = 2, .nlat = 3, .nlon = 4};
  const std::string model = grid_model(shape);
  // Each damage at many places of the model: every 7th byte replaced, and the file cut
  // there.
  const std::vector<std::string> damages = {"x", "1.2.3", "'q'", "1e39", ",,", "/", "*", "\x1a\n", "T", "\r\r"};
  std::size_t d = 0;
  for (std::size_t at = 0; at < model.size(); at += 7, ++d) {
    std::string damaged = model;
    damaged.replace(at, 1, damages[d % damages.size()]);
    agree("damage at byte " + std::to_string(at), damaged);
    agree("cut at byte " + std::to_string(at), model.substr(0, at));
  }
}

}  // namespace
}  // namespace defslice::info_test
