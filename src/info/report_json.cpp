/*
 * Builds the inspection as a tree of JSON values and then writes that tree as one line of text.
 * json_report asks sections_of which parts exist and joins the subtrees made by the helpers; a
 * part that was not reached has no key. The tree is an ordered one, so the keys come out in the
 * order they are assigned here. Floats travel as doubles in the tree and are narrowed back in
 * write, which is why json_text must be used for the short digits and not the library's dump.
 */
#include "info/report_json.h"

#include "info/report_view.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace defslice::info {
namespace {

using json = nlohmann::ordered_json;

constexpr std::size_t max_json_warnings = 10;

// JSON has no NaN or infinity, so these become null here. A float must pass through this function
// before it enters the tree, since write does not check for them.
json number(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

json fault_json(const inspection& result) {
  json fault = json::object();
  fault["message"] = result.diagnostic;
  if (result.fault.placed) {
    fault["line"] = result.fault.place.line;
    // The column stays 0 when only the line is known; null means that no place is known at all.
    fault["column"] = result.fault.place.column;
  } else {
    fault["line"] = nullptr;
    fault["column"] = nullptr;
  }
  fault["text"] = result.fault.text;
  fault["item"] = result.fault.item;
  if (!result.system_error.empty()) fault["system_error"] = result.system_error;
  return fault;
}

// Walks the tree recursively, because dump would print the digits of the double: the binary32
// value 0.1 would come out as 0.10000000149011612 and not as 0.1. Objects and arrays are opened
// here only so that the numbers inside them are reached.
void write(const json& value, std::string& out) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        // Dumping the key as a JSON string adds its quotes and escapes.
        out += json(key).dump();
        out += ':';
        write(member, out);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value) {
        if (!first) out += ',';
        first = false;
        write(element, out);
      }
      out += ']';
      return;
    }
    case json::value_t::number_float: {
      char text[32];
      // The cast back to float loses nothing, as the double was made from one, and picks the
      // shortest digits for binary32. These need far fewer than 32 characters.
      const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(value.get<double>()));
      out.append(text, written.ptr);
      return;
    }
    // Strings, integers, booleans and null. A file name or an offending text may hold bytes that
    // are not UTF-8; with the replace handler they become the replacement character, where the
    // default handler would throw.
    default: out += value.dump(-1, ' ', false, json::error_handler_t::replace); return;
  }
}

json optional_number(const std::optional<float>& value) { return value ? number(*value) : json(nullptr); }

json header_json(const model_header& h) {
  // Each inner pair starts with a string, so the library takes the nested braces as an object and
  // not as an array.
  return {{"ntimes", h.ntimes},
          {"lat_first", number(h.lat_first)},
          {"lon_shift", number(h.lon_shift)},
          {"value_4", number(h.value_4)},
          {"value_5", number(h.value_5)},
          {"lat_step", number(h.lat_step)},
          {"lon_step", number(h.lon_step)},
          {"nlat", h.nlat},
          {"nlon", h.nlon}};
}

json grid_json(const grid_summary& g) {
  return {{"points", g.points},
          {"lat_first", number(g.lat_first)},
          {"lat_last", number(g.lat_last)},
          {"lon_min", number(g.lon_min)},
          {"lon_max", number(g.lon_max)},
          {"lon_west", number(g.lon_west)},
          {"lon_east", number(g.lon_east)},
          {"across_date_line", g.across_date_line}};
}

json levels_json(const std::vector<level_choice>& choices) {
  json levels = json::array();
  for (const level_choice& level : choices) {
    json entry = {{"level", level.level}, {"table", number(level.table)}};
    // An unselectable level keeps the time key with null, and only such a level has a reason.
    entry["time"] = level.selectable ? json(level.time) : json(nullptr);
    entry["selectable"] = level.selectable;
    if (!level.selectable) entry["reason"] = never_selected_reason(level);
    levels.push_back(std::move(entry));
  }
  return levels;
}

json check_json(const inspection& result) {
  json check = json::object();
  check["status"] = result.status;
  // The fault's keys are merged into the check object itself, while a summary puts them under a
  // fault key of their own.
  if (result.fault.message != messages::none) check.update(fault_json(result));
  const grid_report& grid = result.grid_result;
  check["points"] = grid.points;
  check["values"] = grid.values;
  json counts = json::object();
  // Every kind gets a key, also with a count of 0. The counts come from the report's counters and
  // not from the list below, so the limit on listed warnings does not lower them.
  for (warning_kind kind : warning_kinds) counts[std::string(warning_key(kind))] = warning_count(grid, kind);
  check["warning_counts"] = std::move(counts);
  json warnings = json::array();
  for (const grid_warning& warning : grid.warnings) {
    if (warnings.size() == max_json_warnings) break;
    warnings.push_back({{"line", warning.line}, {"kind", warning_key(warning.kind)}, {"message", warning.message}});
  }
  check["warnings"] = std::move(warnings);
  return check;
}

json stats_json(const grid_report& grid) {
  json stats = json::array();
  for (const stats_row& s : stats_rows(grid)) {
    stats.push_back({{"level", s.level},
                     {"min", optional_number(s.min)},
                     {"max", optional_number(s.max)},
                     {"mean", optional_number(s.mean)},
                     {"nan", s.nan},
                     {"infinite", s.infinite},
                     {"change_min", optional_number(s.change_min)},
                     {"change_max", optional_number(s.change_max)}});
  }
  return stats;
}

}  // namespace

json json_report(const inspection& result, depth how) {
  json report = json::object();
  report["file"] = result.file;
  report["bytes"] = result.bytes;
  report["status"] = result.status;
  const report_sections shown = sections_of(result, how);
  if (shown.header) {
    report["header"] = header_json(result.header);
    report["grid"] = grid_json(result.grid);
  }
  if (shown.levels) report["levels"] = levels_json(result.levels);
  // The check object comes with --check and --stats whatever stopped the reading.
  if (how == depth::summary) {
    if (result.fault.message != messages::none) report["fault"] = fault_json(result);
    return report;
  }
  report["check"] = check_json(result);
  if (shown.stats) report["stats"] = stats_json(result.grid_result);
  return report;
}

std::string json_text(const json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace defslice::info
