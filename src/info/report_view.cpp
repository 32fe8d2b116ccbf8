/*
 * Makes the choices that both printers share, so that the text and the JSON cannot disagree on
 * them. sections_of decides how far a report goes, and the other functions turn levels, warning
 * kinds and statistics into what is shown. They hold no state and work from the inspection alone.
 */
#include "info/report_view.h"

namespace defslice::info {

report_sections sections_of(const inspection& result, depth how) {
  report_sections shown{};
  shown.header = result.header_read;
  shown.levels = result.table_read;
  // Each flag builds on an earlier one. With statistics asked for and a fault in the grid, the
  // check is shown with that fault and the statistics are left out.
  shown.check = shown.levels && !result.none_selectable && how != depth::summary;
  shown.stats = shown.check && how == depth::stats && result.fault.message == messages::none;
  return shown;
}

std::string never_selected_reason(const level_choice& level) {
  if (level.selectable) return {};
  // Levels count from 1, so 0 means that no other level takes this one's time.
  if (level.shadowed_by != 0) {
    return "level " + std::to_string(level.shadowed_by) + " has the same time and the last match wins";
  }
  return "NaN matches no time";
}

std::string_view warning_key(warning_kind kind) {
  switch (kind) {
    case warning_kind::geometry: return "geometry";
    case warning_kind::extra_values: return "extra_values";
    case warning_kind::after_grid: return "after_grid";
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return "";
}

std::string_view warning_name(warning_kind kind) {
  switch (kind) {
    case warning_kind::geometry: return "geometry";
    case warning_kind::extra_values: return "extra values";
    case warning_kind::after_grid: return "after the grid";
  }
  return "";
}

std::uint64_t warning_count(const grid_report& grid, warning_kind kind) {
  switch (kind) {
    case warning_kind::geometry: return grid.geometry_count;
    case warning_kind::extra_values: return grid.extra_values_count;
    case warning_kind::after_grid: return grid.after_grid_count;
  }
  return 0;
}

std::uint64_t warning_total(const grid_report& grid) {
  std::uint64_t total = 0;
  for (warning_kind kind : warning_kinds) total += warning_count(grid, kind);
  return total;
}

std::vector<stats_row> stats_rows(const grid_report& grid) {
  std::vector<stats_row> rows;
  for (std::size_t k = 0; k < grid.stats.size(); ++k) {
    const level_stats& s = grid.stats[k];
    // The initializers follow the order of the fields in stats_row; the empty braces leave the
    // optional ones without a value.
    stats_row row{k + 1, {}, {}, {}, s.nan, s.infinite, {}, {}};
    if (s.finite != 0) {
      row.min = s.min;
      row.max = s.max;
      row.mean = s.mean();
    }
    // Tested apart from the finite values: a level with finite values but no changes shows its
    // minimum, maximum and mean and leaves both change fields empty.
    if (s.changes != 0) {
      row.change_min = s.change_min;
      row.change_max = s.change_max;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace defslice::info
