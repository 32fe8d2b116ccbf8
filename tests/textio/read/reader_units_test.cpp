// The readers seen through a unit: files opened by name on unit 10, the faults reported
// with the unit's path, and the internal record reported as unit -5.
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "textio/read/fixed_field_reader.h"
#include "textio/read/free_form_reader.h"
#include "textio/read/record_reader.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace defslice {
namespace {

// The blanks are part of the 180 characters passed as the layout: one in front, 171 behind. Ten
// fields of six columns make a record, and digits without a point take the last two as decimals.
const std::string layout = " (10F6.2)" + std::string(171, ' ');

// Each test gets its own directory and a model file connected to unit 10. The unit keeps its place
// between calls, so successive read_reals and read_table calls consume successive records, and the
// two kinds of read can be mixed to show where the previous one stopped.
class model_unit : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/reader_units_XXXXXX";
    // mkdtemp writes the directory name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override {
    // This also runs with unit 10 not connected, as when a test calls TearDown before its first
    // open_model.
    close_unit(10);
    std::filesystem::remove_all(directory_);
  }
  void open_model(const std::string& content) {
    std::string path = directory_ + "/model.txt";
    // The temporary stream is destroyed at the end of this statement, so the content is on file
    // before the unit opens it. Binary mode keeps carriage returns and the 0x1A byte as given.
    std::ofstream(path, std::ios::binary) << content;
    enter_preconnected_units();
    open_unit(10, make_text_buffer(path), open_status::old);
  }
  std::vector<float> read_reals(std::size_t count) {
    // 777 marks places the read did not store; a zero start would hide them where 0 is the
    // expected value.
    std::vector<float> values(count, 777.0f);
    read_free_form(10, {input_item::section(values.data(), values.size())});
    return values;
  }
  std::vector<float> read_table(std::size_t count) {
    std::vector<float> values(count, 777.0f);
    read_fixed_fields(10, layout.data(), layout.size(), values);
    return values;
  }
  std::string directory_;
};

// Comparing bits tells -0.0 (0x80000000) from 0.0, which == on floats treats as equal.
std::vector<std::uint32_t> bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> out;
  for (float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
  return out;
}

// A regular expression, since the last six characters of the directory name differ from run to
// run.
const char* const unit10_path = "unit 10, file /tmp/reader_units_[^/]*/model.txt\n";

// --- free-form reads of unit 10 -----------------------------------------------------

TEST_F(model_unit, every_read_starts_on_a_new_record) {
  // The nine items use up the values through 8, so "99 junk" is never converted and raises no
  // fault.
  open_model("10 1.0 2.0 3.0 4.0 5.0 6.0 7 8 99 junk\n5 6 7\n\n  8 9\n");
  std::int32_t ntimes = 0, nlat = 0, nlon = 0;
  float r[6];
  read_free_form(10, {input_item::of(ntimes), input_item::of(r[0]), input_item::of(r[1]), input_item::of(r[2]),
                      input_item::of(r[3]), input_item::of(r[4]), input_item::of(r[5]), input_item::of(nlat),
                      input_item::of(nlon)});
  EXPECT_EQ(ntimes, 10);
  EXPECT_EQ(r[5], 6.0f);
  EXPECT_EQ(nlat, 7);
  EXPECT_EQ(nlon, 8);
  EXPECT_EQ(read_reals(2), (std::vector<float>{5, 6}));
  EXPECT_EQ(read_reals(2), (std::vector<float>{8, 9})) << "the rest of 5 6 7 is skipped, the blank line passed over";
}

TEST_F(model_unit, crlf_lines_and_a_final_line_without_terminator_read_like_lf_lines) {
  // The second read passes over the empty CRLF line and crosses a record end after "3.5,". That
  // comma with the line end is one separator, not a null value, which would leave 777 in the
  // second place.
  open_model("1.5 2.5\r\n\r\n3.5,\r\n4.5\r\n-1 -2");
  EXPECT_EQ(read_reals(2), (std::vector<float>{1.5, 2.5}));
  EXPECT_EQ(read_reals(2), (std::vector<float>{3.5, 4.5}));
  EXPECT_EQ(read_reals(2), (std::vector<float>{-1, -2}));
}

TEST_F(model_unit, a_grid_point_may_run_over_several_records) {
  // Five values take 2 + 2 + 1 from three records; the next read then starts at "9 9 9".
  open_model("100.0 -40.0\n0.25 0.5\n0.75\n9 9 9\n");
  EXPECT_EQ(read_reals(5), (std::vector<float>{100, -40, 0.25, 0.5, 0.75}));
  EXPECT_EQ(read_reals(1), (std::vector<float>{9}));
}

TEST_F(model_unit, a_record_larger_than_the_first_buffer_is_read_whole) {
  // At 5 bytes each, these values fill about 5/4 of the first buffer, so the record cannot fit
  // without growth.
  const std::size_t count = initial_input_buffer_size / 4;  // about 5 bytes a value
  std::string line;
  for (std::size_t i = 0; i < count; ++i) line += (i % 2 == 0 ? "0.25 " : "-1.5 ");
  line += "7.75";
  open_model(line + "\n3\n");
  std::vector<float> values = read_reals(count + 1);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(values[i], i % 2 == 0 ? 0.25f : -1.5f) << i;
  EXPECT_EQ(values[count], 7.75f);
  EXPECT_EQ(read_reals(1), (std::vector<float>{3}));
}

TEST_F(model_unit, too_few_values_report_24_with_the_path) {
  // The two records hold 4 + 4 values, so the ninth runs into the end of the file.
  open_model("10 1.0 2.0 3.0\n4.0 5.0 6.0 7\n");
  // EXPECT_EXIT runs the read in a child process, whose exit status is the fault number and whose
  // error output is matched.
  EXPECT_EXIT(read_reals(9), ::testing::ExitedWithCode(24),
              std::string("^recio: severe \\(24\\): end-of-file during read, ") + unit10_path);
}

TEST_F(model_unit, an_integer_beyond_32_bits_written_as_a_real_reports_64) {
  // 3e9 is well formed but above 2147483647, the largest 32-bit integer, hence a conversion fault
  // and not a syntax one.
  open_model("3e9\n");
  std::int32_t nlat = 5;
  EXPECT_EXIT(read_free_form(10, {input_item::of(nlat)}), ::testing::ExitedWithCode(64),
              std::string("^recio: severe \\(64\\): input conversion error, ") + unit10_path);
}

TEST_F(model_unit, a_number_before_two_carriage_returns_reports_59) {
  // Only the carriage return next to the line feed belongs to the line end; the other stays in the
  // record, attached to 2.5.
  open_model("1.5 2.5\r\r\n");
  EXPECT_EXIT(read_reals(2), ::testing::ExitedWithCode(59),
              std::string("^recio: severe \\(59\\): list-directed I/O syntax error, ") + unit10_path);
}

TEST_F(model_unit, the_end_of_file_mark_ends_the_values) {
  // The 2.5 after the mark is never reached, so the second value is missing.
  open_model("1.5\n\x1A\n2.5\n");
  EXPECT_EXIT(read_reals(2), ::testing::ExitedWithCode(24), "end-of-file during read, unit 10");
}

TEST_F(model_unit, a_quoted_text_open_at_the_end_of_the_file_reports_59) {
  // The open quote carries on over the record end, and the fault is 59, not the 24 of a plain end
  // of file.
  open_model("'abc\ndef\n");
  EXPECT_EXIT(read_reals(1), ::testing::ExitedWithCode(59), "list-directed I/O syntax error, unit 10");
}

TEST_F(model_unit, an_empty_file_reports_24_at_the_start_of_the_read) {
  // Even a read of no values needs a record, so a count of 0 still faults here.
  open_model("");
  EXPECT_EXIT(read_reals(0), ::testing::ExitedWithCode(24), "end-of-file during read, unit 10");
}

// --- the internal record -----------------------------------------------------------

TEST(internal_read, faults_name_unit_minus_5_and_the_internal_read) {
  text_buffer dummy = make_text_buffer("abc");
  float time = 0;
  EXPECT_EXIT(read_free_form_internal(dummy.data(), dummy.size(), {input_item::of(time)}),
              ::testing::ExitedWithCode(59),
              "^recio: severe \\(59\\): list-directed I/O syntax error, unit -5, file Internal List-Directed Read\n");
  dummy = make_text_buffer("");
  EXPECT_EXIT(read_free_form_internal(dummy.data(), dummy.size(), {input_item::of(time)}),
              ::testing::ExitedWithCode(24),
              "^recio: severe \\(24\\): end-of-file during read, unit -5, file Internal List-Directed Read\n");
  // 1e39 is a valid number above the float maximum of about 3.4e38, so it reports 64 where "abc"
  // reports 59.
  dummy = make_text_buffer("1e39");
  EXPECT_EXIT(read_free_form_internal(dummy.data(), dummy.size(), {input_item::of(time)}),
              ::testing::ExitedWithCode(64), "input conversion error, unit -5, file Internal List-Directed Read");
}

TEST(internal_read, the_time_text_is_read) {
  text_buffer dummy = make_text_buffer("2.1e4 junk");
  float time = 0;
  read_free_form_internal(dummy.data(), dummy.size(), {input_item::of(time)});
  EXPECT_EQ(time, 21000.0f);
}

// --- fixed-field reads -------------------------------------------------------------

// One record per row, each read with a table of one value: the field rules, and one
// record consumed per read.
TEST_F(model_unit, fixed_fields_follow_the_field_rules) {
  // Without a point the last two digits are decimals: "   150" gives 1.50, and "   1E2" gives 0.01
  // x 100 = 1. Blanks are dropped, not read as zeros: "0 1 21" is 0121, or 1.21, and the short
  // record "150" stays 1.5 after padding.
  const std::pair<std::string, float> rows[] = {
      {"  0.00", 0.0f},  {"   150", 1.5f},     {"     5", 0.05f},  {"123456", 1234.56f}, {"-12345", -123.45f},
      {"1.5E+1", 15.0f}, {"1.5e1 ", 15.0f},    {"1.5+01", 15.0f},  {"   1E2", 1.0f},     {"12.345", 12.345f},
      {" 1 5 0", 1.5f},  {"1 .5  ", 1.5f},     {"      ", 0.0f},   {"  -0.0", -0.0f},    {"  -1.5", -1.5f},
      {" 1E-99", 0.0f},  {"0 1 21", 1.21f},    {"", 0.0f},         {"1.5", 1.5f},        {"150", 1.5f},
      {",7", 0.0f},      {"  2.50junk", 2.5f}, {"  2.50\r", 2.5f},
  };
  std::string content;
  for (const auto& row : rows) content += row.first + "\n";
  open_model(content);
  for (const auto& [field, value] : rows) {
    SCOPED_TRACE(field);
    EXPECT_EQ(bits(read_table(1)), bits({value}));
  }
}

TEST_F(model_unit, fixed_fields_three_values_then_the_next_record) {
  open_model("  0.00  1.00 21.00\n5 6\n");
  EXPECT_EQ(read_table(3), (std::vector<float>{0, 1, 21}));
  EXPECT_EQ(read_reals(2), (std::vector<float>{5, 6}));
}

TEST_F(model_unit, fixed_fields_restart_the_layout_on_a_new_record_every_ten_values) {
  // 99.00 lies beyond the ten fields and is ignored. The eleventh value starts the layout again on
  // the second record, whose unused 14.00 is skipped by the next read.
  open_model(
      "  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00 99.00\n"
      " 11.00 12.00 13.00 14.00\n"
      "7 8\n");
  EXPECT_EQ(read_table(13), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(read_reals(2), (std::vector<float>{7, 8}));
}

TEST_F(model_unit, fixed_fields_ten_values_take_one_record_and_none_take_one_too) {
  open_model(
      "  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00\n"
      "  3.00\n"
      "ignored\n"
      "4\n");
  EXPECT_EQ(read_table(10), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(read_table(1), (std::vector<float>{3}));
  // No values still consume the "ignored" record, without converting its text.
  EXPECT_EQ(read_table(0), (std::vector<float>{}));
  EXPECT_EQ(read_reals(1), (std::vector<float>{4}));
}

TEST_F(model_unit, fixed_fields_short_records_read_as_blanks) {
  // The record ends after column 12; the other three fields are blank and give 0, rather than
  // moving to another record or reporting the end of the file.
  open_model("  1.00  2.00\n");
  EXPECT_EQ(read_table(5), (std::vector<float>{1, 2, 0, 0, 0}));
}

TEST_F(model_unit, fixed_fields_commas_end_fields_early) {
  // A comma closes its field before six columns are used, and the next field starts right after
  // it; by width alone the first field would be "0.0,1.".
  open_model("0.0,1.0,21.0\r\n");
  EXPECT_EQ(read_table(3), (std::vector<float>{0, 1, 21}));
}

TEST_F(model_unit, fixed_fields_that_are_not_numbers_report_64) {
  // The first text fails because its first six columns, "0.0 1.", hold two points once the blank
  // is dropped. The last is beyond the float range; both kinds of fault report 64 here.
  for (const char* field : {"0.0 1.0 2.0", "  abc ", " 1.2.3", "9.9E99"}) {
    SCOPED_TRACE(field);
    // Each round needs a closed unit and a new directory, since the framework calls these two only
    // around the whole test.
    TearDown();
    SetUp();
    open_model(std::string(field) + "\n");
    EXPECT_EXIT(read_table(3), ::testing::ExitedWithCode(64),
                std::string("^recio: severe \\(64\\): input conversion error, ") + unit10_path);
  }
}

TEST_F(model_unit, fixed_fields_a_table_that_ends_early_reports_24) {
  // Ten values use up the only record, and the eleventh asks for one more.
  open_model("  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00\n");
  EXPECT_EXIT(read_table(11), ::testing::ExitedWithCode(24),
              std::string("^recio: severe \\(24\\): end-of-file during read, ") + unit10_path);
}

TEST_F(model_unit, fixed_fields_a_malformed_layout_reports_62_before_reading) {
  // With an empty file, reading first would report 24, so 62 proves that the layout is checked
  // before any record is fetched.
  open_model("");
  const std::string bad = "(10F6.2";
  std::vector<float> values(1);
  EXPECT_EXIT(read_fixed_fields(10, bad.data(), bad.size(), values), ::testing::ExitedWithCode(62),
              std::string("^recio: severe \\(62\\): syntax error in format, ") + unit10_path);
}

}  // namespace
}  // namespace defslice
