// The export of the example model opened by the field's own readers of netCDF: its
// structure as ncdump shows it, CDO's summary, and GMT's range of a level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_run.h"

namespace defslice::export_test {
namespace {

std::string example_model() { return testing::read_file(std::string(DEFSLICE_EXAMPLES) + "/model.txt"); }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(export_clients, ncdump_shows_the_cf_layout) {
  DEFSLICE_NEED_CLIENT("ncdump");
  work_dir dir;
  dir.write("model.txt", example_model());
  const tool_result exported = run_export(dir, {"--time-unit", "kyr", "model.txt"});
  ASSERT_EQ(exported.exit_code(), 0) << exported.error;
  EXPECT_EQ(exported.output, "defslice-export: 15 levels of 46 x 72 points written to model.nc\n");
  const tool_result dump = run_program("ncdump", dir, {"-h", "model.nc"});
  ASSERT_EQ(dump.exit_code(), 0) << dump.error;
  const std::string& h = dump.output;
  for (const char* part : {
           "netcdf model {",
           "\ttime = 15 ;",
           "\tlat = 46 ;",
           "\tlon = 72 ;",
           "\tfloat time(time) ;",
           "\t\ttime:units = \"kyr\" ;",
           "\t\ttime:axis = \"T\" ;",
           "\tint level(time) ;",
           "\tfloat lat(lat) ;",
           "\t\tlat:standard_name = \"latitude\" ;",
           "\t\tlat:units = \"degrees_north\" ;",
           "\t\tlat:axis = \"Y\" ;",
           "\tfloat lon(lon) ;",
           "\t\tlon:standard_name = \"longitude\" ;",
           "\t\tlon:units = \"degrees_east\" ;",
           "\t\tlon:axis = \"X\" ;",
           "\tchar time_text(time, time_text_length) ;",
           "\tfloat change(time, lat, lon) ;",
           "\t\tchange:units = \"m\" ;",
           "\tfloat value(time, lat, lon) ;",
           "\t\t:Conventions = \"CF-1.8\" ;",
           "\t\t:title = \"deformation model model.txt\" ;",
           "\t\t:source = \"model.txt\" ;",
           "\t\t:defslice_export_version = \"",
           "\t\t:model_ntimes = 15 ;",
           "\t\t:model_lat_first = 90.f ;",
           "\t\t:model_lon_shift = 0.f ;",
           "\t\t:model_header_value_4 = -90.f ;",
           "\t\t:model_header_value_5 = 355.f ;",
           "\t\t:model_lat_step = 4.f ;",
           "\t\t:model_lon_step = 5.f ;",
           "\t\t:model_nlat = 46 ;",
           "\t\t:model_nlon = 72 ;",
       }) {
    EXPECT_TRUE(has(h, part)) << "missing: " << part;
  }
  // Beside a time axis the level numbers and TIME texts are plain variables.
  EXPECT_FALSE(has(h, ":coordinates"));
  // The history: the date and the command line.
  EXPECT_TRUE(has(h, "Z: " DEFSLICE_EXPORT_EXE " --time-unit kyr model.txt\" ;")) << h;

  // The unit of the values, the title; without a time unit, the long name says so.
  ASSERT_EQ(run_export(dir, {"--unit", "mm", "--title", "Glacial rebound", "-o", "other.nc", "model.txt"}).exit_code(),
            0);
  const std::string other = run_program("ncdump", dir, {"-h", "other.nc"}).output;
  EXPECT_TRUE(has(other, "\t\tchange:units = \"mm\" ;"));
  EXPECT_TRUE(has(other, "\t\t:title = \"Glacial rebound\" ;"));
  EXPECT_FALSE(has(other, "time:units"));
  EXPECT_TRUE(has(other, "(its unit is not recorded in the model)"));

  // A table with a repeated time: the levels are the dimension, the times beside them.
  dir.write("repeated.txt", "3 10 0 0 0 1 1 1 2\n  0.00  1.00  1.00\n0 10 1 2 3\n1 10 4 5 6\n");
  const tool_result repeated = run_export(dir, {"repeated.txt"});
  ASSERT_EQ(repeated.exit_code(), 0);
  EXPECT_EQ(repeated.error,
            "defslice-export: note: the times of the levels cannot be a CF coordinate (level 3 repeats the time of "
            "level 2): the levels are the dimension \"level\", and \"time\" is an auxiliary coordinate\n");
  const std::string levels = run_program("ncdump", dir, {"-h", "repeated.nc"}).output;
  for (const char* part : {"\tlevel = 3 ;", "\tint level(level) ;", "\tfloat time(level) ;",
                           "\tchar time_text(level, time_text_length) ;", "\tfloat change(level, lat, lon) ;",
                           "\t\tchange:coordinates = \"time\" ;", "\t\tvalue:coordinates = \"time\" ;"}) {
    EXPECT_TRUE(has(levels, part)) << "missing: " << part;
  }
  EXPECT_FALSE(has(levels, "time:axis"));
}

TEST(export_clients, chunks_are_a_band_of_rows_deflated_as_asked) {
  DEFSLICE_NEED_CLIENT("ncdump");
  work_dir dir;
  dir.write("model.txt", example_model());
  struct deflate_case {
    const char* deflate;  // nullptr: the default
    const char* level;    // the _DeflateLevel shown; nullptr: none
  };
  const deflate_case cases[] = {{nullptr, "1"}, {"0", nullptr}, {"5", "5"}, {"9", "9"}};
  for (const deflate_case& c : cases) {
    SCOPED_TRACE(c.deflate == nullptr ? "default" : c.deflate);
    std::vector<std::string> arguments;
    if (c.deflate != nullptr) arguments = {"--deflate", c.deflate};
    arguments.push_back("model.txt");
    ASSERT_EQ(run_export(dir, arguments).exit_code(), 0);
    const std::string h = run_program("ncdump", dir, {"-hs", "model.nc"}).output;
    // The whole example grid fits one band: a chunk is one level of all rows and columns.
    EXPECT_TRUE(has(h, "\t\tchange:_ChunkSizes = 1, 46, 72 ;")) << h;
    EXPECT_TRUE(has(h, "\t\tvalue:_ChunkSizes = 1, 46, 72 ;"));
    if (c.level == nullptr) {
      EXPECT_FALSE(has(h, "_DeflateLevel"));
      EXPECT_FALSE(has(h, "_Shuffle"));
    } else {
      EXPECT_TRUE(has(h, std::string("\t\tchange:_DeflateLevel = ") + c.level + " ;"));
      EXPECT_TRUE(has(h, "\t\tchange:_Shuffle = \"true\" ;"));
    }
    EXPECT_TRUE(has(h, ":_Format = \"netCDF-4\" ;"));
  }
}

TEST(export_clients, cdo_reads_every_level) {
  DEFSLICE_NEED_CLIENT("cdo");
  work_dir dir;
  dir.write("model.txt", example_model());
  ASSERT_EQ(run_export(dir, {"model.txt"}).exit_code(), 0);
  const tool_result info = run_program("cdo", dir, {"-s", "sinfon", "model.nc"});
  ASSERT_EQ(info.exit_code(), 0) << info.error;
  EXPECT_TRUE(has(info.output, "change")) << info.output;
  EXPECT_TRUE(has(info.output, "value")) << info.output;
  EXPECT_TRUE(has(info.output, "points=3312 (72x46)")) << info.output;
  EXPECT_TRUE(has(info.output, "15 steps")) << info.output;
}

// The least and greatest change in a slice file, as printed.
std::pair<double, double> slice_range(const std::string& slice) {
  double low = INFINITY, high = -INFINITY;
  std::stringstream lines(slice);
  for (std::string line; std::getline(lines, line);) {
    const double change = std::stod(line.substr(30, 15));
    low = std::min(low, change);
    high = std::max(high, change);
  }
  return {low, high};
}

TEST(export_clients, gmt_finds_the_range_of_the_slice_in_each_level) {
  DEFSLICE_NEED_CLIENT("gmt");
  work_dir dir;
  dir.write("model.txt", example_model());
  ASSERT_EQ(run_export(dir, {"--levels", "1,8,15", "model.txt"}).exit_code(), 0);
  const std::pair<int, const char*> levels[] = {{1, "10500"}, {2, "21000"}};  // index in the file, TIME
  for (const auto& [index, time] : levels) {
    SCOPED_TRACE(time);
    ASSERT_EQ(cli::run_tool(dir, {"model.txt", time}).exit_code(), 0);
    const auto [low, high] = slice_range(dir.read("deformation.txt"));
    // -L: the range of the layer's values (GMT otherwise takes it from attributes, which
    // a layer of a 3-D variable does not have).
    const tool_result info =
        run_program("gmt", dir, {"grdinfo", "-L", "-C", "model.nc?change[" + std::to_string(index) + "]"});
    ASSERT_EQ(info.exit_code(), 0) << info.error;
    EXPECT_EQ(info.error, "");
    // -C: name w e s n z0 z1 dx dy nx ny ...
    std::stringstream words(info.output);
    std::string name;
    double w, e, s, n, z0, z1, dx, dy, nx, ny;
    words >> name >> w >> e >> s >> n >> z0 >> z1 >> dx >> dy >> nx >> ny;
    EXPECT_EQ(nx, 72);
    EXPECT_EQ(ny, 46);
    // The slice prints seven or eight significant digits.
    EXPECT_NEAR(z0, low, 1e-6 * std::max(1.0, std::fabs(low))) << info.output;
    EXPECT_NEAR(z1, high, 1e-6 * std::max(1.0, std::fabs(high))) << info.output;
  }
}

}  // namespace
}  // namespace defslice::export_test
