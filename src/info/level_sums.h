// The sums behind the statistics of every level, one grid point at a time: minimum,
// maximum, exact sum and count of the finite values, the NaN count, and the range of the
// change from level 1 as the slice computes it (binary32, under the run's mode). Each
// level's sums are made in the order of the points, whichever code makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "info/exact_sum.h"

namespace defslice::info {

// The sums of one level.
struct level_totals {
  float min;
  float max;
  float mean;  // of the finite values, correctly rounded (0 when there is none)
  std::uint64_t finite;
  std::uint64_t nan;
  float change_min;
  float change_max;
  std::uint64_t changes;  // points whose change is not NaN
};

class level_sums {
 public:
  explicit level_sums(std::size_t levels);

  // Adds one point's levels; `levels` must be readable up to a multiple of four values
  // (the lanes past the last level are never shown).
  void add_point(const float* levels);
  // The same in the code for any processor, and in the SSE2 code where there is one.
  void add_point_portable(const float* levels);
  void add_point_sse2(const float* levels);

  level_totals totals(std::size_t level);

 private:
  void fold_counts();

  std::size_t levels_;
  // One lane per level, in a multiple of four.
  std::vector<float> min_, max_, change_min_, change_max_;
  std::vector<exact_sum> sums_;                        // one per level
  std::vector<std::uint32_t> finite_, nan_, changes_;  // since the last fold
  std::vector<std::uint64_t> finite_total_, nan_total_, changes_total_;
  std::uint32_t points_since_fold_ = 0;
};

// Whether the SSE2 code is built (x86-64, SIMD paths not turned off).
bool has_sse2_code();

// Whether the bytes `first`..`end` hold more than `words` words (runs of bytes other
// than spaces and tabs). The bytes after `end` up to 15 further must be readable.
bool more_words_than(const char* first, const char* end, std::size_t words);
bool more_words_than_portable(const char* first, const char* end, std::size_t words);

}  // namespace defslice::info
