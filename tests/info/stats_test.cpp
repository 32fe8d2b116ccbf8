// --stats against the statistics computed here one value at a time, from the values as
// the tool reads them: minimum, maximum and mean of the finite values (the mean in exact
// rational arithmetic, correctly rounded), NaN and infinite counts, and the range of the
// changes from level 1 in binary32 under the tool's mode.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "info/exact_mean_reference.h"
#include "info/info_run.h"
#include "support/xorshift.h"
#include "textio/convert/number_parse.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::info_test {
namespace {

struct reference_stats {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  std::vector<float> finite_values;  // for the exact mean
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
          s.finite_values.push_back(v);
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
    EXPECT_TRUE(same(json_float(got.at("mean")), e.finite ? exact_mean(e.finite_values) : finite_or_nan))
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

// The mean of one level whose points hold `values` (one point per value, a single row).
float stats_mean(const std::vector<float>& values) {
  std::string model = "1 0 0 0 0 1 1 1 " + std::to_string(values.size()) + "\n  0.00\n";
  for (std::size_t j = 0; j < values.size(); ++j) {
    char text[64];
    // Nine significant digits read back as the same binary32 value.
    std::snprintf(text, sizeof text, "%zu 0 %.9g\n", j, static_cast<double>(values[j]));
    model += text;
  }
  work_dir dir;
  dir.write("model.txt", model);
  int status = -1;
  const nlohmann::json report = info_json(dir, {"--stats"}, &status);
  EXPECT_EQ(status, 0);
  return json_float(report.at("stats").at(0).at("mean"));
}

TEST(stats, means_are_correctly_rounded_even_when_huge_values_cancel) {
  const float huge = 3.4e38f;
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct row {
    const char* what;
    std::vector<float> values;
  };
  std::vector<row> rows = {
      {"1e38 cancels, the rest is 40073847 / 3", {1e38f, 40073847.0f, -1e38f}},
      {"a sum beyond binary32", {huge, huge, -huge}},
      {"cancelling extremes around small values", {huge, 1.5f, -huge, 2.25f, huge, -huge}},
      {"a tie between two floats goes to the even one", {1.0f, 1.0f + 0x1p-23f}},
      {"a tie that goes up to the even one", {1.0f + 0x1p-23f, 1.0f + 0x1p-22f}},
      {"a third of one", {1.0f, 0.0f, 0.0f}},
      {"the smallest subnormal halved rounds to zero (a tie)", {tiny, 0.0f}},
      {"three smallest subnormals halved", {tiny * 3, 0.0f}},
      {"negative values", {-1.0f, -2.0f, -4.0f}},
      {"zeros of both signs", {0.0f, -0.0f}},
  };
  // Values of every magnitude, cancelling in pairs but for a remainder.
  testing::xorshift64 random(25);
  std::vector<float> mixed;
  for (int k = 0; k < 60; ++k) {
    const float v = std::ldexp(static_cast<float>(random() % 16777216), static_cast<int>(random() % 200) - 100);
    mixed.push_back(v);
    mixed.push_back(k % 3 == 0 ? v : -v);
  }
  rows.push_back({"mixed magnitudes", mixed});
  for (const row& r : rows) {
    const float expected = exact_mean(r.values);
    const float got = stats_mean(r.values);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected))
        << r.what << ": " << got << " instead of " << expected;
  }
  // The reference itself on cases whose mean is known.
  EXPECT_EQ(exact_mean({1e38f, 40073847.0f, -1e38f}), 13357949.0f);
  EXPECT_EQ(exact_mean({1.0f, 1.0f + 0x1p-23f}), 1.0f);
  EXPECT_EQ(exact_mean({1.0f + 0x1p-23f, 1.0f + 0x1p-22f}), 1.0f + 0x1p-22f);
  EXPECT_EQ(exact_mean({tiny * 3, 0.0f}), tiny * 2);
}

}  // namespace
}  // namespace defslice::info_test
