#include "info/report_text.h"

#include "slice/stop_texts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace defslice::info {
namespace {

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string place_prefix(const inspection& result) {
  std::string line = result.file + ":";
  if (result.fault.placed) {
    line += std::to_string(result.fault.place.line) + ":";
    if (result.fault.place.column != 0) line += std::to_string(result.fault.place.column) + ":";
  }
  return line;
}

std::string kind_name(warning_kind kind) {
  switch (kind) {
    case warning_kind::geometry: return "geometry";
    case warning_kind::extra_values: return "extra values";
    case warning_kind::after_grid: return "after the grid";
  }
  return "";
}

}  // namespace

std::string number_text(float value) {
  if (std::isnan(value)) return "nan";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string shown_text(const std::string& bytes) {
  std::string shown = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '\t': shown += "\\t"; break;
      case '\r': shown += "\\r"; break;
      case '"': shown += "\\\""; break;
      case '\\': shown += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          shown += static_cast<char>(c);
        } else {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
          shown += escaped;
        }
    }
  }
  return shown + "\"";
}

std::string fault_line(const inspection& result) {
  const read_fault& fault = result.fault;
  std::string line = place_prefix(result) + " ";
  if (!fault.item.empty()) {
    line += (fault.message == messages::end_of_file ? "end of file in " : "cannot read ") + fault.item + ": ";
  }
  if (!fault.text.empty()) line += shown_text(fault.text) + ": ";
  line += result.diagnostic;
  if (!result.system_error.empty()) line += " (" + result.system_error + ")";
  return line;
}

std::string text_report(const inspection& result, depth how) {
  std::string out;
  const auto add = [&](const std::string& label, const std::string& text) { out += padded(label, 11) + text + "\n"; };
  if (!result.opened) return fault_line(result) + "\n";
  add("file", result.file + ", " + std::to_string(result.bytes) + " bytes");
  if (!result.header_read) return out + fault_line(result) + "\n";

  const model_header& h = result.header;
  add("header", "ntimes " + std::to_string(h.ntimes) + ", lat_first " + number_text(h.lat_first) + ", lon_shift " +
                    number_text(h.lon_shift) + ", values 4 and 5 " + number_text(h.value_4) + " " +
                    number_text(h.value_5) + ", lat_step " + number_text(h.lat_step) + ", lon_step " +
                    number_text(h.lon_step) + ", nlat " + std::to_string(h.nlat) + ", nlon " + std::to_string(h.nlon));
  const grid_summary& g = result.grid;
  if (g.points == 0) {
    add("grid", "no points (nlat " + std::to_string(h.nlat) + ", nlon " + std::to_string(h.nlon) + ")");
  } else {
    add("grid", std::to_string(h.nlat) + " rows x " + std::to_string(h.nlon) + " columns = " +
                    std::to_string(g.points) + " points");
    add("latitude", number_text(g.lat_first) + " (row 1) to " + number_text(g.lat_last) + " (row " +
                        std::to_string(h.nlat) + "), step " + number_text(h.lat_step) + " down");
    if (g.across_date_line) {
      const std::array<float, 4>& runs = g.written_runs;
      add("longitude", number_text(g.lon_west) + " to " + number_text(g.lon_east) +
                           " across the date line; the slice writes " + number_text(runs[0]) + " to " +
                           number_text(runs[1]) + ", then " + number_text(runs[2]) + " to " + number_text(runs[3]) +
                           " (180 and above lowered by 360), step " + number_text(h.lon_step));
    } else {
      add("longitude", number_text(g.lon_min) + " to " + number_text(g.lon_max) +
                           " as the slice shows it (180 and above lowered by 360), step " + number_text(h.lon_step));
    }
  }
  if (!result.table_read) return out + fault_line(result) + "\n";

  add("levels", std::to_string(result.levels.size()) +
                    "; TIME selects the last level whose table value x 1000 equals it in binary32");
  if (!result.levels.empty()) {
    std::size_t table_width = 5;
    std::size_t time_width = 4;
    for (const level_choice& level : result.levels) {
      table_width = std::max(table_width, number_text(level.table).size());
      time_width = std::max(time_width, level.time.size());
    }
    const std::size_t level_width = std::max<std::size_t>(5, std::to_string(result.levels.size()).size());
    out += "  " + right("level", level_width) + "  " + padded("table", table_width) + "  TIME\n";
    for (const level_choice& level : result.levels) {
      std::string row = "  " + right(std::to_string(level.level), level_width) + "  " +
                        padded(number_text(level.table), table_width) + "  ";
      if (level.selectable) {
        row += level.time;
      } else if (level.shadowed_by != 0) {
        row += padded("-", time_width) + "  never selected: level " + std::to_string(level.shadowed_by) +
               " has the same time and the last match wins";
      } else {
        row += padded("-", time_width) + "  never selected: NaN matches no time";
      }
      out += row + "\n";
    }
  }
  if (result.none_selectable) {
    out += result.file + ": no TIME selects a level: defslice stops with \" " + time_not_found_text + "\"\n";
    return out;
  }
  if (how == depth::summary) return out;

  const grid_report& grid = result.grid_result;
  for (const grid_warning& warning : grid.warnings) {
    out += result.file + ":" + std::to_string(warning.line) + ": warning: " + warning.message + "\n";
  }
  if (grid.geometry_count + grid.extra_values_count + grid.after_grid_count != 0) {
    out += result.file + ": warnings: " + std::to_string(grid.geometry_count) + " " + kind_name(warning_kind::geometry) +
           ", " + std::to_string(grid.extra_values_count) + " " + kind_name(warning_kind::extra_values) + ", " +
           std::to_string(grid.after_grid_count) + " " + kind_name(warning_kind::after_grid) + "\n";
  }
  if (result.fault.message != messages::none) return out + fault_line(result) + "\n";
  out += result.file + ": sound: " + std::to_string(grid.points) + " points, " + std::to_string(grid.values) +
         " values read\n";

  if (how == depth::stats) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"level", "min", "max", "mean", "nan", "infinite", "change min", "change max"});
    for (std::size_t k = 0; k < grid.stats.size(); ++k) {
      const level_stats& s = grid.stats[k];
      const bool any = s.finite != 0;
      const bool changes = s.changes != 0;
      rows.push_back({std::to_string(k + 1), any ? number_text(s.min) : "-", any ? number_text(s.max) : "-",
                      any ? number_text(s.mean()) : "-", std::to_string(s.nan), std::to_string(s.infinite),
                      changes ? number_text(s.change_min) : "-", changes ? number_text(s.change_max) : "-"});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (const auto& row : rows) {
      std::string line = " ";
      for (std::size_t c = 0; c < row.size(); ++c) line += " " + right(row[c], widths[c]);
      out += line + "\n";
    }
  }
  return out;
}

}  // namespace defslice::info
