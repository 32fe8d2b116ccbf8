// The CF netCDF-4 file of an export: its dimensions, coordinates, variables and
// attributes, and the bands of rows written into it as whole chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "export/level_band.h"
#include "export/model_source.h"

namespace defslice::exporter {

struct cf_layout {
  std::string source;  // the model file as named
  header_values header;
  std::vector<std::int32_t> levels;     // exported, increasing, counted from 1
  std::vector<float> times;             // the table value of each exported level
  std::vector<std::string> time_texts;  // the TIME that selects each, empty for none
  // true: the levels are the dimension `time`, whose coordinate the table values are
  // (they are finite and rise); false: the dimension `level`, with `time` beside it.
  bool time_axis = true;
  bool with_change = true;
  bool with_value = true;
  std::string unit = "m";
  std::string time_unit;  // empty: not known
  std::string title;
  std::string history;
  std::string version;
  int deflate = 1;
  // Every variable stored in chunks, each chunk with a Fletcher-32 checksum that the
  // netCDF library checks when it reads the chunk: a damaged byte is an error, not
  // another value.
  bool checksum = true;
  std::size_t band_rows = 1;
};

// Whether the table values can be a CF coordinate: finite and strictly rising.
bool is_time_axis(const std::vector<float>& times);

// A failed netCDF call: what was being done, the library's text, and the system's
// error number when the call left one.
struct cf_error {
  std::string what;
  int system_error = 0;
  explicit operator bool() const { return !what.empty(); }
};

class cf_file {
 public:
  cf_file() = default;
  ~cf_file();
  cf_file(const cf_file&) = delete;
  cf_file& operator=(const cf_file&) = delete;

  // Creates the file at `path` (replacing it), defines it and writes the coordinates
  // but lat: nlon longitudes, which the caller makes sure the model holds (a whole row
  // of its grid), and nothing of nlat's size. The coordinates are computed under the
  // run's floating-point mode, which the caller sets.
  cf_error create(const std::string& path, const cf_layout& layout);

  // Writes rows first_row .. first_row + rows - 1 (counted from 0) of every exported
  // level, and their latitudes; turns the band's levels into changes on the way.
  cf_error write_band(std::size_t first_row, std::size_t rows, level_band& band);

  // Closes the file, writing out what the library holds.
  cf_error close();

 private:
  int ncid_ = -1;
  int lat_ = -1;
  int change_ = -1;
  int value_ = -1;
  std::size_t nlon_ = 0;
  float lat_first_ = 0.0f;
  float lat_step_ = 0.0f;
  std::vector<float> band_lat_;  // the latitudes of a band's rows
};

}  // namespace defslice::exporter
