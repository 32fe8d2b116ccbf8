// The deformation model file on unit 10: the header, the table of time levels and the
// grid records, read into the model's arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "slice/model_array.h"
#include "textio/text_buffer.h"

namespace defslice {

inline constexpr int model_unit = 10;

// The layout of the time table: ten fields of six characters per record.
inline constexpr const char* time_table_layout = "(10F6.2)";

struct deformation_model {
  // Header values; a value that the file leaves unset (a null or "/") stays 0.
  std::int32_t ntimes = 0;
  float lat_first = 0.0f;
  float lon_shift = 0.0f;
  float header_value_4 = 0.0f;  // read and not used
  float header_value_5 = 0.0f;  // read and not used
  float lat_step = 0.0f;
  float lon_step = 0.0f;
  std::int32_t nlat = 0;
  std::int32_t nlon = 0;

  // time_array(1..ntimes) and deform_values(ntimes, nlon, nlat), first index fastest.
  real_array time_array;
  real_array deform_values;

  // The extents of the arrays: the counts, negative ones taken as 0.
  std::size_t time_count() const { return ntimes > 0 ? static_cast<std::size_t>(ntimes) : 0; }
  std::size_t row_count() const { return nlat > 0 ? static_cast<std::size_t>(nlat) : 0; }
  std::size_t column_count() const { return nlon > 0 ? static_cast<std::size_t>(nlon) : 0; }

  // The time_count() values of grid point (row, column), both counted from 1.
  const float* point_values(std::size_t row, std::size_t column) const {
    if (time_count() == 0) return nullptr;
    return deform_values.data() + ((row - 1) * column_count() + (column - 1)) * time_count();
  }
};

// Model stage: opens the model file named in `filename` on unit 10, reads the header,
// allocates the arrays (a failure stops the run with its message and status) and reads
// the time table.
void read_model(const text_buffer& filename, deformation_model& model);

// Grid stage: reads one grid record (longitude, latitude, ntimes values) per point,
// rows outermost, into deform_values. Unit 10 stays open.
void read_grid(deformation_model& model);

// Releases both arrays.
void release_model(deformation_model& model);

}  // namespace defslice
