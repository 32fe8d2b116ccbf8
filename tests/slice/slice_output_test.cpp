#include "slice/slice_output.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "textio/run/floating_point_mode.h"

namespace defslice {
namespace {

struct coordinate_row {
  const char* what;
  float first;   // lat_first, or lon_step for longitudes
  float second;  // lat_step, or lon_shift for longitudes
  std::int32_t index;
  float expected;
};

TEST(slice_latitude, falls_by_the_step_from_the_first_row) {
  const std::vector<coordinate_row> table = {
      {"first row", 10.25f, 0.25f, 1, 10.25f},
      {"second row", 10.25f, 0.25f, 2, 10.0f},
      {"reaches zero", 90.0f, 0.5f, 181, 0.0f},
      {"south pole", 90.0f, 0.5f, 361, -90.0f},
      // 10 x 0.1f rounds to exactly 1.0f, so the row lands on 0. Ten subtractions of
      // 0.1f, or a fused multiply-subtract, would not.
      {"product rounded on its own", 1.0f, 0.1f, 11, 0.0f},
      {"negative step rises", -89.5f, -1.0f, 3, -87.5f},
      // 1.5e-38 - 1.2e-38 is subnormal and is flushed to zero.
      {"subnormal result flushed", 1.5e-38f, 1.2e-38f, 2, 0.0f},
  };
  scoped_floating_point_mode mode(true);
  for (const coordinate_row& row : table) {
    const float lat = slice_latitude(row.first, row.second, row.index);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(lat), std::bit_cast<std::uint32_t>(row.expected)) << row.what << ": " << lat;
  }
}

TEST(slice_longitude, rises_by_the_step_and_is_lowered_once_at_180) {
  const std::vector<coordinate_row> table = {
      {"first column", 1.0f, 180.0f, 1, -180.0f},
      {"shifted", 1.0f, 180.0f, 181, 0.0f},
      {"last below 180", 1.0f, 180.0f, 360, 179.0f},
      {"180 becomes -180", 1.0f, 180.0f, 361, -180.0f},
      {"half steps from 0", 0.5f, 0.0f, 360, 179.5f},
      {"half steps reach 180", 0.5f, 0.0f, 361, -180.0f},
      {"half steps end at 359.5", 0.5f, 0.0f, 720, -0.5f},
      {"lowered only once", 1.0f, -600.0f, 1, 240.0f},
      {"lowered once to a value above -180", 1.0f, -400.0f, 1, 40.0f},
      {"below -180 left alone", 1.0f, 200.0f, 1, -200.0f},
      // 10 x 0.1f rounds to exactly 1.0f; adding 0.1f ten times gives 1.0000001.
      {"product rounded on its own", 0.1f, 0.0f, 11, 1.0f},
      {"negative zero shift", 0.5f, -0.0f, 1, 0.0f},
  };
  scoped_floating_point_mode mode(true);
  for (const coordinate_row& row : table) {
    const float lon = slice_longitude(row.first, row.second, row.index);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(lon), std::bit_cast<std::uint32_t>(row.expected)) << row.what << ": " << lon;
  }
}

TEST(slice_longitude, leaves_a_nan_unchanged) {
  scoped_floating_point_mode mode(true);
  EXPECT_TRUE(std::isnan(slice_longitude(1.0f, std::numeric_limits<float>::quiet_NaN(), 1)));
}

}  // namespace
}  // namespace defslice
