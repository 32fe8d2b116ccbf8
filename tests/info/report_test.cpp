// What defslice-info prints: the JSON object and its keys, single-precision numbers in
// their shortest digits, the text report of the example model, and usage errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "info/info_run.h"
#include "info/shortest_digits.h"
#include "info/model_maker.h"
#include "info/report_text.h"

namespace defslice::info_test {
namespace {

// Runs the tool on a small hand-written model, checks the parsed JSON key by key, then scans the
// raw text, because parsing loses how a number was spelled. Each record holds a longitude, a
// latitude and three level values, so a level's statistics come from one column of the four
// records.
TEST(json_report, holds_every_key_and_single_precision_numbers_in_their_shortest_digits) {
  // Values whose binary32 neighbours need many digits: 0.1, 1/3, 8.1, 1e-3.
  const std::string model =
      "3 0.1 0.3 -0.7 1e-3 0.1 0.3 2 2\n  0.10  8.10 21.00\n"
      "0 0 0.1 0.3333333 8.1\n0 0 -1e-3 2.5 NAN\n0 0 7 INF 1e30\n0 0 3.4e38 -INF 0.2\n";
  work_dir dir;
  dir.write("model.txt", model);
  const cli::tool_result run = run_info(dir, {"--stats", "--json", "model.txt"});
  // Geometry warnings (the records say 0 0): the status stays 0.
  ASSERT_EQ(run.exit_code(), 0) << run.output << run.error;
  const nlohmann::json report = nlohmann::json::parse(run.output);
  for (const char* key : {"file", "bytes", "header", "grid", "levels", "check", "stats"}) {
    EXPECT_TRUE(report.contains(key)) << key;
  }
  EXPECT_EQ(report.at("file"), "model.txt");
  EXPECT_EQ(report.at("bytes"), model.size());
  const nlohmann::json& header = report.at("header");
  for (const char* key :
       {"ntimes", "lat_first", "lon_shift", "value_4", "value_5", "lat_step", "lon_step", "nlat", "nlon"}) {
    EXPECT_TRUE(header.contains(key)) << key;
  }
  EXPECT_EQ(header.at("nlat"), 2);
  const nlohmann::json& grid = report.at("grid");
  EXPECT_EQ(grid.at("points"), 4);
  // Row 2 lies one step of 0.1 below lat_first; the subtraction is done in binary32 here too, so
  // that the comparison can be exact.
  EXPECT_EQ(grid.at("lat_last").get<float>(), 0.1f - 0.1f);
  const nlohmann::json& level = report.at("levels").at(1);
  EXPECT_EQ(level.at("level"), 2);
  // The field 8.10 is not exact in binary32, and its product with 1000 rounds to a neighbour of
  // 8100, so the plain text 8100 would miss this level. The TIME is a JSON string, which the
  // number scan below passes over.
  EXPECT_EQ(level.at("time"), "8100.0005");
  EXPECT_EQ(level.at("selectable"), true);
  EXPECT_FALSE(level.contains("reason"));
  const nlohmann::json& check = report.at("check");
  EXPECT_EQ(check.at("status"), 0);
  EXPECT_EQ(check.at("points"), 4);
  // Four records of five numbers: the longitude and latitude count as values too.
  EXPECT_EQ(check.at("values"), 20);
  // The header puts the columns at -0.3 and 0 and the rows at 0.1 and 0. Every record says 0 0,
  // which is right only for the last point, so the other three are warned about.
  EXPECT_EQ(check.at("warning_counts").at("geometry"), 3);
  const nlohmann::json& stats = report.at("stats");
  // Must stop the test on a wrong size: the indexing of stats below has no bounds check.
  ASSERT_EQ(stats.size(), 3u);
  for (const char* key : {"level", "min", "max", "mean", "nan", "infinite", "change_min", "change_max"}) {
    EXPECT_TRUE(stats[0].contains(key)) << key;
  }
  // Level 2: 0.3333333, 2.5, infinity, -infinity.
  EXPECT_EQ(stats[1].at("nan"), 0);
  EXPECT_EQ(stats[1].at("infinite"), 2);
  // A JSON number read back as binary32 is the value itself.
  EXPECT_EQ(stats[1].at("min").get<float>(), 0.3333333f);
  // Level 3: 8.1, NaN, 1e30, 0.2; its changes from level 1 include -3.4e38 + 0.2.
  EXPECT_EQ(stats[2].at("nan"), 1);
  EXPECT_EQ(stats[2].at("max").get<float>(), 1e30f);
  // Taken from the fourth record, 0.2 in level 3 less 3.4e38 in level 1; the second record's NaN
  // yields no change to compare.
  EXPECT_EQ(stats[2].at("change_min").get<float>(), 0.2f - 3.4e38f);
  // NaN and infinities are null: the max of level 2 is infinite, so only finite values.
  EXPECT_EQ(stats[1].at("max").get<float>(), 2.5f);

  // Every number with a point or an exponent in the text is a binary32 value written in
  // the fewest digits that read back as it.
  int checked = 0;
  const std::string& json_text = run.output;
  for (std::size_t at = 0; at < json_text.size(); ++at) {
    // A number stands after a colon, a bracket or a comma, and before a comma or a
    // closing bracket or brace.
    if (json_text[at] != ':' && json_text[at] != '[' && json_text[at] != ',') continue;
    const std::size_t first = at + 1;
    std::size_t last = first;
    while (last < json_text.size() && std::strchr("-+.0123456789eE", json_text[last]) != nullptr) ++last;
    // An empty run means a string, null, or a nested object or array follows; a run that ends at
    // any other byte is not a whole number token.
    if (last == first || last == json_text.size() || std::strchr(",]}", json_text[last]) == nullptr) continue;
    const std::string text = json_text.substr(first, last - first);
    const float value = std::strtof(text.c_str(), nullptr);
    // Zero has no significant digits to compare, and skipping it keeps zeros out of the count
    // below.
    if (value == 0.0f) continue;
    // Integers come through here as well: 20 counts as one digit on both sides, since
    // significant_digits drops trailing zeros.
    EXPECT_EQ(significant_digits(text), shortest_digits_by_c_library(value)) << text;
    ++checked;
  }
  // Guards against a scan that matches nothing and so passes without comparing a number.
  EXPECT_GT(checked, 30);
  // The digit count alone would not show which digits were written, so two values are also
  // compared as text.
  EXPECT_NE(run.output.find("\"min\":0.3333333,"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"table\":8.1,"), std::string::npos) << run.output;
}

TEST(json_report, a_fault_in_the_header_without_check) {
  work_dir dir;
  dir.write("model.txt", "3 0 0 0 0 1 1 x 2\n");
  // Starts at a value that differs from the expected 59, so a status left unset fails the test.
  int status = -1;
  const nlohmann::json report = info_json(dir, {}, &status);
  EXPECT_EQ(status, 59);
  EXPECT_EQ(report.at("status"), 59);
  EXPECT_FALSE(report.contains("header"));
  const nlohmann::json& fault = report.at("fault");
  EXPECT_EQ(fault.at("message"),
            "recio: severe (59): list-directed I/O syntax error, unit 10, file " + dir.file("model.txt"));
  EXPECT_EQ(fault.at("line"), 1);
}

TEST(text_report, of_the_example_model) {
  work_dir dir;
  const cli::tool_result run = run_info(dir, {std::string(DEFSLICE_EXAMPLES) + "/model.txt"});
  ASSERT_EQ(run.exit_code(), 0);
  const std::vector<std::string> lines = testing::split_lines(run.output);
  // The last line looked at is index 21: the fifteen levels stand at indexes 7 to 21.
  ASSERT_GE(lines.size(), 22u);
  EXPECT_EQ(lines[2], "grid       46 rows x 72 columns = 3312 points");
  EXPECT_EQ(lines[3], "latitude   90 (row 1) to -90 (row 46), step 4 down");
  // Only the start is compared; the space after 175 is part of it, so a longer number there would
  // fail.
  EXPECT_EQ(lines[4].substr(0, 23), "longitude  -180 to 175 ");
  EXPECT_EQ(lines[6], "  level  table  TIME");
  EXPECT_EQ(lines[7], "      1  0      0");
  EXPECT_EQ(lines[8], "      2  1.5    1500");
  EXPECT_EQ(lines[21], "     15  21     21000");
  EXPECT_EQ(run.error, "");
}

// One control byte changes how the whole name is shown: quotes are then put around it and its own
// quotes get a backslash, while a name without such a byte keeps its quotes bare. The NUL case
// passes a length because a string built from the bare literal would end before the NUL.
TEST(text_report, a_file_name_is_quoted_only_when_it_holds_a_control_byte) {
  const std::pair<std::string, std::string> names[] = {
      {"model.txt", "model.txt"},
      {"dir/with space \"and\" quotes.txt", "dir/with space \"and\" quotes.txt"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},  // UTF-8 as it is
      {"new\nline.nc", "\"new\\x0Aline.nc\""},
      {"tab\there", "\"tab\\there\""},
      {"cr\r", "\"cr\\r\""},
      {"rub\x7Fout \"q\"", "\"rub\\x7Fout \\\"q\\\"\""},
      {std::string("nul\0", 4), "\"nul\\x00\""},
  };
  for (const auto& [name, shown] : names) EXPECT_EQ(info::shown_name(name), shown) << name;
}

TEST(text_report, describes_the_longitudes_as_a_map_shows_them) {
  // One grid and what both reports must say of it. The first longitude is -lon_shift and the last
  // lies nlon - 1 steps east: a shift of -170 with 11 columns of step 2 runs from 170 to 190.
  struct row {
    const char* what;
    grid_shape shape;
    std::string line;  // the longitude line of the text report
    float west, east;  // the JSON grid's lon_west and lon_east
    // True only where lowering splits the row in two: 170 to 178 stay and 180 to 190 become -180
    // to -170. In that case lon_east stays 190, so west is still less than east.
    bool across;
  };
  const std::vector<row> rows = {
      {"a region across the date line, 170 to 190",
       {.ntimes = 1, .lat_first = 10, .lon_shift = -170, .lat_step = 1, .lon_step = 2, .nlat = 2, .nlon = 11},
       "longitude  170 to 190 across the date line; the slice writes 170 to 178, then -180 to -170 (180 and above "
       "lowered by 360), step 2",
       170,
       190,
       true},
      {"a whole earth from 0, lowered into one run",
       {.ntimes = 1, .lat_first = 10, .lon_shift = 0, .lat_step = 1, .lon_step = 5, .nlat = 2, .nlon = 72},
       "longitude  -180 to 175 as the slice shows it (180 and above lowered by 360), step 5",
       -180,
       175,
       false},
      {"a region short of the date line",
       {.ntimes = 1, .lat_first = 10, .lon_shift = -100, .lat_step = 1, .lon_step = 2, .nlat = 2, .nlon = 11},
       "longitude  100 to 120 as the slice shows it (180 and above lowered by 360), step 2",
       100,
       120,
       false},
      {"a region wholly lowered",
       {.ntimes = 1, .lat_first = 10, .lon_shift = -200, .lat_step = 1, .lon_step = 2, .nlat = 2, .nlon = 6},
       "longitude  -160 to -150 as the slice shows it (180 and above lowered by 360), step 2",
       -160,
       -150,
       false},
  };
  for (const row& r : rows) {
    work_dir dir;
    dir.write("model.txt", grid_model(r.shape));
    const cli::tool_result run = run_info(dir, {"model.txt"});
    ASSERT_EQ(run.exit_code(), 0) << r.what << run.error;
    const std::vector<std::string> lines = testing::split_lines(run.output);
    ASSERT_GE(lines.size(), 5u) << r.what;
    EXPECT_EQ(lines[4], r.line) << r.what;
    const nlohmann::json grid = info_json(dir, {}).at("grid");
    EXPECT_EQ(grid.at("lon_west").get<float>(), r.west) << r.what;
    EXPECT_EQ(grid.at("lon_east").get<float>(), r.east) << r.what;
    EXPECT_EQ(grid.at("across_date_line"), r.across) << r.what;
  }
}

// Covers no arguments, two options refused together, an option refused without another, an unknown
// option, a blank name and a second file.
TEST(usage, errors_exit_2_with_the_parser_message_and_print_nothing_else) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {},      {"--check", "--stats", "model.txt"}, {"--strict", "model.txt"}, {"--nonsense", "model.txt"},
      {"   "}, {"model.txt", "other.txt"},
  };
  work_dir dir;
  // A sound model is there, so that the status 2 comes from the arguments and not from a file that
  // can't be read.
  dir.write("model.txt", grid_model(grid_shape{}));
  for (const auto& arguments : argument_lists) {
    const cli::tool_result run = run_info(dir, arguments);
    EXPECT_EQ(run.exit_code(), 2) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.output, "") << ::testing::PrintToString(arguments);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(run.error.rfind("defslice-info: ", 0), 0u) << run.error;
  }
  EXPECT_EQ(run_info(dir, {"--help"}).exit_code(), 0);
}

}  // namespace
}  // namespace defslice::info_test
