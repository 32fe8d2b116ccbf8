// The whole grid read with the tool's readers and rules: the first fault, the
// plausibility warnings, and the statistics of every level.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "info/model_reading.h"

namespace defslice::info {

// geometry: a record's longitude or latitude is not the point's place from the header.
// extra_values: a record holds values after the last one of its point.
// after_grid: the file goes on after the last point (records the tool never reads).
enum class warning_kind { geometry, extra_values, after_grid };

struct grid_warning {
  warning_kind kind;
  std::uint64_t line;
  std::string message;
};

// Of the finite values of one level, and of the changes from level 1 (the slice's
// value for this level: value - value of level 1 in binary32), NaN changes left out.
struct level_stats {
  float min = 0.0f;
  float max = 0.0f;
  float mean_value = 0.0f;  // correctly rounded mean of the finite values
  std::uint64_t finite = 0;
  std::uint64_t nan = 0;
  std::uint64_t infinite = 0;
  float change_min = 0.0f;
  float change_max = 0.0f;
  std::uint64_t changes = 0;  // points whose change is not NaN
  float mean() const { return mean_value; }
};

struct grid_report {
  std::uint64_t points = 0;  // points read whole
  std::uint64_t values = 0;  // values read (two coordinates and ntimes levels per point)
  std::uint64_t geometry_count = 0;
  std::uint64_t extra_values_count = 0;
  std::uint64_t after_grid_count = 0;  // records after the last point that are not blank
  std::vector<grid_warning> warnings;  // the first few of each kind, in file order
  std::vector<level_stats> stats;      // one per level, with statistics asked for
};

// Warnings kept of each kind.
inline constexpr std::size_t warnings_kept_per_kind = 5;

struct grid_options {
  bool statistics = false;
  // Called now and then with the bytes of the file consumed so far.
  std::function<void(std::uint64_t)> progress;
};

// Reads every grid point after the time table. Returns 0, or the message number of the
// first fault, with `fault` filled; `report` holds what was read up to there.
int check_grid(info_reader& reader, const model_header& header, const grid_options& options, grid_report& report,
               read_fault& fault);

}  // namespace defslice::info
