// --stats against the statistics computed here one value at a time, from the values as
// the tool reads them: minimum, maximum and mean of the finite values, NaN and infinite
// counts, and the range of the changes from level 1 in binary32 under the tool's mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "info/info_run.h"
#include "support/xorshift.h"
#include "textio/convert/number_parse.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::info_test {
namespace {

struct reference_stats {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  double sum = 0.0;
  std::uint64_t finite = 0;
  std::uint64_t nan = 0;
  std::uint64_t infinite = 0;
  float change_min = std::numeric_limits<float>::infinity();
  float change_max = -std::numeric_limits<float>::infinity();
};

// A JSON number or null as binary32 (null: NaN).
float json_float(const nlohmann::json& value) {
  return value.is_null() ? std::numeric_limits<float>::quiet_NaN() : value.get<float>();
}

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(stats, agree_with_a_value_by_value_computation) {
  // 7 levels (one group of four and a partial one), 6 x 7 points, values that include
  // NaN, infinities, zeros of both signs and the extremes of binary32.
  const int ntimes = 7;
  const int nlat = 6;
  const int nlon = 7;
  const std::vector<std::string> specials = {"NAN", "INF", "-INF", "0", "-0", "3.4e38", "-3.4e38", "1e-30"};
  testing::xorshift64 random(20261217);
  std::string model = std::to_string(ntimes) + " 0 0 0 0 1 1 " + std::to_string(nlat) + " " + std::to_string(nlon) +
                      "\n  0.00  1.00  2.00  3.00  4.00  5.00  6.00\n";
  std::vector<std::vector<float>> values;  // per point, the levels as the tool reads them
  for (int point = 0; point < nlat * nlon; ++point) {
    std::string record = std::to_string(point % nlon) + " " + std::to_string(-(point / nlon));
    std::vector<float> levels;
    for (int k = 0; k < ntimes; ++k) {
      std::string text;
      if (random() % 6 == 0) {
        text = specials[random() % specials.size()];
      } else {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.3f", static_cast<double>(random() % 2000001) / 1000.0 - 1000.0);
        text = digits;
      }
      record += " " + text;
      levels.push_back(text_to_real32(text.data(), text.size(), 0, 0, blank_mode::as_zero).value);
    }
    model += record + "\n";
    values.push_back(levels);
  }

  std::vector<reference_stats> expected(ntimes);
  {
    // The changes as the slice computes them: binary32, flush-to-zero, denormals-are-zero.
    const scoped_floating_point_mode mode(true);
    for (const std::vector<float>& levels : values) {
      for (int k = 0; k < ntimes; ++k) {
        reference_stats& s = expected[k];
        const float v = levels[k];
        if (std::isnan(v)) {
          ++s.nan;
        } else if (std::isinf(v)) {
          ++s.infinite;
        } else {
          s.min = std::min(s.min, v);
          s.max = std::max(s.max, v);
          s.sum += v;
          ++s.finite;
        }
        volatile float first = levels[0];
        const float change = v - first;
        if (!std::isnan(change)) {
          s.change_min = std::min(s.change_min, change);
          s.change_max = std::max(s.change_max, change);
        }
      }
    }
  }

  work_dir dir;
  dir.write("model.txt", model);
  int status = -1;
  const nlohmann::json report = info_json(dir, {"--stats"}, &status);
  EXPECT_EQ(status, 0);
  const nlohmann::json& stats = report.at("stats");
  ASSERT_EQ(stats.size(), static_cast<std::size_t>(ntimes));
  for (int k = 0; k < ntimes; ++k) {
    const reference_stats& e = expected[k];
    const nlohmann::json& got = stats[k];
    EXPECT_EQ(got.at("level"), k + 1);
    const float finite_or_nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(same(json_float(got.at("min")), e.finite ? e.min : finite_or_nan)) << "level " << k + 1;
    EXPECT_TRUE(same(json_float(got.at("max")), e.finite ? e.max : finite_or_nan)) << "level " << k + 1;
    EXPECT_TRUE(same(json_float(got.at("mean")), e.finite ? static_cast<float>(e.sum / e.finite) : finite_or_nan))
        << "level " << k + 1;
    EXPECT_EQ(got.at("nan"), e.nan) << "level " << k + 1;
    EXPECT_EQ(got.at("infinite"), e.infinite) << "level " << k + 1;
    // Infinite changes are shown as null.
    const auto shown = [](float v) { return std::isinf(v) ? std::numeric_limits<float>::quiet_NaN() : v; };
    EXPECT_TRUE(same(json_float(got.at("change_min")), shown(e.change_min))) << "level " << k + 1;
    EXPECT_TRUE(same(json_float(got.at("change_max")), shown(e.change_max))) << "level " << k + 1;
  }
  // Level 1's changes are 0 or NaN (a value minus itself).
  EXPECT_EQ(json_float(stats[0].at("change_max")), 0.0f);
}

}  // namespace
}  // namespace defslice::info_test
