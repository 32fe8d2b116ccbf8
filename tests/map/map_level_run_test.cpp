// defslice-map-level run on exports of defslice-export, against defslice itself: the text
// it writes for a level is byte for byte the slice that defslice writes for that level's
// TIME, and --time picks the level that defslice picks (or refuses where defslice stops).
// Also its refusals: a level or TIME the file lacks, a file that is no export, a variable
// that was not exported, an output that cannot be written, bad options.
#include <gtest/gtest.h>

#include <netcdf.h>

#include <sstream>
#include <string>
#include <vector>

#include "export/export_run.h"

namespace defslice::map_test {
namespace {

using export_test::run_export;
using export_test::run_program;
using export_test::special_values_model;
using export_test::tool_result;
using export_test::work_dir;

tool_result run_helper(const work_dir& dir, const std::vector<std::string>& arguments) {
  return run_program(DEFSLICE_MAP_LEVEL_EXE, dir, arguments);
}

// Levels 2 and 3 share the time 10 (the last wins); level 5's time, 1e-42, times 1000 is
// too small for a normal binary32 number and is 0 in defslice's mode, so TIME 0 selects
// level 5, not level 1.
constexpr const char* shared_times_model =
    "5 45.0 -170.0 0 0 5.0 5.0 2 3\n"
    "  0.00 10.00 10.00 21.001.E-42\n"
    "0 0 0.0 1.0 2.0 3.0 4.0\n"
    "0 0 0.5 1.5 2.5 3.5 4.5\n"
    "0 0 -1.0 -2.0 -3.0 -4.0 -5.0\n"
    "0 0 10 20 30 40 50\n"
    "0 0 0.25 0.125 0.0625 0.03125 0.015625\n"
    "0 0 7 6 5 4 3\n";

// The first level is zero everywhere: the change of a level is its value.
constexpr const char* zero_first_level_model =
    "3 30.0 10.0 0 0 10.0 20.0 2 3\n"
    "  0.00  1.00  2.00\n"
    "0 0 0 1.5 -2.75\n"
    "0 0 0 1e10 3.25\n"
    "0 0 0 -7.125 0.1\n"
    "0 0 0 123.456 -0.001\n"
    "0 0 0 Inf 42\n"
    "0 0 0 -1e-3 8\n";

// The level lines of `list`: level, time, TIME text ("-" for none).
struct listed_level {
  std::string level, time, text;
};
std::vector<listed_level> listed_levels(const std::string& listing) {
  std::vector<listed_level> levels;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("level=", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    listed_level level;
    fields >> level.level >> level.time >> level.text;
    levels.push_back(level);
  }
  return levels;
}

// Exports model.txt of `dir` (with `options`) to model.nc.
void export_model(const work_dir& dir, std::vector<std::string> options = {}) {
  options.insert(options.end(), {"-o", "model.nc", "model.txt"});
  const tool_result exported = run_export(dir, options);
  ASSERT_EQ(exported.exit_code(), 0) << exported.error;
}

// defslice's slice of model.txt for `time`: its text, or empty when it stops.
std::string defslice_slice(const work_dir& dir, const std::string& time) {
  ::unlink(dir.file("deformation.txt").c_str());
  const tool_result run = cli::run_tool(dir, {"model.txt", time});
  if (run.exit_code() != 0) return {};
  return dir.read("deformation.txt");
}

TEST(map_level, writes_every_level_as_the_slice_that_defslice_writes_for_its_time) {
  struct model_case {
    const char* name;
    std::vector<std::string> generator;  // defslice-make-model options; empty: `text`
    const char* text;
  };
  const model_case cases[] = {
      {"the example", {}, nullptr},
      {"NaN, infinities, lowered columns", {}, special_values_model},
      {"shared times and a time that flushes to 0", {}, shared_times_model},
      {"from 0 east over 24 columns", {"--nlat", "3", "--nlon", "24", "--ntimes", "3"}, nullptr},
      {"messy records, one column", {"--nlat", "5", "--nlon", "1", "--ntimes", "4", "--messy"}, nullptr},
  };
  for (const model_case& c : cases) {
    SCOPED_TRACE(c.name);
    work_dir dir;
    if (c.text != nullptr) {
      dir.write("model.txt", c.text);
    } else if (!c.generator.empty()) {
      std::vector<std::string> arguments = c.generator;
      arguments.insert(arguments.end(), {"-o", "model.txt"});
      ASSERT_EQ(run_program(DEFSLICE_MAKE_MODEL_EXE, dir, arguments).exit_code(), 0);
    } else {
      dir.write("model.txt", testing::read_file(DEFSLICE_EXAMPLES "/model.txt"));
    }
    export_model(dir);
    const tool_result list = run_helper(dir, {"list", "model.nc"});
    ASSERT_EQ(list.exit_code(), 0) << list.error;
    const std::vector<listed_level> levels = listed_levels(list.output);
    ASSERT_FALSE(levels.empty()) << list.output;
    int compared = 0;
    for (const listed_level& level : levels) {
      SCOPED_TRACE("level " + level.level);
      if (level.text == "-") continue;  // no TIME selects it
      const std::string expected = defslice_slice(dir, level.text);
      ASSERT_FALSE(expected.empty()) << "defslice " << level.text;
      const tool_result by_level = run_helper(dir, {"slice", "model.nc", "--level", level.level});
      ASSERT_EQ(by_level.exit_code(), 0) << by_level.error;
      EXPECT_TRUE(by_level.output == expected) << "--level " << level.level;
      const tool_result by_time = run_helper(dir, {"slice", "model.nc", "--time", level.text, "-o", "level.txt"});
      ASSERT_EQ(by_time.exit_code(), 0) << by_time.error;
      EXPECT_TRUE(by_time.output.empty());
      EXPECT_TRUE(dir.read("level.txt") == expected) << "--time " << level.text;
      ++compared;
    }
    EXPECT_GE(compared, 2);
  }
}

TEST(map_level, picks_the_level_that_defslice_picks_for_a_time_or_refuses_where_it_stops) {
  work_dir dir;
  dir.write("model.txt", shared_times_model);
  export_model(dir);
  for (const char* time :
       {"21000", "2.1e4", "21000.0001", "21000.002", "10000", "1e4", "0", "1e-40", "/", "21001", "abc", "-5"}) {
    SCOPED_TRACE(time);
    const std::string expected = defslice_slice(dir, time);
    const tool_result picked = run_helper(dir, {"slice", "model.nc", "--time", time});
    if (expected.empty()) {
      EXPECT_EQ(picked.exit_code(), 1);
      EXPECT_TRUE(picked.output.empty());
      EXPECT_EQ(std::count(picked.error.begin(), picked.error.end(), '\n'), 1) << picked.error;
      EXPECT_EQ(picked.error.rfind("defslice-map-level: model.nc: ", 0), 0u) << picked.error;
    } else {
      ASSERT_EQ(picked.exit_code(), 0) << picked.error;
      EXPECT_TRUE(picked.output == expected);
    }
  }
  // find names the level: TIME 0 selects level 5, whose time flushes to 0.
  const tool_result found = run_helper(dir, {"find", "model.nc", "--times", "0,10000,21000"});
  ASSERT_EQ(found.exit_code(), 0) << found.error;
  EXPECT_EQ(found.output, "level=5 1e-42 0\nlevel=3 10 10000\nlevel=4 21 21000\n");
}

TEST(map_level, refuses_a_time_whose_level_the_export_does_not_hold) {
  work_dir dir;
  dir.write("model.txt", shared_times_model);
  export_model(dir, {"--levels", "1,2"});
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--time", "10000"},
       "TIME \"10000\" selects a level that is not in this file: level 2 has that time, but so has a later level of "
       "the model, which defslice takes (the last match wins); this file holds levels 1, 2"},
      {{"--time", "21000"}, "no level in this file has TIME \"21000\": it holds 2 of the model's 5 levels (1, 2)"},
      {{"--level", "3"}, "no level 3 in this file, which holds levels 1, 2"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"slice", "model.nc"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const tool_result refused = run_helper(dir, arguments);
    EXPECT_EQ(refused.exit_code(), 1);
    EXPECT_EQ(refused.error, std::string("defslice-map-level: model.nc: ") + c.message + "\n");
    EXPECT_TRUE(refused.output.empty());
  }
}

TEST(map_level, writes_the_value_in_the_third_column_with_variable_value) {
  // With a first level of zeros, defslice's change is the value itself.
  work_dir dir;
  dir.write("model.txt", zero_first_level_model);
  export_model(dir);
  for (const char* time : {"1000", "2000"}) {
    const std::string expected = defslice_slice(dir, time);
    ASSERT_FALSE(expected.empty());
    const tool_result value = run_helper(dir, {"slice", "model.nc", "--time", time, "--variable", "value"});
    ASSERT_EQ(value.exit_code(), 0) << value.error;
    EXPECT_TRUE(value.output == expected) << time;
  }
  // An export of the changes alone has no value to write.
  export_model(dir, {"--variables", "change"});
  const tool_result refused = run_helper(dir, {"slice", "model.nc", "--level", "2", "--variable", "value"});
  EXPECT_EQ(refused.exit_code(), 1);
  EXPECT_EQ(refused.error,
            "defslice-map-level: model.nc: this export has no variable value (it was exported without it)\n");
}

TEST(map_level, lists_what_the_export_holds) {
  work_dir dir;
  dir.write("model.txt", shared_times_model);
  export_model(dir, {"--time-unit", "ka", "--unit", "mm", "--title", "two\nlines"});
  const tool_result list = run_helper(dir, {"list", "model.nc"});
  ASSERT_EQ(list.exit_code(), 0) << list.error;
  EXPECT_EQ(list.output,
            "version=0.1.0\n"
            "title=two lines\n"
            "source=model.txt\n"
            "nlat=2\n"
            "nlon=3\n"
            "model_levels=5\n"
            "levels=5\n"
            "variables=change value\n"
            "units_change=mm\n"
            "units_value=mm\n"
            "time_unit=ka\n"
            "level=1 0 -\n"
            "level=2 10 -\n"
            "level=3 10 10000\n"
            "level=4 21 21000\n"
            "level=5 1e-42 0\n");
}

// A netCDF file that is not an export: a grid with one variable, and a file that has the
// exporter's attribute but not its variables.
void write_netcdf(const std::string& path, bool with_version) {
  int ncid = -1, lat = -1, var = -1;
  ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid), NC_NOERR);
  nc_def_dim(ncid, "lat", 2, &lat);
  nc_def_var(ncid, "z", NC_FLOAT, 1, &lat, &var);
  if (with_version) nc_put_att_text(ncid, NC_GLOBAL, "defslice_export_version", 5, "0.1.0");
  ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

TEST(map_level, refuses_a_file_that_is_not_an_export_and_an_output_it_cannot_write) {
  work_dir dir;
  write_netcdf(dir.file("grid.nc"), false);
  write_netcdf(dir.file("versioned.nc"), true);
  dir.write("text.nc", "0 0 1\n");
  dir.write("model.txt", shared_times_model);
  export_model(dir);
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* error;
  } cases[] = {
      {{"list", "grid.nc"},
       1,
       "defslice-map-level: grid.nc: a netCDF file, but not an export of defslice-export: it has no global attribute "
       "defslice_export_version\n"},
      {{"find", "versioned.nc", "--level", "1"},
       1,
       "defslice-map-level: versioned.nc: a netCDF file, but not an export of defslice-export: no variable level "
       "along a dimension time or level\n"},
      {{"list", "text.nc"},
       1,
       "defslice-map-level: text.nc: not a netCDF file that can be read: NetCDF: Unknown file format\n"},
      {{"slice", "model.nc", "--level", "2", "-o", "/dev/full"},
       1,
       "defslice-map-level: /dev/full: not a regular file: a character device\n"},
      {{"slice", "model.nc"}, 2, "defslice-map-level: slice needs --level or --time (try --help)\n"},
      {{"find", "model.nc"},
       2,
       "defslice-map-level: find needs one of --level, --time, --levels and --times (try --help)\n"},
  };
  for (const auto& c : cases) {
    const tool_result run = run_helper(dir, c.arguments);
    EXPECT_EQ(run.exit_code(), c.status) << c.arguments[1];
    EXPECT_EQ(run.error, c.error);
  }
  // A write that fails: the slice text past a file-size limit.
  testing::child_options limited;
  limited.arguments = {"slice", "model.nc", "--level", "2", "-o", "level.txt"};
  limited.directory = dir.path();
  limited.input_from_null = true;
  limited.file_size_limit = 100;
  const tool_result cut = testing::run_child(DEFSLICE_MAP_LEVEL_EXE, limited);
  EXPECT_EQ(cut.exit_code(), 1);
  EXPECT_EQ(cut.error, "defslice-map-level: level.txt: cannot write: File too large\n");
  EXPECT_TRUE(cut.output.empty());
  // Options CLI11 refuses: a usage line each, status 2.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                    {"slice", "model.nc", "--level", "1", "--variable", "height"},
                                                    {"slice", "model.nc", "--level", "1", "--time", "0"},
                                                    {"draw", "model.nc"}}) {
    const tool_result run = run_helper(dir, arguments);
    EXPECT_EQ(run.exit_code(), 2);
    EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
  }
}

}  // namespace
}  // namespace defslice::map_test
