// The slice file "deformation.txt": one record per grid point with its longitude, its
// latitude and the change of its value from the first time level to the selected one.
#pragma once

#include <cstdint>

#include "slice/model.h"

namespace defslice {

inline constexpr int slice_unit = 30;
inline constexpr const char* slice_file_name = "deformation.txt";

// Each function below rounds every operation to binary32 on its own, under the run's
// floating-point mode.

// lat_first - real(row - 1) x lat_step, for rows counted from 1.
float slice_latitude(float lat_first, float lat_step, std::int32_t row);

// real(column - 1) x lon_step - lon_shift, for columns counted from 1: the longitude
// before the slice lowers it (monotonic in the column).
float slice_unlowered_longitude(float lon_step, float lon_shift, std::int32_t column);

// slice_unlowered_longitude, then once
// lowered by 360 when at or above 180 (so 180 becomes -180; a NaN stays).
float slice_longitude(float lon_step, float lon_shift, std::int32_t column);

// The change of a point's value from the first level to `level`: the slice's third
// column.
inline float slice_change(float level, float first) { return level - first; }

// Output stage: replaces "deformation.txt" with one record per grid point, rows
// outermost, for the time level that the grid stage kept, and closes it.
void write_slice(const deformation_model& model);

}  // namespace defslice
