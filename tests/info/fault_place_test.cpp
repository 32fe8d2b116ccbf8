// --check names the line and column of the first fault, what was being read, the text,
// and exits with the status that defslice exits with on the same file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/fields.h"
#include "info/info_run.h"
#include "info/model_maker.h"

namespace defslice::info_test {
namespace {

// Two rows of two columns, three levels; time 0 selects level 1.
const std::string head = "3 10 0 0 0 1 1 2 2\n  0.00  1.00  2.00\n";
const std::string point_1 = "0 10 1.5 2.5 3.5\n";
const std::string point_2 = "1 10 1.5 2.5 3.5\n";
const std::string point_4 = "1 9 1.5 2.5 3.5\n";

// Rows are filled by position. Line and column share a type, as do item and text, so a swapped
// pair would still compile.
struct fault_row {
  const char* what;
  std::string model;
  // In the grid, 59 goes with text that does not parse as a number, 64 with an out-of-range,
  // quoted or logical value, and 24 with input that ends too early.
  int status;
  // Counted from 1. When the file ends after a complete line, this is the line that would have
  // come next, at column 1.
  std::uint64_t line;
  std::uint64_t column;
  std::string item;
  // Empty when the input ended before the item began.
  std::string text;
};

std::string lines_with_crlf(const std::string& text) { return cli::with_crlf(text); }

TEST(fault_place, every_fault_kind_is_named_where_it_stands) {
  // Columns point at the offending text itself: in "0 9 1.5 1.2.3 3.5" the fourth value starts at
  // column 9. In the time table, field 2 spans columns 7 to 12, but "abc" is reported at 10, after
  // its blanks. An input cut after the 7 characters "0 9 1.5" gives column 8, one past the end.
  const std::vector<fault_row> rows = {
      {"syntax", head + point_1 + point_2 + "0 9 1.5 1.2.3 3.5\n" + point_4, 59, 5, 9,
       "point 3 (row 2, column 1), level 2", "1.2.3"},
      {"out of range", head + point_1 + point_2 + "0 9 1.5 2.5 1e39\n" + point_4, 64, 5, 13,
       "point 3 (row 2, column 1), level 3", "1e39"},
      {"a quoted text", head + point_1 + "1 10 'abc' 2.5 3.5\n" + point_4, 64, 4, 6,
       "point 2 (row 1, column 2), level 1", "'abc'"},
      {"a logical text", head + point_1 + "1 10 1.5 T 3.5\n" + point_4, 64, 4, 10, "point 2 (row 1, column 2), level 2",
       "T"},
      {"a parenthesis outside a pair", head + "0 10 1.5 2.5) 3.5\n", 59, 3, 13, "point 1 (row 1, column 1), level 3",
       ")"},
      {"a latitude", head + point_1 + "1 1O 1.5 2.5 3.5\n", 59, 4, 3, "point 2 (row 1, column 2), latitude", "1O"},
      {"missing records: the file ends after a line", head + point_1 + point_2, 24, 5, 1,
       "point 3 (row 2, column 1), longitude", ""},
      {"missing values: the file ends inside a line", head + point_1 + point_2 + "0 9 1.5", 24, 5, 8,
       "point 3 (row 2, column 1), level 2", ""},
      {"a point split over records before the damage", head + point_1 + "1 10\n\n 1.5\n2.5 x\n" + point_4, 59, 7, 5,
       "point 2 (row 1, column 2), level 3", "x"},
      {"CR LF lines", lines_with_crlf(head + point_1 + point_2 + "0 9 1.5 1.2.3 3.5\n" + point_4), 59, 5, 9,
       "point 3 (row 2, column 1), level 2", "1.2.3"},
      {"a carriage return inside a CR LF line", head + point_1 + "1 10 1.5\r2.5 3.5\r\n", 59, 4, 6,
       "point 2 (row 1, column 2), level 1", "1.5\r2.5"},
      {"the end-of-file mark", head + point_1 + "\x1a\n" + point_2, 24, 4, 1, "point 2 (row 1, column 2), longitude",
       ""},
      {"the time table", "3 10 0 0 0 1 1 2 2\n  0.00   abc  2.00\n" + point_1, 64, 2, 10, "time table, field 2", "abc"},
      {"the time table's second record missing",
       "13 10 0 0 0 1 1 2 2\n  0.00  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00\n", 24, 3, 1,
       "time table, field 11", ""},
      {"a header value", "3 10 0 0 0 1 1 x 2\n", 59, 1, 16, "header value 8 (nlat)", "x"},
      {"a header integer out of range", "3 10 0 0 0 1 1 2\n2147483648\n", 64, 2, 1, "header value 9 (nlon)",
       "2147483648"},
      {"a header that ends early", "3 10 0 0\n0 1 1\n", 24, 3, 1, "header value 8 (nlat)", ""},
  };
  for (const fault_row& row : rows) {
    work_dir dir;
    dir.write("model.txt", row.model);
    // No row expects -1, so a status left unset fails the comparison.
    int status = -1;
    const nlohmann::json report = info_json(dir, {"--check"}, &status);
    EXPECT_EQ(status, row.status) << row.what;
    const nlohmann::json& check = report.at("check");
    EXPECT_EQ(check.at("status"), row.status) << row.what;
    // An absent key reads as 0 or as empty text. Line and column then fail, since both are at
    // least 1 in every row, but a missing "text" passes where the row expects none.
    EXPECT_EQ(check.value("line", 0u), row.line) << row.what;
    EXPECT_EQ(check.value("column", 0u), row.column) << row.what;
    EXPECT_EQ(check.value("item", std::string()), row.item) << row.what;
    EXPECT_EQ(check.value("text", std::string()), row.text) << row.what;
    // defslice on the same file, with a time that selects a level.
    const cli::tool_result tool = cli::run_tool(dir, {"model.txt", "0"});
    EXPECT_EQ(tool.exit_code(), row.status) << row.what;
  }
}

TEST(fault_place, the_fault_line_is_file_line_column) {
  work_dir dir;
  dir.write("model.txt", head + point_1 + "1 10 1.5 \x01\xff 3.5\n");
  const cli::tool_result run = run_info(dir, {"--check", "model.txt"});
  EXPECT_EQ(run.exit_code(), 59);
  const std::vector<std::string> lines = testing::split_lines(run.output);
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
  // printed.
  ASSERT_FALSE(lines.empty());
  // The fault is the last line of standard output. It starts with the name as given on the command
  // line and ends with the full path, and unprintable bytes appear as upper-case \x escapes.
  EXPECT_EQ(lines.back(),
            "model.txt:4:10: cannot read point 2 (row 1, column 2), level 2: \"\\x01\\xFF\": "
            "recio: severe (59): list-directed I/O syntax error, unit 10, file " +
                dir.file("model.txt"));
}

TEST(fault_place, a_file_that_cannot_be_opened) {
  work_dir dir;
  const cli::tool_result run = run_info(dir, {"--check", "missing.txt"});
  EXPECT_EQ(run.exit_code(), 29);
  // Nothing was read, so the message has no line or column, and it is the whole output.
  EXPECT_EQ(run.output, "missing.txt: recio: severe (29): file not found, unit 10, file " + dir.file("missing.txt") +
                            " (No such file or directory)\n");
  // A directory gives 30 from both programs, here even without --check.
  EXPECT_EQ(run_info(dir, {"."}).exit_code(), 30);
  EXPECT_EQ(cli::run_tool(dir, {".", "0"}).exit_code(), 30);
  // A name longer than the tool's 180 bytes.
  EXPECT_EQ(run_info(dir, {std::string(181, 'm')}).exit_code(), 43);
}

}  // namespace
}  // namespace defslice::info_test
