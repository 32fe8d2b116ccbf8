// The deformation model file on unit 10: the header, the table of time levels and the
// grid records, read into the model's arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/model_header.h"
#include "slice/model_array.h"
#include "textio/units/text_buffer.h"

namespace defslice {

// The model as the slice holds it: the header values (a value that the file leaves
// unset, a null or "/", stays 0) and the arrays.
struct deformation_model : model_header {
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
  const float* kept_levels() const { return kept_values.size() != 0 ? kept_values.data() : deform_values.data(); }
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
