// Which tables of times can be the CF coordinate of the levels.
#include <gtest/gtest.h>

#include <limits>

#include "export/cf_file.h"

namespace defslice::exporter {
namespace {

TEST(cf_file, times_are_an_axis_only_when_finite_and_strictly_rising) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<std::vector<float>, bool> cases[] = {
      {{0.0f, 1.5f, 3.0f}, true},  {{7.0f}, true},         {{-2.0f, -1.0f, 0.0f}, true},
      {{0.0f, 1.0f, 1.0f}, false},  // a repeated time
      {{2.0f, 1.0f, 3.0f}, false},  // falling
      {{3.0f, 2.0f, 1.0f}, false},  // falling throughout: kept out too, as times run forward
      {{0.0f, nan, 2.0f}, false},  {{nan}, false},         {{0.0f, inf}, false},
      {{-inf, 0.0f}, false},       {{-0.0f, 0.0f}, false},  // equal values
  };
  for (const auto& [times, axis] : cases) {
    EXPECT_EQ(is_time_axis(times), axis) << ::testing::PrintToString(times);
  }
}

}  // namespace
}  // namespace defslice::exporter
