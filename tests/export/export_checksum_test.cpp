// Every chunk of an export carries a Fletcher-32 checksum: a byte damaged on the disk is
// an error in every reader, never another value. Without checksums (--no-checksum) the
// same damage reads back as a changed value, which shows that the damage hits the data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export/export_run.h"

namespace defslice::export_test {
namespace {

// Two levels of 3 rows x 2 columns. The middle row's latitude is 7.5 (bytes 00 00 F0 40)
// and the change at its first point 1234.5 (00 50 9A 44); neither bit pattern is found
// anywhere else in the export.
constexpr const char* tiny_model =
    "2 10.0 0.0 0 0 2.5 90.0 3 2\n"
    "  0.00  1.00\n"
    "0 10 1 2\n"
    "90 10 1 3\n"
    "0 7.5 1 1235.5\n"
    "90 7.5 1 4\n"
    "0 5 1 5\n"
    "90 5 1 6\n";

struct damage {
  const char* variable;
  std::string bytes;    // of the float, as stored (little-endian)
  std::size_t flipped;  // the byte of those changed (its lowest bit)
  const char* misread;  // the float the changed bytes make, as the readers print it
};

// The export `file` in `dir` with one byte of `d` changed; false when its bytes are not
// found exactly once.
bool damage_export(const work_dir& dir, const std::string& file, const damage& d) {
  std::string bytes = dir.read(file);
  const std::size_t at = bytes.find(d.bytes);
  if (at == std::string::npos || bytes.find(d.bytes, at + 1) != std::string::npos) return false;
  bytes[at + d.flipped] = static_cast<char>(bytes[at + d.flipped] ^ 1);
  dir.write(file, bytes);
  return true;
}

struct client {
  const char* name;
  std::function<tool_result(const work_dir&, const std::string& file, const char* variable)> read;
};

TEST(export_checksum, a_damaged_byte_is_an_error_in_every_reader) {
  DEFSLICE_NEED_CLIENT("ncdump");
  DEFSLICE_NEED_CLIENT("cdo");
  if (!xarray_ready()) return;
  const client clients[] = {
      {"ncdump",
       [](const work_dir& dir, const std::string& file, const char* variable) {
         return run_program("ncdump", dir, {"-v", variable, file});
       }},
      {"xarray",
       [](const work_dir& dir, const std::string& file, const char* variable) {
         return run_program(debian_python, dir,
                            {"-c",
                             "import sys, xarray\n"
                             "ds = xarray.open_dataset(sys.argv[1])\n"
                             "print(ds[sys.argv[2]].load().values.tolist())\n",
                             file, variable});
       }},
      // The latitude and the change of every point.
      {"cdo",
       [](const work_dir& dir, const std::string& file, const char*) {
         return run_program("cdo", dir, {"-s", "outputtab,lat,value", "-selname,change", file});
       }},
      {"defslice-map-level slice",
       [](const work_dir& dir, const std::string& file, const char*) {
         return run_program(DEFSLICE_MAP_LEVEL_EXE, dir, {"slice", file, "--level", "2"});
       }},
  };
  // 7.5 as 7.53125, 1234.5 as 1242.5.
  const damage damages[] = {
      {"lat", std::string("\x00\x00\xF0\x40", 4), 2, "7.53125"},
      {"change", std::string("\x00\x50\x9A\x44", 4), 2, "1242.5"},
  };
  for (const damage& d : damages) {
    SCOPED_TRACE(d.variable);
    work_dir dir;
    dir.write("model.txt", tiny_model);
    ASSERT_EQ(run_export(dir, {"--deflate", "0", "-o", "checked.nc", "model.txt"}).exit_code(), 0);
    ASSERT_EQ(run_export(dir, {"--deflate", "0", "--no-checksum", "-o", "plain.nc", "model.txt"}).exit_code(), 0);
    ASSERT_TRUE(damage_export(dir, "checked.nc", d));
    ASSERT_TRUE(damage_export(dir, "plain.nc", d));
    for (const client& c : clients) {
      SCOPED_TRACE(c.name);
      const tool_result checked = c.read(dir, "checked.nc", d.variable);
      EXPECT_NE(checked.exit_code(), 0) << checked.output;
      EXPECT_EQ(checked.output.find(d.misread), std::string::npos) << checked.output;
      const tool_result plain = c.read(dir, "plain.nc", d.variable);
      EXPECT_EQ(plain.exit_code(), 0) << plain.error;
      EXPECT_NE(plain.output.find(d.misread), std::string::npos) << plain.output;
    }
  }
}

TEST(export_checksum, every_variable_has_its_checksum_unless_left_out) {
  DEFSLICE_NEED_CLIENT("ncdump");
  work_dir dir;
  dir.write("model.txt", tiny_model);
  const char* const variables[] = {"time", "level", "lat", "lon", "time_text", "change", "value"};
  for (const bool checksum : {true, false}) {
    SCOPED_TRACE(checksum ? "checksums" : "--no-checksum");
    std::vector<std::string> arguments{"model.txt"};
    if (!checksum) arguments.insert(arguments.begin(), "--no-checksum");
    ASSERT_EQ(run_export(dir, arguments).exit_code(), 0);
    const std::string h = run_program("ncdump", dir, {"-hs", "model.nc"}).output;
    for (const char* variable : variables) {
      const std::string name = std::string("\t\t") + variable;
      EXPECT_NE(h.find(name + ":_Storage = \"chunked\" ;"), std::string::npos) << variable;
      EXPECT_EQ(h.find(name + ":_Fletcher32 = \"true\" ;") != std::string::npos, checksum) << variable << "\n" << h;
    }
  }
}

}  // namespace
}  // namespace defslice::export_test
