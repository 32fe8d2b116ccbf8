#include "info/inspection.h"

#include <cmath>
#include <limits>
#include <optional>

#include "info/fault_report.h"
#include "textio/run/floating_point_mode.h"
#include "model/geometry.h"
#include "model/model_file.h"

namespace defslice::info {
namespace {

constexpr float no_number = std::numeric_limits<float>::quiet_NaN();

}  // namespace

grid_summary summarize_grid(const model_header& header) {
  grid_summary grid;
  if (header.nlat < 1 || header.nlon < 1) {
    grid.lat_first = grid.lat_last = grid.lon_min = grid.lon_max = grid.lon_west = grid.lon_east = no_number;
    return grid;
  }
  grid.points = static_cast<std::uint64_t>(header.nlat) * static_cast<std::uint64_t>(header.nlon);
  grid.lat_first = slice_latitude(header.lat_first, header.lat_step, 1);
  grid.lat_last = slice_latitude(header.lat_first, header.lat_step, header.nlat);
  const auto unlowered = [&](std::int64_t column) {
    return unlowered_longitude(header.lon_step, header.lon_shift, static_cast<std::int32_t>(column));
  };
  const auto lowered = [&](std::int64_t column) {
    return slice_longitude(header.lon_step, header.lon_shift, static_cast<std::int32_t>(column));
  };
  // The unlowered longitudes run one way with the column, so the lowered ones rise (or
  // fall) in at most two runs, split where they reach 180: the extremes are among the
  // first and last column and the two columns on either side of that split.
  const std::int64_t n = header.nlon;
  std::int64_t split = 0;  // the last column of the first run
  {
    const bool first_lowered = unlowered(1) >= 180.0f;
    std::int64_t low = 1;
    std::int64_t high = n;
    while (low < high) {
      const std::int64_t mid = low + (high - low + 1) / 2;
      if ((unlowered(mid) >= 180.0f) == first_lowered) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    split = low;
  }
  grid.lon_min = grid.lon_max = no_number;
  for (std::int64_t column : {std::int64_t{1}, split, std::min(split + 1, n), n}) {
    const float lon = lowered(column);
    if (std::isnan(lon)) continue;
    if (std::isnan(grid.lon_min) || lon < grid.lon_min) grid.lon_min = lon;
    if (std::isnan(grid.lon_max) || lon > grid.lon_max) grid.lon_max = lon;
  }
  grid.lon_west = grid.lon_min;
  grid.lon_east = grid.lon_max;
  // Two runs that do not go round the whole earth: a region across the date line, which
  // a map shows as one piece from the first column's unlowered longitude to the last's
  // (170 to 190, written as 170 to 178 and -180 to -170). Round the whole earth the
  // lowered longitudes are again one regular run, as the slice shows them.
  const double width = static_cast<double>(n) * std::fabs(static_cast<double>(header.lon_step));
  const double step = std::fabs(static_cast<double>(header.lon_step));
  if (split < n && width < 360.0 - step / 4) {
    grid.across_date_line = true;
    grid.lon_west = std::min(unlowered(1), unlowered(n));
    grid.lon_east = std::max(unlowered(1), unlowered(n));
    grid.written_runs = {lowered(1), lowered(split), lowered(split + 1), lowered(n)};
  }
  return grid;
}

inspection inspect(const std::string& name, depth how, progress_line* progress) {
  // The tool's arithmetic for the reading and the comparisons; the caller's mode again
  // afterwards, for printing (the library's number printing reads a subnormal as zero
  // under the tool's mode).
  const scoped_floating_point_mode mode(true);
  inspection result;
  result.file = name;
  model_file file;
  std::optional<counted_records> records;
  std::optional<info_reader> reader;
  const auto fail = [&](int message, const model_fault* fault) {
    record_fault(result, file, message, fault);
    return result;
  };

  if (int message = file.open(name); message != messages::none) return fail(message, nullptr);
  result.opened = true;
  result.bytes = file.size();
  records.emplace(file.connection());
  reader.emplace(*records);
  const auto read_fail = [&](int message) { return fail(message, &reader->fault()); };

  if (int message = reader->read_header(result.header); message != messages::none) return read_fail(message);
  result.header_read = true;
  result.grid = summarize_grid(result.header);

  std::vector<float> table;
  if (int message = read_time_table(*reader, result.header.ntimes, table); message != messages::none) {
    return read_fail(message);
  }
  result.table_read = true;
  result.levels = choose_levels(table);
  result.none_selectable = true;
  for (const level_choice& level : result.levels) result.none_selectable = result.none_selectable && !level.selectable;
  // The tool reads the grid only after a level has matched.
  if (result.none_selectable) {
    result.status = no_level_status;
    return result;
  }
  if (how == depth::summary) return result;

  grid_options options;
  options.statistics = how == depth::stats;
  if (progress != nullptr) {
    progress->begin(records->offset(), file.size());
    options.progress = [progress](std::uint64_t offset) { progress->advance(offset); };
  }
  result.grid_checked = true;
  const int message = check_grid(*reader, result.header, options, result.grid_result, result.fault);
  if (progress != nullptr) progress->end();
  if (message != messages::none) return read_fail(message);
  return result;
}

}  // namespace defslice::info
