// Running defslice-export, defslice and the netCDF clients in a temporary directory, and
// reading an export back through Debian's Python with xarray.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/tool_run.h"

namespace defslice::export_test {

using cli::tool_result;
using cli::work_dir;

// Debian's interpreter, which has Debian's xarray and netCDF4 (the python3 first on
// the PATH may be another one).
inline constexpr const char* debian_python = "/usr/bin/python3";

// The path of `program` (a name looked up on the PATH, or a path); empty when it cannot
// be run.
inline std::string program_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

inline bool have_program(const std::string& program) { return !program_path(program).empty(); }

// Runs `program` (a path, or a name on the PATH) in `dir`.
inline tool_result run_program(const std::string& program, const work_dir& dir,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {}) {
  const std::string found = program_path(program);
  return cli::run_in_work_dir(found.empty() ? program : found, dir, arguments, environment, "program");
}

// A model with NaN and infinities among its values, a point written over two records and
// columns from 0 to 270 east (180 and 270 are lowered in the slice).
inline constexpr const char* special_values_model =
    "3 10.0 0.0 0 0 2.5 90.0 2 4\n"
    "  0.00  1.00  2.00\n"
    "0 10 NaN 1.5 -2.25\n"
    "90 10 Inf Inf 1e30\n"
    "180 10 1.0 -Inf 3.0E+38\n"
    "270 10\n 0.1 0.2 NaN\n"
    "0 7.5 -3.4E38 3.4E38 -0.0\n"
    "90 7.5 1.17549435E-38 1.17549449E-38 2\n"
    "180 7.5 5 5 5\n"
    "270 7.5 -1 1 -1\n";

inline tool_result run_export(const work_dir& dir, const std::vector<std::string>& arguments) {
  return run_program(DEFSLICE_EXPORT_EXE, dir, arguments);
}

// True when the client is there; otherwise the test is skipped, except in CI, where the
// set-up installs every client and a missing one fails the test.
inline bool client_ready(const std::string& program, const std::string& check = {}) {
  bool ready = have_program(program);
  if (ready && !check.empty()) {
    work_dir dir;
    ready = run_program(program, dir, {"-c", check}).exit_code() == 0;
  }
  if (ready) return true;
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string(ci) == "true") {
    ADD_FAILURE() << program << " is missing: scripts/setup.sh installs it";
  } else {
    [&] { GTEST_SKIP() << program << " is missing: run scripts/setup.sh"; }();
  }
  return false;
}

#define DEFSLICE_NEED_CLIENT(...)                                    \
  do {                                                               \
    if (!::defslice::export_test::client_ready(__VA_ARGS__)) return; \
  } while (false)

inline bool xarray_ready() { return client_ready(debian_python, "import xarray, netCDF4"); }

// An export as xarray reads it.
struct read_export {
  std::string dimension;  // "time" or "level"
  std::size_t levels = 0, nlat = 0, nlon = 0;
  bool has_change = false, has_value = false;
  std::vector<std::uint32_t> lat, lon, time;
  std::vector<int> level_numbers;
  std::vector<std::string> time_texts;
  std::vector<std::vector<std::uint32_t>> change, value;  // per level, row by row
};

inline std::vector<std::uint32_t> bit_line(std::istream& in) {
  std::string line;
  std::getline(in, line);
  std::stringstream words(line);
  std::vector<std::uint32_t> bits;
  for (std::string word; words >> word;) bits.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
  return bits;
}

inline float as_float(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Has xarray read each export (a path) and write what it read into the text file of
// the same name with .dump added, in one run of the interpreter (its start is slow).
inline void dump_with_xarray(const work_dir& dir, const std::vector<std::string>& files) {
  std::vector<std::string> arguments{DEFSLICE_EXPORT_DUMP};
  for (const std::string& file : files) {
    arguments.push_back(file);
    arguments.push_back(file + ".dump");
  }
  const tool_result dumped = run_program(debian_python, dir, arguments);
  EXPECT_EQ(dumped.exit_code(), 0) << dumped.error;
}

// What xarray read from an export, from the text dump_with_xarray wrote.
inline read_export read_dump(const std::string& file) {
  read_export result;
  std::stringstream in(testing::read_file(file + ".dump"));
  std::string names;
  in >> result.dimension >> result.levels >> result.nlat >> result.nlon >> names;
  in.ignore(1);
  result.has_change = names.find("change") != std::string::npos;
  result.has_value = names.find("value") != std::string::npos;
  result.lat = bit_line(in);
  result.lon = bit_line(in);
  result.time = bit_line(in);
  for (std::size_t k = 0; k < result.levels; ++k) {
    std::string line;
    std::getline(in, line);
    const std::size_t open = line.find(" [");
    result.level_numbers.push_back(std::stoi(line.substr(0, open)));
    result.time_texts.push_back(line.substr(open + 2, line.size() - open - 3));
    if (result.has_change) result.change.push_back(bit_line(in));
    if (result.has_value) result.value.push_back(bit_line(in));
  }
  return result;
}

// Reads OUT.nc in `dir` with xarray.
inline read_export read_with_xarray(const work_dir& dir, const std::string& file) {
  dump_with_xarray(dir, {dir.file(file)});
  return read_dump(dir.file(file));
}

}  // namespace defslice::export_test
