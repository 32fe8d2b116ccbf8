// Where a grid point lies: the one computation of a point's latitude and longitude
// from the model's header, used by the slice, the inspector and the exporter alike.
// Every function rounds each operation to binary32 on its own, under the caller's
// floating-point mode (the slice's: flush-to-zero and denormals-are-zero).
#pragma once

#include <cstdint>

namespace defslice {

// lat_first - real(row - 1) x lat_step, for rows counted from 1: the offset, the
// distance and the difference, each rounded.
float slice_latitude(float lat_first, float lat_step, std::int32_t row);

// real(column - 1) x lon_step - lon_shift, for columns counted from 1: the offset, the
// distance and the difference, each rounded. Not lowered: the columns of a grid give
// a monotonic run (rising for a positive lon_step), as a coordinate axis wants.
float unlowered_longitude(float lon_step, float lon_shift, std::int32_t column);

// The slice's lowering of a longitude: once by 360 when at or above 180 (so 180 becomes
// -180, 539 becomes 179; a NaN stays).
float lowered_longitude(float unlowered);

// The longitude the slice writes: unlowered_longitude, then lowered_longitude.
float slice_longitude(float lon_step, float lon_shift, std::int32_t column);

}  // namespace defslice
