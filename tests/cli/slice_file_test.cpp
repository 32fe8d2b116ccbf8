// Whole runs that succeed: the slice file, the success line and exit status 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/fields.h"
#include "cli/tool_run.h"

namespace defslice::cli {
namespace {

// Small models are run through the built tool, and the slice it leaves is compared byte for byte
// with text written or built by hand. Most tests fill rows of what to run and what to expect and
// pass them to one checker, which sets up a directory, runs the tool and checks status, both
// outputs and the slice. The two tests that need another starting state for the slice file do
// these steps themselves. Longer expected slices are joined from 46-byte records, with longitude
// texts from two helpers that have a test of their own.
struct success_row {
  // Borrowed text, so whatever it points into must outlive the row.
  const char* what;
  std::string model;  // contents of model.txt
  std::vector<std::string> arguments;
  std::string slice;  // expected contents of deformation.txt
};

// Each call has a work_dir of its own, so rows do not see each other's files. The checks do not
// stop at the first failure, and each names the row.
void expect_success(const success_row& row) {
  work_dir dir;
  dir.write("model.txt", row.model);
  // This text is 49 bytes and a one-record slice is 46, so for slices of one record or none a run
  // that wrote over the old file without cutting it would leave a tail and fail the comparison.
  dir.write("deformation.txt", "an older slice that is longer than the new one\n\n\n");
  const tool_result result = run_tool(dir, row.arguments);
  EXPECT_EQ(result.exit_code(), 0) << row.what;
  EXPECT_EQ(result.output, success_output) << row.what;
  EXPECT_EQ(result.error, "") << row.what;
  EXPECT_EQ(dir.read("deformation.txt"), row.slice) << row.what;
}

// The four records of a single grid point each: longitude, latitude and the change
// from time level 1 to time level 2 (time 1000).
TEST(slice_file, single_point_records) {
  // The longitude is the column offset minus the third header value, so 179.5 gives -179.5. The
  // value is the second level minus the first: -11.5 - 1.25 = -12.75 in the last row. A small
  // value such as 0.0012345 takes the exponent form in all 15 columns, as does zero.
  const std::vector<success_row> table = {
      {"lon -179.5, lat 10.25, v 0.0012345",
       "2 10.25 179.5 0 0 1 1 1 1\n  0.00  1.00\n0 0 0 0.0012345\n",
       {"model.txt", "1000"},
       "  -179.5000       10.25000      1.2345000E-03\n"},
      {"lon 0, lat 90, v 0",
       "2 90 0 0 0 1 1 1 1\n  0.00  1.00\n0 0 5 5\n",
       {"model.txt", "1000"},
       "  0.0000000E+00   90.00000      0.0000000E+00\n"},
      {"lon 120, lat 45.5, v 123.456",
       "2 45.5 -120 0 0 1 1 1 1\n  0.00  1.00\n0 0 0 123.456\n",
       {"model.txt", "1000"},
       "   120.0000       45.50000       123.4560    \n"},
      {"lon -0.5, lat -89.5, v -12.75",
       "2 -89.5 0.5 0 0 1 1 1 1\n  0.00  1.00\n0 0 1.25 -11.5\n",
       {"model.txt", "1000"},
       " -0.5000000      -89.50000      -12.75000    \n"},
  };
  for (const success_row& row : table) expect_success(row);
}

// Two rows of three columns, three time levels (0, 10 and 21 thousand): latitude 10.25
// then 10.0, longitudes -179.5, -179.0 and -178.5.
const std::string grid_header = "3 10.25 179.5 0 0 0.25 0.5 2 3\n";
// Each time takes a field of six columns and is in thousands, so the argument 21000 selects the
// field 21.00.
const std::string grid_table = "  0.00 10.00 21.00\n";
// Two coordinates come first in each record, then the three levels. Columns vary fastest, so the
// fourth record starts the second row. The first point gives 1.5 - 1.0 = 0.5 for level 3 and 7.0 -
// 1.0 = 6 for level 2.
const std::string grid_records =
    "0 0 1.0 7.0 1.5\n"
    "0 0 2.0 7.0 4.5\n"
    "0 0 -1.0 7.0 -1.25\n"
    "0 0 0 0 100\n"
    "0 0 0.5 0 0.5\n"
    "0 0 3 0 -20\n";
// Joined at start-up from the three strings above, which must stay defined before it. They are
// kept apart so that a test can replace one part and keep the others.
const std::string grid_model = grid_header + grid_table + grid_records;

// Level 3 minus level 1.
const std::string grid_slice_21000 = record(fixed("-179.5000"), fixed("10.25000"), fixed("0.5000000")) +
                                     record(fixed("-179.0000"), fixed("10.25000"), fixed("2.500000")) +
                                     record(fixed("-178.5000"), fixed("10.25000"), fixed("-0.2500000")) +
                                     record(fixed("-179.5000"), fixed("10.00000"), fixed("100.0000")) +
                                     record(fixed("-179.0000"), fixed("10.00000"), zero) +
                                     record(fixed("-178.5000"), fixed("10.00000"), fixed("-23.00000"));

// Level 2 minus level 1.
const std::string grid_slice_10000 = record(fixed("-179.5000"), fixed("10.25000"), fixed("6.000000")) +
                                     record(fixed("-179.0000"), fixed("10.25000"), fixed("5.000000")) +
                                     record(fixed("-178.5000"), fixed("10.25000"), fixed("8.000000")) +
                                     record(fixed("-179.5000"), fixed("10.00000"), zero) +
                                     record(fixed("-179.0000"), fixed("10.00000"), fixed("-0.5000000")) +
                                     record(fixed("-178.5000"), fixed("10.00000"), fixed("-3.000000"));

// Level 1 minus itself: every difference in the zero form.
const std::string grid_slice_0 =
    record(fixed("-179.5000"), fixed("10.25000"), zero) + record(fixed("-179.0000"), fixed("10.25000"), zero) +
    record(fixed("-178.5000"), fixed("10.25000"), zero) + record(fixed("-179.5000"), fixed("10.00000"), zero) +
    record(fixed("-179.0000"), fixed("10.00000"), zero) + record(fixed("-178.5000"), fixed("10.00000"), zero);

// One model serves all three rows, so only the time argument can account for the different slices.
TEST(slice_file, grid_in_row_order_for_each_time_level) {
  const std::vector<success_row> table = {
      {"last level", grid_model, {"model.txt", "21000"}, grid_slice_21000},
      {"middle level", grid_model, {"model.txt", "10000"}, grid_slice_10000},
      {"first level gives zeros", grid_model, {"model.txt", "0"}, grid_slice_0},
  };
  for (const success_row& row : table) expect_success(row);
}

// Texts of the time that all read as 21000.0 in binary32.
TEST(slice_file, time_texts_that_mean_21000) {
  // Near 21000 neighbouring binary32 values are about 0.002 apart, so 21000.0001 rounds to 21000.
  // The read of the time stops at a blank or a comma, which leaves "abc" and "5" unread, and
  // arguments after the second have no effect. Blanks around the file name are dropped: the file
  // on disk is plain model.txt.
  const std::vector<std::vector<std::string>> argument_lists = {
      {"model.txt", "21000"},     {"model.txt", "21000.0001"}, {"model.txt", "2.1e4"},
      {"model.txt", "+21000"},    {"model.txt", "21000."},     {"model.txt", "21000 abc"},
      {"model.txt", "  21000  "}, {"model.txt", "21000,5"},    {"model.txt", "21000", "extra", "words"},
      {"  model.txt  ", "21000"},
  };
  for (const auto& arguments : argument_lists) {
    // The time text doubles as the row's label. The pointer stays good because the argument lists
    // outlive the call.
    expect_success({arguments[1].c_str(), grid_model, arguments, grid_slice_21000});
  }
}

// The same model written in other ways that free-form and fixed-field reading accept.
TEST(slice_file, model_layouts_that_read_the_same) {
  // A point goes on over as many records as it needs, blank ones included, until it has its five
  // values. The rest of its last record is then skipped, so "x" or ")(" there is never read as a
  // number. In the time table a field without a point counts hundredths, 2100 being 21.00, and a
  // comma ends a field before its six columns are used up.
  const std::vector<success_row> table = {
      {"header over three records",
       "3 10.25 179.5\n0 0 0.25 0.5\n2 3\n" + grid_table + grid_records,
       {"model.txt", "21000"},
       grid_slice_21000},
      {"header with commas and values after the ninth",
       "3,10.25,179.5,0,0,0.25,0.5,2,3,99,junk\n  0.00 10.00 21.00 99.00\n" + grid_records,
       {"model.txt", "21000"},
       grid_slice_21000},
      {"points split over records, blank lines between",
       grid_header + grid_table +
           "0 0\n1.0 7.0 1.5\n0 0 2.0\n7.0\n4.5\n\n   \n0\n0\n-1.0 7.0 -1.25\n0 0 0 0 100\n\t\n0 0 0.5 0 0.5\n0 0 3 0 "
           "-20",
       {"model.txt", "21000"},
       grid_slice_21000},
      {"grid records with extra values",
       grid_header + grid_table +
           "0 0 1.0 7.0 1.5 8 8 8\n0 0 2.0 7.0 4.5 x\n0 0 -1.0 7.0 -1.25 )(\n"
           "0 0 0 0 100 1e99\n0 0 0.5 0 0.5 0.5\n0 0 3 0 -20 trailing words\n",
       {"model.txt", "21000"},
       grid_slice_21000},
      {"tabs and commas between grid values",
       grid_header + grid_table +
           "0\t0\t1.0\t7.0\t1.5\n0,0,2.0,7.0,4.5\n0 , 0 , -1.0 , 7.0 , -1.25\n0 0 0 0 100\n0 0 0.5 0 0.5\n0 0 3 0 "
           "-20\n",
       {"model.txt", "21000"},
       grid_slice_21000},
      {"time table without points: hundredths",
       grid_header + "     0  1000  2100\n" + grid_records,
       {"model.txt", "21000"},
       grid_slice_21000},
      {"time table separated by commas",
       grid_header + "0.0,10.0,21.0\n" + grid_records,
       {"model.txt", "21000"},
       grid_slice_21000},
      {"CR LF line ends", with_crlf(grid_model), {"model.txt", "21000"}, grid_slice_21000},
      {"coordinates in the grid records have no effect",
       grid_header + grid_table +
           "5 5 1.0 7.0 1.5\n-7 80 2.0 7.0 4.5\n1e30 -1e30 -1.0 7.0 -1.25\n0 0 0 0 100\n9 9 0.5 0 0.5\n1 1 3 0 -20\n",
       {"model.txt", "21000"},
       grid_slice_21000},
  };
  for (const success_row& row : table) expect_success(row);
}

// A search of the table that stopped at its first match would fail here.
TEST(slice_file, later_of_two_matching_levels_is_used) {
  // Levels 1 and 3 both hold 21.00; level 3 gives 3 - 1 = 2, level 1 would give 0.
  expect_success({"two matches",
                  "3 0 0 0 0 1 1 1 1\n 21.00  0.00 21.00\n0 0 1 2 3\n",
                  {"model.txt", "21000"},
                  record(zero, zero, fixed("2.000000"))});
}

TEST(slice_file, thirteen_time_levels_take_two_table_records) {
  // A table record holds ten times, so thirteen levels need a second record, and its fourth field,
  // 99.00, lies past the count and is not used. Time 21000 matches the thirteenth field: 13.5 - 1
  // = 12.5. Time 11000 matches the eleventh: 11 - 1 = 10.
  const std::string model =
      "13 0 0 0 0 1 1 1 1\n"
      "  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00\n"
      " 11.00 12.00 21.00 99.00\n"
      "0 0 1 2 3 4 5 6 7 8 9 10 11 12 13.5\n";
  expect_success({"level 13", model, {"model.txt", "21000"}, record(zero, zero, fixed("12.50000"))});
  expect_success({"level 11", model, {"model.txt", "11000"}, record(zero, zero, fixed("10.00000"))});
}

// A slash ends a point early without an error, and the values it leaves out count as zero.
TEST(slice_file, values_left_unset_are_zero) {
  // The null second header value leaves lat_first 0; the "/" leaves levels 2 and 3 of
  // the point at 0, so level 3 minus level 1 is -1.5.
  expect_success({"null and slash",
                  "3,,179.5,0,0,0.25,0.5,1,1\n  0.00 10.00 21.00\n0 0 1.5 /\n",
                  {"model.txt", "21000"},
                  record(fixed("-179.5000"), zero, fixed("-1.500000"))});
  // A time text that is a null leaves the time 0, which matches level 1.
  expect_success({"null time", grid_model, {"model.txt", ","}, grid_slice_0});
}

// An infinity minus itself is NaN, so the tool cannot simply write zeros when level 1 is selected;
// the subtraction has to show in the result.
TEST(slice_file, first_level_against_itself) {
  // Level 1 selected: each value minus itself, 0 for a number and NaN for an infinity,
  // whether the model has one level or several.
  const std::string slice = record(zero, zero, zero) + record(fixed("1.000000"), zero, exponent("NaN"));
  expect_success({"one level", "1 0 0 0 0 1 1 1 2\n  0.00\n0 0 5\n0 0 INF\n", {"model.txt", "0"}, slice});
  expect_success({"four levels",
                  "4 0 0 0 0 1 1 1 2\n  0.00  1.00  2.00  3.00\n0 0 5 6 7 8\n0 0 -INF 1 2 3\n",
                  {"model.txt", "0"},
                  slice});
}

// The smallest normal binary32 value is about 1.18e-38. Both operands of point 1 lie above it and
// only their difference, 3e-39, lies below, so this point tests the result of a subtraction, while
// point 2 tests an operand. Without the flush both would print as small nonzero numbers.
TEST(slice_file, arithmetic_flushes_subnormal_values_to_zero) {
  // Point 1: 1.5e-38 - 1.2e-38 is subnormal and becomes 0. Point 2: 1e-40 is read as
  // the subnormal value it is, and is taken as 0 by the subtraction.
  expect_success({"flush to zero",
                  "2 0 0 0 0 1 1 1 2\n  0.00  1.00\n0 0 1.2e-38 1.5e-38\n0 0 0 1e-40\n",
                  {"model.txt", "1000"},
                  record(zero, zero, zero) + record(fixed("1.000000"), zero, zero)});
  // The time 1e-45 is subnormal; compared as 0 it matches level 1.
  expect_success({"subnormal time",
                  "2 0 0 0 0 1 1 1 1\n  0.00  1.00\n0 0 1 2\n",
                  {"model.txt", "1e-45"},
                  record(zero, zero, zero)});
}

TEST(slice_file, empty_grid_gives_an_empty_file) {
  // A zero or negative count means no points, so the models end after the time table. The older
  // slice that expect_success puts in place must still be replaced, by a file of no bytes. With no
  // columns even the largest 32-bit row count is accepted.
  const std::vector<success_row> table = {
      {"no rows", "1 0 0 0 0 1 1 0 5\n  1.00\n", {"model.txt", "1000"}, ""},
      {"no columns", "1 0 0 0 0 1 1 5 0\n  1.00\n", {"model.txt", "1000"}, ""},
      {"negative counts", "1 0 0 0 0 1 1 -3 -4\n  1.00\n", {"model.txt", "1000"}, ""},
      {"largest row count, no columns", "1 0 0 0 0 1 1 2147483647 0\n  1.00\n", {"model.txt", "1000"}, ""},
  };
  for (const success_row& row : table) expect_success(row);
}

// Input and output are the same file here. Opening it for writing before the grid has been read
// would destroy the model.
TEST(slice_file, model_named_like_the_slice_file_is_read_before_it_is_replaced) {
  work_dir dir;
  dir.write("deformation.txt", grid_model);
  const tool_result result = run_tool(dir, {"deformation.txt", "21000"});
  EXPECT_EQ(result.exit_code(), 0);
  EXPECT_EQ(result.output, success_output);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(dir.read("deformation.txt"), grid_slice_21000);
}

// expect_success always puts an older slice in place, so the case without one is run by hand.
TEST(slice_file, new_slice_file_is_created) {
  work_dir dir;
  dir.write("model.txt", grid_model);
  const tool_result result = run_tool(dir, {"model.txt", "21000"});
  EXPECT_EQ(result.exit_code(), 0);
  EXPECT_EQ(result.output, success_output);
  EXPECT_EQ(dir.read("deformation.txt"), grid_slice_21000);
}

// Longitude text of an integer number of degrees: 7 significant digits, zero in the
// zero form.
std::string degrees(int value) {
  // Zero has no fixed form in a slice; the digits below would give "0.000000" instead.
  if (value == 0) return zero;
  const std::string digits = std::to_string(value < 0 ? -value : value);
  // The zeros fill up to seven significant digits: 180 has three and gets four, giving "180.0000".
  // The value may have at most seven digits, or the count of zeros would wrap around.
  return fixed((value < 0 ? "-" : "") + digits + "." + std::string(7 - digits.size(), '0'));
}

// Longitude text of value halves / 2 degrees.
std::string half_degrees(int halves) {
  if (halves % 2 == 0) return degrees(halves / 2);
  // The sign is taken from halves and not from the quotient, because -1 / 2 is 0 and would lose
  // it.
  const int magnitude = halves < 0 ? -halves : halves;
  const std::string whole = std::to_string(magnitude / 2);
  // A leading 0 is not a significant digit, so 0.5 gets six zeros after the 5. Otherwise the whole
  // part counts: 179 leaves three zeros, "179.5000".
  const std::string fraction = "5" + std::string(whole == "0" ? 6 : 6 - whole.size(), '0');
  return fixed((halves < 0 ? "-" : "") + whole + "." + fraction);
}

// Expected slices are built with these helpers, so a mistake in them would look like a fault of
// the tool.
TEST(slice_file, longitude_text_helpers_follow_the_worked_examples) {
  EXPECT_EQ(degrees(180), "   180.0000    ");
  EXPECT_EQ(degrees(-180), "  -180.0000    ");
  EXPECT_EQ(degrees(5), "   5.000000    ");
  EXPECT_EQ(half_degrees(-1), " -0.5000000    ");
  EXPECT_EQ(half_degrees(359), "   179.5000    ");
  EXPECT_EQ(half_degrees(21), "   10.50000    ");
}

// The header must end in its own line feed. With one level each value is subtracted from itself,
// so the value field is zero and only the coordinates vary.
std::string single_row_model(const std::string& header, int columns) {
  std::string model = header + "  1.00\n";
  for (int j = 0; j < columns; ++j) model += "0 0 5\n";
  return model;
}

TEST(slice_file, longitude_180_becomes_minus_180) {
  // lon_shift 180, lon_step 1, 361 columns: -180 ... 179, then 180 written as -180.
  std::string slice;
  for (int lon = -180; lon <= 179; ++lon) slice += record(degrees(lon), zero, zero);
  slice += record(degrees(-180), zero, zero);
  // These two checks are on the expected text itself, before the tool runs. Record k starts at
  // byte 46 * k, so longitude 0 is at k = 180.
  ASSERT_EQ(slice.substr(0, 46), "  -180.0000      0.0000000E+00  0.0000000E+00\n");
  ASSERT_EQ(slice.substr(180 * 46, 46), "  0.0000000E+00  0.0000000E+00  0.0000000E+00\n");
  expect_success({"361 columns", single_row_model("1 0 180 0 0 1 1 1 361\n", 361), {"model.txt", "1000"}, slice});
}

TEST(slice_file, longitudes_from_180_on_are_lowered_by_360) {
  // lon_shift 0, lon_step 0.5, 720 columns: 0 ... 179.5, then 180 ... 359.5 written
  // as -180 ... -0.5.
  std::string slice;
  for (int halves = 0; halves < 360; ++halves) slice += record(half_degrees(halves), zero, zero);
  // Column 360 is at 180 degrees and becomes (360 - 720) / 2 = -180; column 719 is at 359.5 and
  // becomes -0.5.
  for (int halves = 360; halves < 720; ++halves) slice += record(half_degrees(halves - 720), zero, zero);
  ASSERT_EQ(slice.substr(360 * 46, 46), "  -180.0000      0.0000000E+00  0.0000000E+00\n");
  ASSERT_EQ(slice.substr(719 * 46, 46), " -0.5000000      0.0000000E+00  0.0000000E+00\n");
  expect_success({"720 columns", single_row_model("1 0 0 0 0 0.5 0.5 1 720\n", 720), {"model.txt", "1000"}, slice});
}

TEST(slice_file, rows_of_more_than_16384_columns_read_the_same) {
  // Up to 16384 columns the longitude fields are made once for all rows; a wider grid
  // makes them point by point. Two rows of 16385 columns, lon_step 0.5: 0 ... 179.5,
  // then -180 ... 7832 (lowered once); latitudes 10 and 7.5.
  constexpr int columns = 16385;
  std::string slice;
  for (const std::string& lat : {fixed("10.00000"), fixed("7.500000")}) {
    for (int halves = 0; halves < columns; ++halves) {
      // 720 halves are 360 degrees, taken off once and not until the value is below 180: the last
      // column, 16384, is at 8192 degrees and is written as 7832.
      slice += record(half_degrees(halves < 360 ? halves : halves - 720), lat, zero);
    }
  }
  ASSERT_EQ(slice.substr((2 * columns - 1) * 46, 46), "   7832.000       7.500000      0.0000000E+00\n");
  std::string model = "1 10 0 0 0 2.5 0.5 2 " + std::to_string(columns) + "\n  1.00\n";
  for (int k = 0; k < 2 * columns; ++k) model += "0 0 5\n";
  expect_success({"2 x 16385 points", model, {"model.txt", "1000"}, slice});
}

}  // namespace
}  // namespace defslice::cli
