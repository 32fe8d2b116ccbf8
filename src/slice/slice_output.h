// The slice file "deformation.txt": one record per grid point with its longitude, its
// latitude and the change of its value from the first time level to the selected one.
#pragma once

#include <cstdint>

#include "model/geometry.h"
#include "slice/model.h"

namespace defslice {

inline constexpr int slice_unit = 30;
inline constexpr const char* slice_file_name = "deformation.txt";

// The change of a point's value from the first level to `level`: the slice's third
// column, rounded to binary32 under the run's floating-point mode.
inline float slice_change(float level, float first) { return level - first; }

// Output stage: replaces "deformation.txt" with one record per grid point, rows
// outermost, for the time level that the grid stage kept, and closes it.
void write_slice(const deformation_model& model);

}  // namespace defslice
