// The deformation model file on unit 10: the header, the table of time levels and the
// grid records, read into the model's arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "slice/model_array.h"
#include "textio/units/text_buffer.h"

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

  // The levels of each point that the slice uses, as the grid stage keeps them: the
  // first level, and the selected one at selected_place (0 when it is the first). They
  // are kept in kept_values, at kept_stride floats per point; where a separate array for
  // them would be no smaller than deform_values, or cannot be had, they are kept at the
  // start of each point's own places in deform_values (kept_stride is then ntimes).
  real_array kept_values;
  std::size_t kept_stride = 0;
  std::size_t selected_place = 0;

  // The kept levels of the first point; those of each next point, row by row, follow
  // kept_stride floats further on.
  float* kept_levels() { return kept_values.size() != 0 ? kept_values.data() : deform_values.data(); }
  const float* kept_levels() const {
    return kept_values.size() != 0 ? kept_values.data() : deform_values.data();
  }

  // The extents of the arrays: the counts, negative ones taken as 0.
  std::size_t time_count() const { return ntimes > 0 ? static_cast<std::size_t>(ntimes) : 0; }
  std::size_t row_count() const { return nlat > 0 ? static_cast<std::size_t>(nlat) : 0; }
  std::size_t column_count() const { return nlon > 0 ? static_cast<std::size_t>(nlon) : 0; }
};

// Model stage: opens the model file named in `filename` on unit 10, reads the header,
// allocates the arrays (a failure stops the run with its message and status) and reads
// the time table.
void read_model(const text_buffer& filename, deformation_model& model);

// Grid stage: reads one grid record (longitude, latitude, ntimes values) per point,
// rows outermost, and keeps the first level and level `itime` (1 to ntimes) of each
// point for the slice. Unit 10 stays open.
void read_grid(deformation_model& model, std::int32_t itime);

// Releases the arrays.
void release_model(deformation_model& model);

}  // namespace defslice
