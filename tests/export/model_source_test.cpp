// The model source's faults are worded from the fault its reader met, for the grid's
// first part (the source's own reader) and its second (the reader of grid_part), as
// defslice-info --check words them: never by reading the file again, which may have
// changed since (or be a pipe).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "export/model_source.h"
#include "info/info_run.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::exporter {
namespace {

using info_test::run_info;
using info_test::tool_result;
using info_test::work_dir;

std::string example_model() { return testing::read_file(std::string(DEFSLICE_EXAMPLES) + "/model.txt"); }

std::string last_line(const std::string& text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line.substr(line.rfind('\n') + 1);
}

// Reads points from `points` up to a fault, at most `count`: its message number, 0 when none.
int read_to_fault(point_reader& points, std::uint64_t count, std::size_t picks) {
  std::vector<float> picked(picks + model_reader_padding);
  for (std::uint64_t n = 0; n < count; ++n) {
    if (int message = points.read_point(picked.data()); message != 0) return message;
  }
  return 0;
}

TEST(model_source, a_fault_is_worded_from_the_reader_that_met_it) {
  const scoped_floating_point_mode mode(true);
  // The example model's grid: 46 x 72 points, one record each after three lines.
  const std::string model = example_model();
  const std::string damaged_early = [&] {
    std::string text = model;
    return text.replace(text.find("-45.9681"), 8, "-45.9z81");
  }();
  const std::string damaged_last = model.substr(0, model.rfind(' ') + 1) + "1.2.3\n";
  struct part_case {
    const char* name;
    std::string text;
    bool second_part;  // read by the reader of the grid's second half
  };
  const part_case cases[] = {
      {"a fault in the first part", damaged_early, false},
      {"a fault in the last point, read by the second part", damaged_last, true},
  };
  for (const part_case& c : cases) {
    SCOPED_TRACE(c.name);
    work_dir dir;
    const std::string path = dir.file("model.txt");
    dir.write("model.txt", c.text);
    const tool_result check = run_info(dir, {"--check", path});
    ASSERT_NE(check.exit_code(), 0);

    const std::unique_ptr<model_source> source = make_model_source();
    ASSERT_EQ(source->open(path), 0);
    std::vector<std::size_t> picks(source->header().time_count());
    std::iota(picks.begin(), picks.end(), std::size_t{0});
    source->start_grid(picks);
    const std::uint64_t points = source->header().point_count();
    const std::uint64_t first_points = points / 2;
    std::unique_ptr<grid_part> second = source->part_after(first_points);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->find_start());
    point_reader& reader = c.second_part ? static_cast<point_reader&>(*second) : *source;
    const int message = c.second_part ? read_to_fault(*second, points - first_points, picks.size())
                                      : read_to_fault(*source, first_points, picks.size());
    ASSERT_EQ(message, check.exit_code());
    // The file now holds a sound model: only the fault met can word the fault.
    dir.write("model.txt.new", model);
    ASSERT_EQ(std::rename(dir.file("model.txt.new").c_str(), path.c_str()), 0);
    const shown_fault fault = reader.describe_fault(message);
    EXPECT_EQ(fault.line, last_line(check.output));
    EXPECT_EQ(fault.status, check.exit_code());
  }
}

}  // namespace
}  // namespace defslice::exporter
