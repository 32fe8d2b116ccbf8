// Every value of an export, as xarray reads it, against the slice that defslice itself
// writes for that level's TIME: the longitude, the latitude and the change of every
// point, line by line, on generated and hand-written models.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "textio/convert/number_format.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::export_test {
namespace {

// Read in two parts of two rows each (chunks of one row), the second reader starts where
// the first would have ended had every point before taken one record. Here the third row
// opens with a point over three records, which it reads whole.
constexpr const char* third_row_over_three_records_model =
    "3 10.0 0.0 0 0 2.5 90.0 4 4\n"
    "  0.00  1.00  2.00\n"
    "0 10 1 2 3\n90 10 4 5 6\n180 10 7 8 9\n270 10 10 11 12\n"
    "0 7.5 13 14 15\n90 7.5 -1 -2 -3\n180 7.5 -4 -5 -6\n270 7.5 -7 -8 -9\n"
    "0 5\n 1.5 2.5\n 3.5\n90 5 0.4 0.5 0.6\n180 5 0.7 0.8 0.9\n270 5 1.0 1.1 1.2\n"
    "0 2.5 1 1 1\n90 2.5 2 2 2\n180 2.5 3 3 3\n270 2.5 4 4 4\n";

// Here the second row ends with a point over two records, so the second reader starts
// one record early, on a record whose words after the point's values are never read:
// it meets a fault that the file does not have, and the first reader reads on.
constexpr const char* second_row_over_two_records_model =
    "3 10.0 0.0 0 0 2.5 90.0 4 2\n"
    "  0.00  1.00  2.00\n"
    "0 10 1 2 3\n90 10 4 5 6\n"
    "0 7.5 7 8 9\n90 7.5\n 10 11 12 not read\n"
    "0 5 -1 -2 -3\n90 5 -4 -5 -6\n"
    "0 2.5 0.5 0.25 0.125\n90 2.5 8 16 32\n";

// A time table that falls, so the levels cannot be a time coordinate.
constexpr const char* falling_times_model =
    "3 0.5 -10.0 0 0 0.5 0.25 2 3\n"
    "  2.00  1.00  3.00\n"
    "10 0.5 1 2 3\n10.25 0.5 4 5 6\n10.5 0.5 7 8 9\n"
    "10 0 -1 -2 -3\n10.25 0 -4 -5 -6\n10.5 0 -7 -8 -9\n";

struct exactness_case {
  const char* name;
  std::vector<std::string> generator;  // defslice-make-model options; empty: `text`
  const char* text;
  std::vector<std::string> options;  // of defslice-export
  const char* dimension;
  std::vector<int> levels;  // the levels exported
};

std::vector<int> counted(int n) {
  std::vector<int> levels;
  for (int k = 1; k <= n; ++k) levels.push_back(k);
  return levels;
}

std::string field(float value) {
  char text[real_field_width];
  format_real_item(value, text);
  return std::string(text, real_field_width);
}

// The slice that the export holds for level k, in defslice's layout: the longitude
// lowered by 360 from 180 on, as the slice shows it.
std::string slice_of(const read_export& file, std::size_t k) {
  const scoped_floating_point_mode mode(true);
  std::string text;
  for (std::size_t i = 0; i < file.nlat; ++i) {
    const std::string lat = field(as_float(file.lat[i]));
    for (std::size_t j = 0; j < file.nlon; ++j) {
      float lon = as_float(file.lon[j]);
      if (lon >= 180.0f) lon = lon - 360.0f;
      text += field(lon) + lat + field(as_float(file.change[k][i * file.nlon + j])) + "\n";
    }
  }
  return text;
}

// The first line where two slices differ, for the message.
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::size_t line = 0, at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
    if (expected[at++] == '\n') ++line;
  }
  const std::size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  return "line " + std::to_string(line + 1) + ": expected \"" + expected.substr(from, 45) + "\", defslice wrote \"" +
         actual.substr(from, 45) + "\"";
}

TEST(export_exactness, every_level_is_the_slice_defslice_writes_for_its_time) {
  DEFSLICE_NEED_CLIENT(debian_python, "import xarray, netCDF4");
  const exactness_case cases[] = {
      {"plain", {"--nlat", "6", "--nlon", "8", "--ntimes", "5", "--seed", "3"}, "", {}, "time", counted(5)},
      {"messy", {"--nlat", "5", "--nlon", "7", "--ntimes", "4", "--messy", "--seed", "4"}, "", {}, "time", counted(4)},
      // Columns from 0 to 345: the slice writes 180 and above lowered, the file keeps them.
      {"from 0 east", {"--nlat", "3", "--nlon", "24", "--ntimes", "3"}, "", {}, "time", counted(3)},
      {"from 180 west",
       {"--nlat", "3", "--nlon", "24", "--ntimes", "3", "--lon-shift", "180"},
       "",
       {},
       "time",
       counted(3)},
      {"one row", {"--nlat", "1", "--nlon", "9", "--ntimes", "3"}, "", {}, "time", counted(3)},
      {"one column", {"--nlat", "9", "--nlon", "1", "--ntimes", "3"}, "", {}, "time", counted(3)},
      {"one point, one level", {"--nlat", "1", "--nlon", "1", "--ntimes", "1"}, "", {}, "time", counted(1)},
      // Levels 2 and 3 share a time: only the last is selected; the levels are a dimension.
      {"a table with duplicates",
       {"--nlat", "4", "--nlon", "5", "--times", "0,1.5,1.5,2"},
       "",
       {},
       "level",
       counted(4)},
      {"a table over ten fields", {"--nlat", "2", "--nlon", "3", "--ntimes", "13"}, "", {}, "time", counted(13)},
      {"NaN and infinities", {}, special_values_model, {}, "time", counted(3)},
      {"falling times", {}, falling_times_model, {}, "level", counted(3)},
      {"some levels, changes only",
       {"--nlat", "4", "--nlon", "6", "--ntimes", "8"},
       "",
       {"--levels", "7,3-4", "--variables", "change", "--deflate", "0"},
       "time",
       {3, 4, 7}},
      {"levels in a falling table", {}, falling_times_model, {"--levels", "2-3"}, "time", {2, 3}},
      {"stronger deflate", {"--nlat", "5", "--nlon", "5", "--ntimes", "3"}, "", {"--deflate", "9"}, "time", counted(3)},
      // Chunks of one or a few rows: the grid is read in two parts at once. The second
      // reader's guess of where its part starts holds on a plain model; on the others a
      // point before it takes more than one record, and the first reader reads on
      // through the second part (whose reader may meet a fault that is none).
      {"two parts, plain",
       {"--nlat", "7", "--nlon", "8", "--ntimes", "5", "--seed", "5"},
       "",
       {"--chunk-rows", "1"},
       "time",
       counted(5)},
      {"two parts, uneven bands",
       {"--nlat", "7", "--nlon", "3", "--ntimes", "4", "--seed", "6"},
       "",
       {"--chunk-rows", "3", "--deflate", "0"},
       "time",
       counted(4)},
      {"two parts, messy",
       {"--nlat", "6", "--nlon", "7", "--ntimes", "4", "--messy", "--seed", "7"},
       "",
       {"--chunk-rows", "1"},
       "time",
       counted(4)},
      {"two parts, a point over two records before the second",
       {},
       second_row_over_two_records_model,
       {"--chunk-rows", "1"},
       "time",
       counted(3)},
      {"two parts, a point over three records opening the second",
       {},
       third_row_over_three_records_model,
       {"--chunk-rows", "1"},
       "time",
       counted(3)},
  };
  // Every case exported in a folder of its own, then all read by one run of xarray.
  const std::size_t count = std::size(cases);
  std::vector<std::unique_ptr<work_dir>> dirs;
  std::vector<std::string> files;
  for (const exactness_case& c : cases) {
    SCOPED_TRACE(c.name);
    const work_dir& dir = *dirs.emplace_back(std::make_unique<work_dir>());
    if (c.generator.empty()) {
      dir.write("model.txt", c.text);
    } else {
      std::vector<std::string> arguments = c.generator;
      arguments.insert(arguments.end(), {"-o", "model.txt"});
      ASSERT_EQ(run_program(DEFSLICE_MAKE_MODEL_EXE, dir, arguments).exit_code(), 0);
    }
    std::vector<std::string> arguments = c.options;
    arguments.push_back("model.txt");
    const tool_result exported = run_export(dir, arguments);
    ASSERT_EQ(exported.exit_code(), 0) << exported.error;
    // A note on standard error when, and only when, the levels cannot be a time axis.
    EXPECT_EQ(exported.error.empty(), std::string(c.dimension) == "time") << exported.error;
    files.push_back(dir.file("model.nc"));
  }
  dump_with_xarray(*dirs[0], files);
  for (std::size_t n = 0; n < count; ++n) {
    const exactness_case& c = cases[n];
    const work_dir& dir = *dirs[n];
    SCOPED_TRACE(c.name);
    const read_export file = read_dump(files[n]);
    EXPECT_EQ(file.dimension, c.dimension);
    ASSERT_EQ(file.level_numbers, c.levels);
    const bool changes_only = std::find(c.options.begin(), c.options.end(), "change") != c.options.end();
    EXPECT_EQ(file.has_value, !changes_only);
    ASSERT_TRUE(file.has_change);
    for (std::size_t k = 0; k < file.levels; ++k) {
      SCOPED_TRACE("level " + std::to_string(file.level_numbers[k]));
      if (file.has_value && file.level_numbers[0] == 1) {
        // The change is the value less the value of the first level.
        const scoped_floating_point_mode mode(true);
        for (std::size_t p = 0; p < file.nlat * file.nlon; ++p) {
          const float change = as_float(file.value[k][p]) - as_float(file.value[0][p]);
          if (std::isnan(change)) {
            EXPECT_TRUE(std::isnan(as_float(file.change[k][p])));
          } else {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(change), file.change[k][p]) << "point " << p;
          }
        }
      }
      const std::string& time = file.time_texts[k];
      if (time.empty()) {
        // No TIME selects it: a later level has the same time (the last match wins).
        EXPECT_LT(k + 1, file.levels);
        continue;
      }
      const tool_result slice = cli::run_tool(dir, {"model.txt", time});
      ASSERT_EQ(slice.exit_code(), 0) << slice.output;
      const std::string expected = slice_of(file, k);
      const std::string actual = dir.read("deformation.txt");
      EXPECT_TRUE(expected == actual) << first_difference(expected, actual);
    }
  }
}

}  // namespace
}  // namespace defslice::export_test
