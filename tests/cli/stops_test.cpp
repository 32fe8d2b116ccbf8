// Runs that end early: the usage stop, the driver's own stops and the diagnostics of
// the readers. None of them touches an existing slice file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/fields.h"
#include "cli/tool_run.h"

namespace defslice::cli {
namespace {

const std::string old_slice = "  an existing slice file that no early end may touch\n";

// Two rows of three columns and three time levels, 0, 10 and 21 thousand.
const std::string header_and_table = "3 10.25 179.5 0 0 0.25 0.5 2 3\n  0.00 10.00 21.00\n";
const std::string grid =
    "0 0 1.0 7.0 1.5\n0 0 2.0 7.0 4.5\n0 0 -1.0 7.0 -1.25\n0 0 0 0 100\n0 0 0.5 0 0.5\n0 0 3 0 -20\n";

struct stop_row {
  const char* what;
  std::string model;  // contents of model.txt
  std::vector<std::string> arguments;
  std::string out;  // the one record on standard output
  int status;
};

void expect_stop(const stop_row& row, const run_options& options = {}) {
  work_dir dir;
  dir.write("model.txt", row.model);
  dir.write("deformation.txt", old_slice);
  const tool_result result = run_tool(dir, row.arguments, options);
  EXPECT_EQ(result.exit_code(), row.status) << row.what;
  EXPECT_EQ(result.output, row.out) << row.what;
  EXPECT_EQ(result.error, "") << row.what;
  EXPECT_EQ(dir.read("deformation.txt"), old_slice) << row.what;
}

TEST(usage_stop, blank_or_missing_argument_prints_usage_and_exits_2) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {},
      {"model.txt"},
      {"", "21000"},
      {"model.txt", ""},
      {"   ", "21000"},
      {"model.txt", "     "},
      {"", ""},
      {"", "abc"},           // the time text is never read
      {"missing.txt", " "},  // the model file is never opened
      {std::string(200, ' '), "21000"},
  };
  for (const auto& arguments : argument_lists) {
    expect_stop({::testing::PrintToString(arguments).c_str(), header_and_table + grid, arguments, usage_output, 2});
  }
}

// " could not find time in def_mod file:" (37 columns) then the time in a real field.
std::string not_found(const std::string& time_field) {
  return " could not find time in def_mod file:" + time_field + "\n";
}

TEST(time_not_found, stops_with_the_time_and_exit_status_1) {
  const std::vector<stop_row> table = {
      {"21000.01 is 21000.009765625 in binary32",
       header_and_table + grid,
       {"model.txt", "21000.01"},
       not_found(fixed("21000.01")),
       1},
      {"no such level", header_and_table + grid, {"model.txt", "5000"}, not_found(fixed("5000.000")), 1},
      {"negative time", header_and_table + grid, {"model.txt", "-0.5"}, not_found(fixed("-0.5000000")), 1},
      {"large time", header_and_table + grid, {"model.txt", "1e10"}, not_found(exponent("1.0000000E+10")), 1},
      {"infinite time", header_and_table + grid, {"model.txt", "INF"}, not_found(exponent("Infinity")), 1},
      {"NaN time", header_and_table + grid, {"model.txt", "NAN"}, not_found(exponent("NaN")), 1},
      {"null time is 0, not in the table",
       "2 0 0 0 0 1 1 1 1\n  1.00  2.00\n0 0 1 2\n",
       {"model.txt", "/"},
       not_found(zero),
       1},
      {"no time levels: the table record is still consumed",
       "0 0 0 0 0 1 1 1 1\nnot a table\n0 0\n",
       {"model.txt", "21000"},
       not_found(fixed("21000.00")),
       1},
      {"negative level count", "-4 0 0 0 0 1 1 1 1\n\n", {"model.txt", "0"}, not_found(zero), 1},
      {"fourth field of the last table record is not a level",
       "13 0 0 0 0 1 1 1 1\n  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00\n 11.00 12.00 21.00 99.00\n"
       "0 0 1 2 3 4 5 6 7 8 9 10 11 12 13\n",
       {"model.txt", "99000"},
       not_found(fixed("99000.00")),
       1},
      // The grid records are never read when no level matches.
      {"damaged grid is never read",
       header_and_table + "0 0 ) ( x\n",
       {"model.txt", "5000"},
       not_found(fixed("5000.000")),
       1},
      {"missing grid is never read", header_and_table, {"model.txt", "5000"}, not_found(fixed("5000.000")), 1},
  };
  for (const stop_row& row : table) expect_stop(row);
}

TEST(allocation_stop, size_beyond_64_bits_stops_with_179) {
  // 4 x 1000000 x 2000000000 x 2000000000 bytes does not fit in 64 bits.
  expect_stop({"deform_values size overflow",
               "1000000 0 0 0 0 1 1 2000000000 2000000000\n",
               {"model.txt", "0"},
               " problem allocating deform_values         179\n",
               1});
}

TEST(allocation_stop, memory_that_cannot_be_obtained_stops_with_41) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator reports an impossible request itself";
#else
  // 4 x 1 x 2147483647 x 2147483647 bytes fits in 64 bits but no system grants it.
  expect_stop({"deform_values out of memory",
               "1 0 0 0 0 1 1 2147483647 2147483647\n",
               {"model.txt", "0"},
               " problem allocating deform_values          41\n",
               1});
  // With the address space limited to 1 GiB, 8 GiB for time_array cannot be had.
  expect_stop({"time_array out of memory",
               "2147483647 0 0 0 0 1 1 1 1\n",
               {"model.txt", "0"},
               " problem allocating time_array          41\n",
               1},
              {{}, rlim_t{1} << 30});
#endif
}

TEST(allocation, large_arrays_are_not_touched_before_the_grid_is_read) {
  // 1 GiB of deform_values for a model whose grid ends after one point: the grid read
  // reports the end of the file, and the untouched array never became resident.
  work_dir dir;
  dir.write("model.txt", "1 0 0 0 0 1 1 1 268435456\n  1.00\n0 0 5\n");
  dir.write("deformation.txt", old_slice);
  const tool_result result = run_tool(dir, {"model.txt", "1000"});
  EXPECT_EQ(result.exit_code(), 24);
  EXPECT_TRUE(is_diagnostic(
      result.error, "recio: severe (24): end-of-file during read, unit 10, file " + dir.file("model.txt") + "\n"));
  EXPECT_LT(result.max_rss_kib, 256 * 1024);
  EXPECT_EQ(dir.read("deformation.txt"), old_slice);
}

TEST(allocation, levels_kept_in_deform_values_when_no_other_memory_is_left) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator reports an impossible request itself";
#else
  // 768 MiB of deform_values fit in 1 GiB of address space; the 512 MiB more that would
  // keep levels 1 and 3 of each point apart do not. The run goes on all the same, and
  // meets the end of the grid after one point as the run without the limit does.
  work_dir dir;
  dir.write("model.txt", "3 0 0 0 0 1 1 1 67108864\n  0.00  1.00 21.00\n0 0 5 6 7\n");
  dir.write("deformation.txt", old_slice);
  run_options options;
  options.address_space_limit = rlim_t{1} << 30;
  const tool_result result = run_tool(dir, {"model.txt", "21000"}, options);
  EXPECT_EQ(result.exit_code(), 24) << result.output;
  EXPECT_TRUE(is_diagnostic(
      result.error, "recio: severe (24): end-of-file during read, unit 10, file " + dir.file("model.txt") + "\n"));
  EXPECT_EQ(dir.read("deformation.txt"), old_slice);
#endif
}

struct fault_row {
  const char* what;
  std::string model;  // contents of model.txt
  std::string time;
  std::string system_error;  // the system error line, or empty
  int number;
  std::string text;       // the message text up to the file name
  bool names_model_file;  // the file name is the model file's path (else: the internal record)
};

TEST(model_faults, end_with_the_reader_diagnostic_and_leave_the_slice_file) {
  const std::string internal = "Internal List-Directed Read";
  const std::vector<fault_row> table = {
      // The time text, read before the model file is opened.
      {"time not a number", header_and_table + grid, "abc", "", 59, "list-directed I/O syntax error, unit -5, file ",
       false},
      {"time with a semicolon", header_and_table + grid, "21000;", "", 59,
       "list-directed I/O syntax error, unit -5, file ", false},
      {"time too large", header_and_table + grid, "1e39", "", 64, "input conversion error, unit -5, file ", false},
      // The header.
      {"empty file", "", "21000", "", 24, "end-of-file during read, unit 10, file ", true},
      {"blank lines only", "\n  \n\n", "21000", "", 24, "end-of-file during read, unit 10, file ", true},
      {"header of eight values", "3 10.25 179.5 0 0 0.25 0.5 2\n", "21000", "", 24,
       "end-of-file during read, unit 10, file ", true},
      {"header value not a number", "3 10.25 x79.5 0 0 0.25 0.5 2 3\n  0.00 10.00 21.00\n" + grid, "21000", "", 59,
       "list-directed I/O syntax error, unit 10, file ", true},
      {"header real too large", "3 1e39 179.5 0 0 0.25 0.5 2 3\n  0.00 10.00 21.00\n" + grid, "21000", "", 64,
       "input conversion error, unit 10, file ", true},
      {"header count beyond 32 bits", "2147483648 10.25 179.5 0 0 0.25 0.5 2 3\n  0.00 10.00 21.00\n" + grid, "21000",
       "", 64, "input conversion error, unit 10, file ", true},
      // The time table.
      {"no time table", "3 10.25 179.5 0 0 0.25 0.5 2 3\n", "21000", "", 24, "end-of-file during read, unit 10, file ",
       true},
      {"time table field not a number", "3 10.25 179.5 0 0 0.25 0.5 2 3\n  0.00   abc 21.00\n" + grid, "21000", "", 64,
       "input conversion error, unit 10, file ", true},
      {"time table in free form", "3 10.25 179.5 0 0 0.25 0.5 2 3\n0.0 1.0 2.0\n" + grid, "21000", "", 64,
       "input conversion error, unit 10, file ", true},
      {"second table record missing",
       "13 0 0 0 0 1 1 1 1\n  1.00  2.00  3.00  4.00  5.00  6.00  7.00  8.00  9.00 10.00\n", "21000", "", 24,
       "end-of-file during read, unit 10, file ", true},
      // The grid.
      {"grid value not a number", header_and_table + "0 0 1.0 7.0 1.5\n0 0 2.0 7.x 4.5\n", "21000", "", 59,
       "list-directed I/O syntax error, unit 10, file ", true},
      {"grid value too large", header_and_table + "0 0 1.0 7.0 1e39\n", "21000", "", 64,
       "input conversion error, unit 10, file ", true},
      {"grid ends after five points",
       header_and_table + "0 0 1.0 7.0 1.5\n0 0 2.0 7.0 4.5\n0 0 -1.0 7.0 -1.25\n"
                          "0 0 0 0 100\n0 0 0.5 0 0.5\n",
       "21000", "", 24, "end-of-file during read, unit 10, file ", true},
      {"grid point cut short", header_and_table + grid.substr(0, grid.size() - 4), "21000", "", 24,
       "end-of-file during read, unit 10, file ", true},
      {"end-of-file mark in the grid", header_and_table + "0 0 1.0 7.0 1.5\n\x1a\n" + grid, "21000", "", 24,
       "end-of-file during read, unit 10, file ", true},
  };
  for (const fault_row& row : table) {
    work_dir dir;
    dir.write("model.txt", row.model);
    dir.write("deformation.txt", old_slice);
    const tool_result result = run_tool(dir, {"model.txt", row.time});
    const std::string lines = row.system_error + "recio: severe (" + std::to_string(row.number) + "): " + row.text +
                              (row.names_model_file ? dir.file("model.txt") : internal) + "\n";
    EXPECT_EQ(result.exit_code(), row.number) << row.what;
    EXPECT_EQ(result.output, "") << row.what;
    EXPECT_TRUE(is_diagnostic(result.error, lines)) << row.what;
    EXPECT_EQ(dir.read("deformation.txt"), old_slice) << row.what;
  }
}

TEST(model_faults, missing_model_file_ends_with_29) {
  work_dir dir;
  dir.write("deformation.txt", old_slice);
  const tool_result result = run_tool(dir, {"nothing.txt", "21000"});
  EXPECT_EQ(result.exit_code(), 29);
  EXPECT_EQ(result.output, "");
  EXPECT_TRUE(is_diagnostic(result.error,
                            "recio: No such file or directory\nrecio: severe (29): file not found, unit 10, file " +
                                dir.file("nothing.txt") + "\n"));
  EXPECT_EQ(dir.read("deformation.txt"), old_slice);
}

TEST(model_faults, time_text_is_read_before_the_model_file_is_opened) {
  work_dir dir;
  const tool_result result = run_tool(dir, {"nothing.txt", "abc"});
  EXPECT_EQ(result.exit_code(), 59);
  EXPECT_TRUE(is_diagnostic(
      result.error, "recio: severe (59): list-directed I/O syntax error, unit -5, file Internal List-Directed Read\n"));
  EXPECT_FALSE(dir.exists("deformation.txt"));
}

// A model file name longer than 180 bytes is refused with message 43 for unit 10 and
// the whole name, instead of opening the file that its first 180 bytes name.
TEST(model_faults, file_name_longer_than_180_bytes_is_refused_not_cut) {
  // "m...m.txt": a relative name of exactly 180 bytes naming a sound model.
  const std::string name_180 = std::string(176, 'm') + ".txt";
  ASSERT_EQ(name_180.size(), 180u);
  std::string deep_4000;
  while (deep_4000.size() < 4000) deep_4000 += std::string(99, 'd') + "/";
  deep_4000 += "model.txt";
  struct row {
    const char* what;
    std::string name;
  };
  const std::vector<row> refused = {
      {"181 bytes: the 180-byte name plus one byte (its cut names an existing model)", name_180 + "x"},
      {"the 180-byte name followed by \".orig\"", name_180 + ".orig"},
      {"a blank inside the bytes past the 180th does not save it", name_180 + "  x"},
      {"4009 bytes of directories", deep_4000},
  };
  for (const row& r : refused) {
    work_dir dir;
    dir.write(name_180, header_and_table + grid);
    dir.write("deformation.txt", old_slice);
    const tool_result result = run_tool(dir, {r.name, "21000"});
    EXPECT_EQ(result.exit_code(), 43) << r.what;
    EXPECT_EQ(result.output, "") << r.what;
    EXPECT_TRUE(is_diagnostic(result.error,
                              "recio: severe (43): file name specification error, unit 10, file " + r.name + "\n"))
        << r.what;
    EXPECT_EQ(dir.read("deformation.txt"), old_slice) << r.what;
  }

  // Up to 180 bytes, and with nothing but blanks after the 180th, the name is used as before.
  const std::vector<row> accepted = {
      {"exactly 180 bytes", name_180},
      {"200 bytes whose last 20 are blanks", name_180 + std::string(20, ' ')},
  };
  for (const row& r : accepted) {
    work_dir dir;
    dir.write(name_180, header_and_table + grid);
    const tool_result result = run_tool(dir, {r.name, "21000"});
    EXPECT_EQ(result.exit_code(), 0) << r.what;
    EXPECT_EQ(result.output, " successfully extracted deformation\n") << r.what;
    EXPECT_EQ(result.error, "") << r.what;
    EXPECT_EQ(dir.read("deformation.txt").size(), 6u * 46) << r.what;
  }
}

TEST(model_faults, a_bad_time_text_is_reported_before_a_long_file_name) {
  work_dir dir;
  const tool_result result = run_tool(dir, {std::string(300, 'm'), "abc"});
  EXPECT_EQ(result.exit_code(), 59);
  EXPECT_TRUE(is_diagnostic(
      result.error, "recio: severe (59): list-directed I/O syntax error, unit -5, file Internal List-Directed Read\n"));
}

TEST(slice_faults, slice_file_that_cannot_be_written_ends_the_run) {
  {
    // A directory in the way of the slice file.
    work_dir dir;
    dir.write("model.txt", header_and_table + grid);
    ASSERT_EQ(::mkdir(dir.file("deformation.txt").c_str(), 0777), 0);
    const tool_result result = run_tool(dir, {"model.txt", "21000"});
    EXPECT_EQ(result.exit_code(), 30);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(is_diagnostic(result.error, "recio: Is a directory\nrecio: severe (30): open failure, unit 30, file " +
                                                dir.file("deformation.txt") + "\n"));
  }
  {
    // A full device behind the slice file: the first record fails.
    work_dir dir;
    dir.write("model.txt", header_and_table + grid);
    ASSERT_EQ(::symlink("/dev/full", dir.file("deformation.txt").c_str()), 0);
    const tool_result result = run_tool(dir, {"model.txt", "21000"});
    EXPECT_EQ(result.exit_code(), 38);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(is_diagnostic(result.error,
                              "recio: No space left on device\nrecio: severe (38): error during write, unit 30, file " +
                                  dir.file("deformation.txt") + "\n"));
  }
}

}  // namespace
}  // namespace defslice::cli
