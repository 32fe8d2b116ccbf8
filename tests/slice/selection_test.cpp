#include "slice/selection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "textio/run/floating_point_mode.h"

namespace defslice {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
const float smallest_subnormal = std::bit_cast<float>(std::uint32_t{1});
const float subnormal_table_value = std::bit_cast<float>(std::uint32_t{0x000003E8});  // about 1.4e-42

struct selection_row {
  const char* what;
  std::vector<float> time_array;
  float time;
  std::int32_t itime;
};

TEST(find_time_level, takes_the_last_level_whose_thousandfold_equals_the_time) {
  const std::vector<selection_row> table = {
      {"exact level", {0.0f, 10.0f, 21.0f}, 21000.0f, 3},
      {"first level", {0.0f, 10.0f, 21.0f}, 0.0f, 1},
      {"later of two matches", {21.0f, 0.0f, 21.0f, 5.0f}, 21000.0f, 3},
      {"no match", {0.0f, 10.0f, 21.0f}, 21000.009765625f, 0},
      {"empty table", {}, 0.0f, 0},
      // 0.1 in binary32 times 1000 rounds back to exactly 100.
      {"rounded product matches", {0.1f}, 100.0f, 1},
      // 4.01 in binary32 is 4.0100002288818359375; times 1000 it is 4010.00022888...,
      // which rounds up to 4010.000244140625 (one unit of 2^-12 above 4010).
      {"product rounds away from the decimal time", {4.01f}, 4010.0f, 0},
      {"product matches its own rounding", {4.01f}, 4010.000244140625f, 1},
      {"table NaN never matches", {nan}, nan, 0},
      {"time NaN never matches", {1.0f, 2.0f}, nan, 0},
      {"product overflows to infinity", {1.0e36f}, infinity, 1},
      {"negative zero equals zero", {-0.0f}, 0.0f, 1},
      // Under denormals-are-zero a subnormal operand counts as zero, in the product and
      // in the comparison alike.
      {"subnormal table value reads as zero", {subnormal_table_value}, 0.0f, 1},
      {"subnormal time reads as zero", {0.0f, 1.0f}, smallest_subnormal, 1},
  };
  scoped_floating_point_mode mode(true);
  for (const selection_row& row : table) {
    EXPECT_EQ(find_time_level(row.time_array, row.time), row.itime) << row.what;
  }
}

}  // namespace
}  // namespace defslice
