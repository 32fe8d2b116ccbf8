/*
 * Writes the inspection as lines of text, all appended to one string that the caller gets back.
 * text_report adds the sections in reading order and returns early, with the fault line last, at
 * the first one that was not reached. Three layouts are used: labelled lines for the file, header,
 * grid and levels, message lines that start with the file name for warnings, faults and the
 * verdict, and right-aligned columns for the statistics. The number and escape helpers come first
 * because the sections are built from them.
 */
#include "info/report_text.h"

#include "info/report_view.h"

#include "slice/stop_texts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace defslice::info {
namespace {

// Fills on the right, so the text stands at the left. A text that is already too long is returned
// whole and pushes the rest of its line along; widths count bytes.
std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// The mirror of padded: fills on the left, so that numbers line up at their last digit.
std::string right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Gives "FILE:", "FILE:3:" or "FILE:3:14:", depending on whether nothing, the line, or the line
// and the column are known.
std::string place_prefix(const inspection& result) {
  std::string line = shown_name(result.file) + ":";
  if (result.fault.placed) {
    line += std::to_string(result.fault.place.line) + ":";
    if (result.fault.place.column != 0) line += std::to_string(result.fault.place.column) + ":";
  }
  return line;
}

}  // namespace

std::string number_text(float value) {
  // Handled apart so that there is one spelling: to_chars may add a sign or a payload to a NaN.
  if (std::isnan(value)) return "nan";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string shown_text(const std::string& bytes) {
  std::string shown = "\"";
  // The bytes are taken as unsigned: a negative char would fail the range test below and then
  // print as \xFFFFFFE9 and not as \xE9. Text beyond ASCII is escaped byte by byte, so a two-byte
  // UTF-8 letter gives two escapes.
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
          // Four characters and the terminating null fit.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
          shown += escaped;
        }
    }
  }
  return shown + "\"";
}

std::string shown_name(const std::string& name) {
  // Bytes from 0x80 up do not count as control bytes, so a UTF-8 name stays readable, unlike in
  // shown_text.
  const bool has_control = std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  return has_control ? shown_text(name) : name;
}

// Builds, for example, model.dat:3:14: cannot read header value 2 (lat_first): "abc": and then the
// diagnostic. An empty item or text drops out together with its colon, and the system error, when
// there is one, ends the line in parentheses.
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

namespace {

// One labelled line: the label in a column of 11.
void add_line(std::string& out, const std::string& label, const std::string& text) {
  // The longest label in use, "longitude", has 9 characters, which leaves two spaces before the
  // text.
  out += padded(label, 11) + text + "\n";
}

void header_section(const inspection& result, std::string& out) {
  const model_header& h = result.header;
  add_line(out, "header",
           "ntimes " + std::to_string(h.ntimes) + ", lat_first " + number_text(h.lat_first) + ", lon_shift " +
               number_text(h.lon_shift) + ", values 4 and 5 " + number_text(h.value_4) + " " + number_text(h.value_5) +
               ", lat_step " + number_text(h.lat_step) + ", lon_step " + number_text(h.lon_step) + ", nlat " +
               std::to_string(h.nlat) + ", nlon " + std::to_string(h.nlon));
}

void grid_section(const inspection& result, std::string& out) {
  const model_header& h = result.header;
  const grid_summary& g = result.grid;
  // Without points there is no first or last coordinate to show, so one line replaces the three.
  if (g.points == 0) {
    add_line(out, "grid", "no points (nlat " + std::to_string(h.nlat) + ", nlon " + std::to_string(h.nlon) + ")");
    return;
  }
  add_line(out, "grid",
           std::to_string(h.nlat) + " rows x " + std::to_string(h.nlon) + " columns = " + std::to_string(g.points) +
               " points");
  add_line(out, "latitude",
           number_text(g.lat_first) + " (row 1) to " + number_text(g.lat_last) + " (row " + std::to_string(h.nlat) +
               "), step " + number_text(h.lat_step) + " down");
  const std::string lowered = " (180 and above lowered by 360), step " + number_text(h.lon_step);
  if (g.across_date_line) {
    // Two runs as start and end pairs: elements 0 and 1 bound the first one written, 2 and 3 the
    // second.
    const std::array<float, 4>& runs = g.written_runs;
    add_line(out, "longitude",
             number_text(g.lon_west) + " to " + number_text(g.lon_east) + " across the date line; the slice writes " +
                 number_text(runs[0]) + " to " + number_text(runs[1]) + ", then " + number_text(runs[2]) + " to " +
                 number_text(runs[3]) + lowered);
  } else {
    add_line(out, "longitude",
             number_text(g.lon_min) + " to " + number_text(g.lon_max) + " as the slice shows it" + lowered);
  }
}

void levels_section(const inspection& result, std::string& out) {
  add_line(out, "levels",
           std::to_string(result.levels.size()) +
               "; TIME selects the last level whose table value x 1000 equals it in binary32");
  if (result.levels.empty()) return;
  // The starting widths are the lengths of the headings "table" and "TIME", so a column is never
  // narrower than its heading.
  std::size_t table_width = 5;
  std::size_t time_width = 4;
  for (const level_choice& level : result.levels) {
    table_width = std::max(table_width, number_text(level.table).size());
    time_width = std::max(time_width, level.time.size());
  }
  // The number of levels stands for the widest level number: 12 levels keep the 5 characters of
  // the heading, 100000 need 6.
  const std::size_t level_width = std::max<std::size_t>(5, std::to_string(result.levels.size()).size());
  out += "  " + right("level", level_width) + "  " + padded("table", table_width) + "  TIME\n";
  for (const level_choice& level : result.levels) {
    std::string row = "  " + right(std::to_string(level.level), level_width) + "  " +
                      padded(number_text(level.table), table_width) + "  ";
    if (level.selectable) {
      row += level.time;
    } else {
      // The dash is padded to the time column so that the reasons start at the same place in each
      // row.
      row += padded("-", time_width) + "  never selected: " + never_selected_reason(level);
    }
    out += row + "\n";
  }
}

// The warnings, their counts, then the fault or the verdict.
void check_section(const inspection& result, std::string& out) {
  const grid_report& grid = result.grid_result;
  for (const grid_warning& warning : grid.warnings) {
    out += result.file + ":" + std::to_string(warning.line) + ": warning: " + warning.message + "\n";
  }
  // Once there is any warning, all kinds are listed, zeros included: "2 geometry, 0 extra values,
  // 1 after the grid".
  if (warning_total(grid) != 0) {
    std::string counts;
    for (warning_kind kind : warning_kinds) {
      if (!counts.empty()) counts += ", ";
      counts += std::to_string(warning_count(grid, kind)) + " " + std::string(warning_name(kind));
    }
    out += result.file + ": warnings: " + counts + "\n";
  }
  // A fault takes the place of the verdict, so "sound" is written only when the reading met none,
  // whatever the warnings say.
  if (result.fault.message != messages::none) {
    out += fault_line(result) + "\n";
    return;
  }
  out += result.file + ": sound: " + std::to_string(grid.points) + " points, " + std::to_string(grid.values) +
         " values read\n";
}

// Collects the headings and all cells as text first, since a column's width is known only after
// its longest cell.
void stats_section(const inspection& result, std::string& out) {
  const auto shown = [](const std::optional<float>& value) { return value ? number_text(*value) : std::string("-"); };
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"level", "min", "max", "mean", "nan", "infinite", "change min", "change max"});
  for (const stats_row& s : stats_rows(result.grid_result)) {
    rows.push_back({std::to_string(s.level), shown(s.min), shown(s.max), shown(s.mean), std::to_string(s.nan),
                    std::to_string(s.infinite), shown(s.change_min), shown(s.change_max)});
  }
  // The heading row sets the number of columns. Each row pushed above must have the same eight
  // cells, because widths is indexed by the cell's position.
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

}  // namespace

std::string text_report(const inspection& result, depth how) {
  // A file that did not open has no size to report, so the fault line is the whole report.
  if (!result.opened) return fault_line(result) + "\n";
  std::string out;
  add_line(out, "file", result.file + ", " + std::to_string(result.bytes) + " bytes");
  const report_sections shown = sections_of(result, how);
  // This return and the one after the grid rely on the inspection holding a fault whenever a part
  // is unread; fault_line would otherwise end with whatever the diagnostic holds.
  if (!shown.header) return out + fault_line(result) + "\n";
  header_section(result, out);
  grid_section(result, out);
  if (!shown.levels) return out + fault_line(result) + "\n";
  levels_section(result, out);
  // Comes before the check test, so this line ends the report at any depth. sections_of turns the
  // check off in the same case.
  if (result.none_selectable) {
    return out + result.file + ": no TIME selects a level: defslice stops with \" " + time_not_found_text + "\"\n";
  }
  if (!shown.check) return out;
  check_section(result, out);
  if (shown.stats) stats_section(result, out);
  return out;
}

}  // namespace defslice::info
