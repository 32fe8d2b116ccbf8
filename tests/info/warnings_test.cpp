// --check's plausibility warnings: a header whose grid is not the grid written, and
// records holding more than a point; none for sound models of any geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "info/info_run.h"
#include "info/model_maker.h"

namespace defslice::info_test {
namespace {

struct warning_counts {
  std::uint64_t geometry;
  std::uint64_t extra_values;
  std::uint64_t after_grid;
};

warning_counts check_warnings(const std::string& model, int& status, nlohmann::json& check) {
  work_dir dir;
  dir.write("model.txt", model);
  const nlohmann::json report = info_json(dir, {"--check"}, &status);
  check = report.at("check");
  const nlohmann::json& counts = check.at("warning_counts");
  return {counts.at("geometry").get<std::uint64_t>(), counts.at("extra_values").get<std::uint64_t>(),
          counts.at("after_grid").get<std::uint64_t>()};
}

TEST(warnings, sound_models_of_every_geometry_give_none) {
  std::vector<grid_shape> shapes;
  shapes.push_back({});
  shapes.push_back(
      {.ntimes = 27, .lat_first = 90, .lon_shift = 0, .lat_step = 5, .lon_step = 5, .nlat = 37, .nlon = 72});
  shapes.push_back(
      {.ntimes = 2, .lat_first = 89.75, .lon_shift = 180, .lat_step = 0.5, .lon_step = 0.5, .nlat = 5, .nlon = 720});
  // Written 0 to 359 while the slice shows -180 to 179.
  shapes.push_back({.ntimes = 4,
                    .lat_first = -60,
                    .lon_shift = 180,
                    .lat_step = -2,
                    .lon_step = 1,
                    .nlat = 3,
                    .nlon = 360,
                    .lon_from_zero = true});
  shapes.push_back({.ntimes = 1, .lat_first = 0, .lon_shift = -10, .lat_step = 0, .lon_step = 0, .nlat = 1, .nlon = 1});
  shapes.push_back({.ntimes = 13,
                    .lat_first = 45.5,
                    .lon_shift = 0.25,
                    .lat_step = 0.25,
                    .lon_step = 0.25,
                    .nlat = 6,
                    .nlon = 1441});
  for (const grid_shape& shape : shapes) {
    int status = -1;
    nlohmann::json check;
    const warning_counts counts = check_warnings(grid_model(shape), status, check);
    const std::string what = header_line(shape);
    EXPECT_EQ(status, 0) << what;
    EXPECT_EQ(counts.geometry, 0u) << what << "\n" << check.dump();
    EXPECT_EQ(counts.extra_values, 0u) << what << "\n" << check.dump();
    EXPECT_EQ(counts.after_grid, 0u) << what << "\n" << check.dump();
    EXPECT_EQ(check.at("points").get<std::uint64_t>(), std::uint64_t(shape.nlat) * std::uint64_t(shape.nlon)) << what;
  }
}

TEST(warnings, a_header_that_is_not_the_grid_written_is_found) {
  const grid_shape written{
      .ntimes = 5, .lat_first = 60, .lon_shift = 0, .lat_step = 2, .lon_step = 3, .nlat = 8, .nlon = 120};
  struct row {
    const char* what;
    grid_shape header;
    warning_counts expected;  // at least these many of each kind
  };
  grid_shape half_nlon = written;
  half_nlon.nlon = 60;  // rows of 60: the second row reads the rest of the first
  grid_shape fewer_rows = written;
  fewer_rows.nlat = 7;  // the last row is never read
  grid_shape lat_step = written;
  lat_step.lat_step = 1;
  grid_shape lon_shift = written;
  lon_shift.lon_shift = 180;
  grid_shape lon_step = written;
  lon_step.lon_step = 2.5;
  const std::vector<row> rows = {
      {"nlon halved", half_nlon, {8 * 60 - 60, 0, 1}},
      {"nlat one short", fewer_rows, {0, 0, 1}},
      {"lat_step 1 instead of 2", lat_step, {7 * 120, 0, 0}},
      {"lon_shift 180 instead of 0", lon_shift, {8 * 120, 0, 0}},
      {"lon_step 2.5 instead of 3", lon_step, {8 * 118, 0, 0}},  // columns 3 on are off by more than 0.625
  };
  for (const row& r : rows) {
    int status = -1;
    nlohmann::json check;
    const warning_counts counts = check_warnings(grid_model(r.header, written), status, check);
    // Warnings do not change the status: defslice reads these files without a fault.
    EXPECT_EQ(status, 0) << r.what;
    EXPECT_GE(counts.geometry, r.expected.geometry) << r.what;
    EXPECT_EQ(counts.geometry == 0, r.expected.geometry == 0) << r.what;
    EXPECT_EQ(counts.after_grid != 0, r.expected.after_grid != 0) << r.what;
    EXPECT_EQ(counts.extra_values, 0u) << r.what;
    const nlohmann::json& warnings = check.at("warnings");
    EXPECT_FALSE(warnings.empty()) << r.what;
    EXPECT_LE(warnings.size(), 10u) << r.what;
    for (const nlohmann::json& warning : warnings) {
      EXPECT_GT(warning.at("line").get<std::uint64_t>(), 2u) << r.what;
      EXPECT_FALSE(warning.at("message").get<std::string>().empty()) << r.what;
    }
  }
}

TEST(warnings, a_decimal_comma_gives_a_record_with_more_values_than_a_point) {
  const grid_shape shape{
      .ntimes = 4, .lat_first = 10, .lon_shift = 0, .lat_step = 1, .lon_step = 1, .nlat = 3, .nlon = 3};
  std::string model = grid_model(shape);
  // Line 7 (point 5): its first level written "-0,2500" instead of "-0.2500"-like text.
  std::size_t line_start = 0;
  for (int line = 1; line < 7; ++line) line_start = model.find('\n', line_start) + 1;
  const std::size_t third_value = model.find(' ', model.find(' ', line_start) + 1) + 1;
  const std::size_t point = model.find('.', third_value);
  model[point] = ',';
  for (const char* mode : {"--check", "--stats"}) {
    int status = -1;
    nlohmann::json check;
    work_dir dir;
    dir.write("model.txt", model);
    check = info_json(dir, {mode}, &status).at("check");
    EXPECT_EQ(status, 0) << mode;
    EXPECT_EQ(check.at("warning_counts").at("extra_values"), 1) << mode;
    EXPECT_EQ(check.at("warning_counts").at("geometry"), 0) << mode;
    ASSERT_EQ(check.at("warnings").size(), 1u) << mode;
    EXPECT_EQ(check.at("warnings")[0].at("line"), 7) << mode;
    EXPECT_EQ(check.at("warnings")[0].at("kind"), "extra_values") << mode;
  }
  // Plain records with a value too many, and a point written over two records with a
  // word after its last value.
  const std::string extra = "2 0 0 0 0 1 1 1 3\n  0.00  1.00\n0 0 1 2 3\n1 0 1 2\n2 0\n1 2 # note\n";
  work_dir dir;
  dir.write("model.txt", extra);
  for (const char* mode : {"--check", "--stats"}) {
    int status = -1;
    const nlohmann::json check = info_json(dir, {mode}, &status).at("check");
    EXPECT_EQ(status, 0) << mode;
    EXPECT_EQ(check.at("warning_counts").at("extra_values"), 2) << mode;
    EXPECT_EQ(check.at("warnings")[0].at("line"), 3) << mode;
    EXPECT_EQ(check.at("warnings")[1].at("line"), 6) << mode;
  }
}

TEST(warnings, a_messy_model_of_the_generator_gives_none) {
  work_dir dir;
  testing::child_options generator;
  generator.arguments = {"--messy", "--nlat", "19", "--nlon", "36", "--ntimes", "13", "-o", dir.file("model.txt")};
  ASSERT_EQ(testing::run_child(DEFSLICE_MAKE_MODEL_EXE, generator).exit_code(), 0);
  for (const char* mode : {"--check", "--stats"}) {
    int status = -1;
    const nlohmann::json check = info_json(dir, {mode}, &status).at("check");
    EXPECT_EQ(status, 0) << mode;
    EXPECT_EQ(check.at("points"), 19 * 36) << mode;
    EXPECT_EQ(check.at("warnings").size(), 0u) << mode << "\n" << check.dump();
  }
}

TEST(warnings, the_first_geometry_warning_names_the_record) {
  const grid_shape written{
      .ntimes = 2, .lat_first = 0, .lon_shift = 0, .lat_step = 1, .lon_step = 1, .nlat = 3, .nlon = 4};
  grid_shape header = written;
  header.lat_step = 2;
  int status = -1;
  nlohmann::json check;
  const warning_counts counts = check_warnings(grid_model(header, written), status, check);
  // Rows 2 and 3 are off: 8 points, the first at line 7 (header, table, four points of
  // row 1).
  EXPECT_EQ(counts.geometry, 8u);
  ASSERT_FALSE(check.at("warnings").empty());
  EXPECT_EQ(check.at("warnings")[0].at("line"), 7);
  EXPECT_EQ(check.at("warnings")[0].at("kind"), "geometry");
  EXPECT_EQ(check.at("warnings")[0].at("message"),
            "point 5 (row 2, column 1): the record is at longitude 0, latitude -1; the header puts the point at "
            "longitude 0, latitude -2");
}

TEST(warnings, strict_makes_warnings_exit_3_and_a_fault_keeps_its_status) {
  const grid_shape written{};
  grid_shape header = written;
  header.lon_shift = 90;
  work_dir dir;
  dir.write("model.txt", grid_model(header, written));
  EXPECT_EQ(run_info(dir, {"--check", "model.txt"}).exit_code(), 0);
  EXPECT_EQ(run_info(dir, {"--check", "--strict", "model.txt"}).exit_code(), 3);
  EXPECT_EQ(run_info(dir, {"--stats", "--strict", "model.txt"}).exit_code(), 3);
  dir.write("model.txt", grid_model(header, written) + "1 2 x\n");
  // The records after the grid are never read: still a warning, not a fault.
  EXPECT_EQ(run_info(dir, {"--check", "--strict", "model.txt"}).exit_code(), 3);
  std::string cut = grid_model(header, written);
  cut.resize(cut.size() - 10);
  dir.write("model.txt", cut);
  EXPECT_EQ(run_info(dir, {"--check", "--strict", "model.txt"}).exit_code(), 24);
  dir.write("model.txt", grid_model(written));
  EXPECT_EQ(run_info(dir, {"--check", "--strict", "model.txt"}).exit_code(), 0);
}

TEST(warnings, the_json_status_is_the_exit_status_under_strict) {
  const grid_shape written{};
  grid_shape header = written;
  header.lon_shift = 90;
  work_dir dir;
  dir.write("model.txt", grid_model(header, written));
  struct row {
    std::vector<std::string> options;
    int status;
  };
  const std::vector<row> rows = {{{"--check"}, 0}, {{"--check", "--strict"}, 3}, {{"--stats", "--strict"}, 3}};
  for (const row& r : rows) {
    int status = -1;
    const nlohmann::json report = info_json(dir, r.options, &status);
    const std::string what = ::testing::PrintToString(r.options);
    EXPECT_EQ(status, r.status) << what;
    EXPECT_EQ(report.at("status"), r.status) << what;
    EXPECT_EQ(report.at("check").at("status"), r.status) << what;
  }
}

TEST(warnings, a_point_over_two_records_is_named_by_the_record_of_its_coordinates) {
  // Point 2 has its coordinates (off by 5 degrees) on line 4 and its levels on line 5;
  // point 3 is split after its longitude (line 6), its latitude on line 7.
  const std::string model = "2 0 0 0 0 1 1 1 3\n  0.00  1.00\n0 0 1 2\n6 5\n1 2\n2\n0 1 2\n";
  work_dir dir;
  dir.write("model.txt", model);
  for (const char* mode : {"--check", "--stats"}) {
    int status = -1;
    const nlohmann::json check = info_json(dir, {mode}, &status).at("check");
    EXPECT_EQ(status, 0) << mode;
    EXPECT_EQ(check.at("warning_counts").at("geometry"), 1) << mode;
    ASSERT_EQ(check.at("warnings").size(), 1u) << mode;
    EXPECT_EQ(check.at("warnings")[0].at("line"), 4) << mode;
    EXPECT_EQ(check.at("warnings")[0].at("message"),
              "point 2 (row 1, column 2): the record is at longitude 6, latitude 5; the header puts the point at "
              "longitude 1, latitude 0")
        << mode;
  }
}

TEST(warnings, latitudes_beyond_the_poles_are_geometry_warnings) {
  struct row {
    const char* what;
    grid_shape shape;      // written as the header says
    std::uint64_t beyond;  // points beyond a pole
  };
  const std::vector<row> rows = {
      // Colatitudes: 0 to 180 in steps of 30; rows 5 to 7 (120, 150, 180) lie past the pole.
      {"colatitudes",
       {.ntimes = 2, .lat_first = 0, .lon_shift = 0, .lat_step = -30, .lon_step = 90, .nlat = 7, .nlon = 4},
       3 * 4},
      // -80 falling by 5: row 4 (-95) lies past the south pole.
      {"rows past the south pole",
       {.ntimes = 1, .lat_first = -80, .lon_shift = 0, .lat_step = 5, .lon_step = 10, .nlat = 4, .nlon = 2},
       1 * 2},
      {"up to the poles and no further",
       {.ntimes = 1, .lat_first = 90, .lon_shift = 0, .lat_step = 45, .lon_step = 10, .nlat = 5, .nlon = 2},
       0},
  };
  for (const row& r : rows) {
    int status = -1;
    nlohmann::json check;
    const warning_counts counts = check_warnings(grid_model(r.shape), status, check);
    EXPECT_EQ(status, 0) << r.what;
    EXPECT_EQ(counts.geometry, r.beyond) << r.what << "\n" << check.dump();
    if (r.beyond == 0) continue;
    const std::string message = check.at("warnings")[0].at("message").get<std::string>();
    EXPECT_NE(message.find("beyond the pole"), std::string::npos) << r.what << ": " << message;
  }
}

}  // namespace
}  // namespace defslice::info_test
