/*
 * Computes coordinates from one-based rows and columns, with a named float for each operation so
 * that each result is rounded before the next uses it.
 */
#include "model/geometry.h"

namespace defslice {

float slice_latitude(float lat_first, float lat_step, std::int32_t row) {
  const float offset = static_cast<float>(row - 1);
  const float distance = offset * lat_step;
  return lat_first - distance;
}

float unlowered_longitude(float lon_step, float lon_shift, std::int32_t column) {
  const float offset = static_cast<float>(column - 1);
  const float distance = offset * lon_step;
  return distance - lon_shift;
}

// Subtracts only once: 540 becomes 180, not -180.
float lowered_longitude(float unlowered) { return unlowered >= 180.0f ? unlowered - 360.0f : unlowered; }

float slice_longitude(float lon_step, float lon_shift, std::int32_t column) {
  return lowered_longitude(unlowered_longitude(lon_step, lon_shift, column));
}

}  // namespace defslice
