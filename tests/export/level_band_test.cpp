// The band of rows turned level-major: which levels are picked from each point, where
// they land, the changes from the first level, and the rows a band holds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "export/level_band.h"
#include "textio/run/floating_point_mode.h"

namespace defslice::exporter {
namespace {

struct picks_case {
  std::vector<std::int32_t> levels;
  std::vector<std::size_t> picks;
  std::vector<std::size_t> slots;
};

TEST(level_band, picks_the_first_level_and_each_exported_one_once_ascending) {
  const picks_case cases[] = {
      {{1, 2, 3}, {0, 1, 2}, {0, 1, 2}},  // level 1 exported: picked once
      {{3}, {0, 2}, {1}},                 // level 1 read for the changes only
      {{2, 5, 9}, {0, 1, 4, 8}, {1, 2, 3}},
      {{1}, {0}, {0}},
  };
  for (const picks_case& c : cases) {
    std::vector<std::size_t> slots;
    EXPECT_EQ(level_picks(c.levels, slots), c.picks);
    EXPECT_EQ(slots, c.slots);
  }
}

TEST(level_band, puts_levels_level_major_and_makes_the_slices_changes) {
  const scoped_floating_point_mode mode(true);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::min();  // the least normal binary32
  // Exported levels 1 and 3 of four points; picked[0] is level 1, picked[1] level 3.
  std::vector<std::size_t> slots;
  const std::vector<std::size_t> picks = level_picks({1, 3}, slots);
  ASSERT_EQ(picks, (std::vector<std::size_t>{0, 2}));
  level_band band(slots, 4);
  struct point_case {
    float first, third;
    float change;  // third - first as the slice computes it, under the run's mode
  };
  const point_case points[] = {
      {1.5f, 4.0f, 2.5f},
      {inf, inf, nan},  // inf - inf
      {nan, 7.0f, nan},
      {tiny, 1.5f * tiny, 0.0f},  // a subnormal difference is flushed to zero
  };
  for (std::size_t p = 0; p < 4; ++p) {
    const float picked[] = {points[p].first, points[p].third};
    band.put(p, picked);
  }
  for (std::size_t p = 0; p < 4; ++p) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(band.level(0)[p]), std::bit_cast<std::uint32_t>(points[p].first));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(band.level(1)[p]), std::bit_cast<std::uint32_t>(points[p].third));
  }
  band.make_change(1, 4);
  for (std::size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    if (std::isnan(points[p].change)) {
      EXPECT_TRUE(std::isnan(band.level(1)[p]));
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(band.level(1)[p]), std::bit_cast<std::uint32_t>(points[p].change));
    }
    // Level 1 stays as read: the changes of later levels are made from it.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(band.level(0)[p]), std::bit_cast<std::uint32_t>(points[p].first));
  }
}

TEST(level_band, a_band_given_memory_as_read_keeps_every_point_put_as_it_grows) {
  // Two exported levels (2 and 4) of a band of 10 points, memory made as the points come
  // in steps that double, cap at the band, or ask for less than there is.
  std::vector<std::size_t> slots;
  const std::vector<std::size_t> picks = level_picks({2, 4}, slots);
  const auto value = [](std::size_t point, std::size_t pick) { return static_cast<float>(100 * point + pick); };
  struct growth_case {
    std::vector<std::size_t> asked;  // make_room before each put, from point 0 on
    std::vector<std::size_t> room;   // room() after it
  };
  const growth_case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 4, 4, 8, 8, 8, 8, 10, 10}},
      {{3, 3, 3, 9, 9, 9, 9, 9, 9, 10}, {3, 3, 3, 9, 9, 9, 9, 9, 9, 10}},
      {{12, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {10, 10, 10, 10, 10, 10, 10, 10, 10, 10}},
  };
  for (const growth_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.asked));
    level_band band(slots, 10, 0);
    EXPECT_EQ(band.room(), 0u);
    EXPECT_EQ(band.capacity(), 10u);
    for (std::size_t p = 0; p < 10; ++p) {
      band.make_room(c.asked[p]);
      EXPECT_EQ(band.room(), c.room[p]);
      std::vector<float> picked;
      for (const std::size_t pick : picks) picked.push_back(value(p, pick));
      band.put(p, picked.data());
    }
    for (std::size_t p = 0; p < 10; ++p) {
      EXPECT_EQ(band.level(0)[p], value(p, 1));
      EXPECT_EQ(band.level(1)[p], value(p, 3));
    }
  }
}

TEST(level_band, rows_keep_the_band_within_its_budget) {
  struct rows_case {
    std::size_t nlat, nlon, levels, budget, rows;
  };
  const rows_case cases[] = {
      {721, 1440, 27, std::size_t{16} << 20, 104},   // 28 levels x 1440 x 4 bytes a row
      {2881, 1440, 27, std::size_t{16} << 20, 104},  // the same with 4 times the rows
      {10, 20, 3, std::size_t{16} << 20, 10},        // a small model in one band
      {5, 100000, 1000, 1024, 1},                    // a row beyond the budget: one row
      {1, 1, 1, 0, 1},
  };
  for (const rows_case& c : cases) {
    EXPECT_EQ(band_rows(c.nlat, c.nlon, c.levels, c.budget), c.rows) << c.nlat << " x " << c.nlon;
  }
}

}  // namespace
}  // namespace defslice::exporter
