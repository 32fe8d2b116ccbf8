// The model reader over plain and counted records: what each grid request gives of a
// point, on plain records and on records that only the free-form path reads, and where
// a fault is placed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/geometry.h"
#include "model/model_file.h"
#include "model/model_reader.h"
#include "support/temp_dir.h"

namespace defslice {
namespace {

// A model file in a temporary directory, opened as the companions open it.
struct opened_model {
  // Members are destroyed in reverse order, so the open file goes before the directory that holds
  // it.
  testing::temporary_directory dir;
  model_file file;
  // An ASSERT macro cannot return from a constructor, so a failed open is recorded with EXPECT and
  // the test still runs on.
  explicit opened_model(const std::string& text) {
    testing::write_file(dir.path() + "/model.txt", text);
    EXPECT_EQ(file.open(dir.path() + "/model.txt"), messages::none);
  }
};

// Three levels, a grid of 1 row x 3 columns. Point 1 is a plain record; point 2 is split
// over two records with a tab and commas; point 3 uses a repeat count and a value the
// plain path does not take.
const std::string three_points =
    "3 10 0 0 0 1 2 1 3\n"
    "  0.00  1.00  2.00\n"
    "0 10 1.5 -2.25 4\n"
    "2,\t10\n"
    "0.5, 0.75 1\n"
    "4 10 2*7 1e1\n";

struct expected_point {
  float lon, lat;
  std::vector<float> levels;  // all three
  // True for a record the plain path can take; a request for every level reads even such a record
  // free-form.
  bool plain;
  // Lines count from 1 over the whole file: the header is 1 and the time table 2, so the grid
  // starts at 3.
  std::uint64_t first_line, last_line;
};

const std::vector<expected_point> three_expected = {
    {0, 10, {1.5f, -2.25f, 4}, true, 3, 3},
    {2, 10, {0.5f, 0.75f, 1}, false, 4, 5},
    {4, 10, {7, 7, 10}, false, 6, 6},
};

// Reads the two sections that must be consumed before the grid, in file order. A failing ASSERT
// here leaves only this helper, not the test that called it.
template <typename Records>
void read_head(model_reader<Records>& reader, model_header& header) {
  ASSERT_EQ(reader.read_header(header), messages::none);
  std::vector<float> table(header.time_count());
  ASSERT_EQ(reader.read_time_table(table), messages::none);
  EXPECT_EQ(table, (std::vector<float>{0, 1, 2}));
}

TEST(model_reader, gives_each_request_what_it_asks_for_on_every_path) {
  // Indexes from 0: the first and third levels, leaving a gap at the second.
  const std::size_t picks[] = {0, 2};
  struct row {
    const char* what;
    grid_request request;
  };
  const std::vector<row> rows = {
      {"picked levels, defslice's way", grid_request::of_levels(picks)},
      {"coordinates only", grid_request::with_coordinates(false)},
      {"coordinates and every level", grid_request::with_coordinates(true)},
  };
  // Reading uses up the file, so each request starts on a freshly opened model.
  for (const row& r : rows) {
    opened_model model(three_points);
    counted_records records(model.file.connection());
    model_reader reader(records);
    model_header header;
    read_head(reader, header);
    EXPECT_EQ(header.nlon, 3);
    EXPECT_EQ(header.lon_step, 2.0f);
    reader.start_grid(header, r.request);
    for (const expected_point& e : three_expected) {
      // No expected level is -1, so an element the reader failed to fill shows up in the
      // comparisons below.
      float picked[2] = {-1, -1};
      float levels[3] = {-1, -1, -1};
      grid_point point;
      ASSERT_EQ(reader.read_point(picked, levels, point), messages::none) << r.what;
      // Every level comes by the free-form read, which converts a whole record at once.
      EXPECT_EQ(point.plain, e.plain && !r.request.every_level) << r.what;
      EXPECT_EQ(point.first_line, e.first_line) << r.what;
      EXPECT_EQ(point.last_line, e.last_line) << r.what;
      EXPECT_EQ(point.row, 1) << r.what;
      if (r.request.coordinates) {
        EXPECT_EQ(point.lon, e.lon) << r.what;
        EXPECT_EQ(point.lat, e.lat) << r.what;
      }
      if (r.request.every_level) {
        // Compares addresses: the point must refer to the caller's own buffer.
        EXPECT_EQ(point.levels, levels) << r.what;
        EXPECT_EQ(std::vector<float>(levels, levels + 3), e.levels) << r.what;
      } else if (!r.request.picks.empty()) {
        // Picked levels are packed in the order of picks: for point 1 the buffer holds 1.5 and 4,
        // and -2.25 is left out.
        EXPECT_EQ(point.levels, picked) << r.what;
        EXPECT_EQ(picked[0], e.levels[0]) << r.what;
        EXPECT_EQ(picked[1], e.levels[2]) << r.what;
      }
    }
    // The header, the time table and four grid lines make six, so the last point has used the
    // final line and the count has not run beyond it.
    EXPECT_EQ(records.line(), 6u) << r.what;
  }
}

TEST(model_reader, plain_records_read_the_same_values_without_places) {
  opened_model model(three_points);
  plain_records records(model.file.connection());
  model_reader reader(records);
  model_header header;
  read_head(reader, header);
  int points = 0;
  const int message = reader.read_grid(header, grid_request::whole_points(), [&](const grid_point& point) {
    const expected_point& e = three_expected[points++];
    EXPECT_EQ(point.lon, e.lon);
    EXPECT_EQ(std::vector<float>(point.levels, point.levels + 3), e.levels);
    // Plain records keep no line count, and 0 cannot be mistaken for a real line, as those start
    // at 1.
    EXPECT_EQ(point.first_line, 0u);
    return true;
  });
  EXPECT_EQ(message, messages::none);
  EXPECT_EQ(points, 3);
}

TEST(model_reader, levels_a_record_leaves_unset_are_zero) {
  // Point 1 fills level 1 only, point 2 levels 1 and 2: a slash ends each read.
  opened_model model("3 0 0 0 0 1 1 1 2\n  0.00  1.00  2.00\n0 0 5 /\n1 0 6 7 /\n");
  counted_records records(model.file.connection());
  model_reader reader(records);
  model_header header;
  read_head(reader, header);
  std::vector<std::vector<float>> seen;
  const int message = reader.read_grid(header, grid_request::whole_points(), [&](const grid_point& point) {
    // Copies the levels while the callback runs, so the check after read_grid does not depend on
    // the pointer still being good.
    seen.emplace_back(point.levels, point.levels + 3);
    return true;
  });
  EXPECT_EQ(message, messages::none);
  EXPECT_EQ(seen, (std::vector<std::vector<float>>{{5, 0, 0}, {6, 7, 0}}));
}

TEST(model_reader, places_a_fault_at_its_line_column_and_item) {
  struct row {
    const char* what;
    std::string model;
    int message;
    model_section section;
    // Counts from 0 within the section. In the grid it counts within the point, its two leading
    // fields included, so the first level is element 2.
    std::size_t element;
    // Line and column, both from 1; compared for counted records only.
    file_place place;
    std::string text;
    // The grid point counted from 1, or 0 when the fault lies in the header or time table.
    std::uint64_t point;
  };
  const std::string head = "2 0 0 0 0 1 1 1 2\n  0.00  1.00\n";
  const std::vector<row> rows = {
      {"a header value that is no number",
       "2 0 0 0 x9 1 1 1 2\n",
       messages::list_syntax_error,
       model_section::header,
       4,
       {1, 9},
       "x9",
       0},
      {"a header cut short", "2 0 0\n", messages::end_of_file, model_section::header, 3, {2, 1}, "", 0},
      {"a time table field that is no number",
       "2 0 0 0 0 1 1 1 2\n  0.00  1.x0\n",
       messages::input_conversion_error,
       model_section::time_table,
       1,
       {2, 9},
       "1.x0",
       0},
      {"a level that is no number",
       head + "0 0 1 2\n1 0 3 a4\n",
       messages::list_syntax_error,
       model_section::grid,
       3,
       {4, 7},
       "a4",
       2},
      {"a grid that ends in a point",
       head + "0 0 1 2\n1 0 3",
       messages::end_of_file,
       model_section::grid,
       3,
       {4, 6},
       "",
       2},
  };
  for (const row& r : rows) {
    for (bool counted : {true, false}) {
      opened_model model(r.model);
      // Generic because the two record types give different reader types. It stops at the first
      // failing section, so the fault taken afterwards belongs to the returned message.
      const auto read_all = [&](auto& reader) {
        model_header header;
        if (int message = reader.read_header(header); message != messages::none) return message;
        std::vector<float> table(header.time_count());
        if (int message = reader.read_time_table(table); message != messages::none) return message;
        return reader.read_grid(header, grid_request::whole_points(), [](const grid_point&) { return true; });
      };
      model_fault fault;
      int message;
      if (counted) {
        counted_records records(model.file.connection());
        model_reader reader(records);
        message = read_all(reader);
        // Copied out because the reader and records end with this block, while text() is called on
        // the fault further down.
        fault = reader.fault();
      } else {
        plain_records records(model.file.connection());
        model_reader reader(records);
        message = read_all(reader);
        fault = reader.fault();
      }
      const std::string what = std::string(r.what) + (counted ? ", counted" : ", plain");
      EXPECT_EQ(message, r.message) << what;
      EXPECT_EQ(fault.message, r.message) << what;
      EXPECT_EQ(fault.section, r.section) << what;
      EXPECT_EQ(fault.element, r.element) << what;
      EXPECT_EQ(fault.point, r.point) << what;
      // Without counting, the message, section, element and point are still known; only the place
      // is missing.
      EXPECT_EQ(fault.placed, counted) << what;
      if (!counted) continue;
      EXPECT_EQ(fault.place.line, r.place.line) << what;
      EXPECT_EQ(fault.place.column, r.place.column) << what;
      EXPECT_EQ(fault.text(), r.text) << what;
    }
  }
}

TEST(model_file_name, a_name_is_refused_when_it_does_not_fit_180_bytes) {
  const std::string fits(180, 'a');
  struct row {
    std::string name;
    int message;
  };
  // Trailing blanks do not count towards the 180 bytes, so 183 bytes ending in three blanks pass,
  // but a letter after two blanks is refused.
  const std::vector<row> rows = {
      {fits, messages::none},         {fits + "b", messages::file_name_error},
      {fits + "   ", messages::none}, {fits + "  b", messages::file_name_error},
      {"", messages::none},
  };
  for (const row& r : rows) EXPECT_EQ(check_model_file_name(r.name), r.message) << r.name.size();
}

TEST(geometry, the_slice_longitude_is_the_unlowered_one_lowered_once_at_180) {
  struct row {
    float lon_step, lon_shift;
    std::int32_t column;
    float unlowered, slice;
  };
  // Each unlowered value is (column - 1) * lon_step - lon_shift. Step 2, shift -170 and column 6
  // give 10 + 170 = 180, which becomes -180, as the limit itself is lowered. A value of 400
  // becomes 40, and -180 is left alone.
  const std::vector<row> rows = {
      {2, -170, 1, 170, 170},   {2, -170, 5, 178, 178},     {2, -170, 6, 180, -180},
      {2, -170, 11, 190, -170}, {0.5, 0, 720, 359.5, -0.5}, {1, 180, 361, 180, -180},
      {1, 180, 1, -180, -180},  {2, -200, 1, 200, -160},    {1, -400, 1, 400, 40},
  };
  for (const row& r : rows) {
    EXPECT_EQ(unlowered_longitude(r.lon_step, r.lon_shift, r.column), r.unlowered) << r.column;
    EXPECT_EQ(slice_longitude(r.lon_step, r.lon_shift, r.column), r.slice) << r.column;
  }
  // NaN equals nothing, itself included, so this case cannot be a row compared with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(unlowered_longitude(1, NAN, 1)));
}

}  // namespace
}  // namespace defslice
