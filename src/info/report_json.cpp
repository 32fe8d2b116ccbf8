#include "info/report_json.h"

#include <charconv>
#include <cmath>

namespace defslice::info {
namespace {

using json = nlohmann::ordered_json;

constexpr std::size_t max_json_warnings = 10;

json number(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

json fault_json(const inspection& result) {
  json fault = json::object();
  fault["message"] = result.diagnostic;
  if (result.fault.placed) {
    fault["line"] = result.fault.place.line;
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

void write(const json& value, std::string& out) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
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
      const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(value.get<double>()));
      out.append(text, written.ptr);
      return;
    }
    default:
      out += value.dump(-1, ' ', false, json::error_handler_t::replace);
      return;
  }
}

}  // namespace

json json_report(const inspection& result, depth how) {
  json report = json::object();
  report["file"] = result.file;
  report["bytes"] = result.bytes;
  report["status"] = result.status;
  if (result.header_read) {
    const model_header& h = result.header;
    report["header"] = {{"ntimes", h.ntimes},       {"lat_first", number(h.lat_first)},
                        {"lon_shift", number(h.lon_shift)}, {"value_4", number(h.value_4)},
                        {"value_5", number(h.value_5)},     {"lat_step", number(h.lat_step)},
                        {"lon_step", number(h.lon_step)},   {"nlat", h.nlat},
                        {"nlon", h.nlon}};
    const grid_summary& g = result.grid;
    report["grid"] = {{"points", g.points},
                      {"lat_first", number(g.lat_first)},
                      {"lat_last", number(g.lat_last)},
                      {"lon_min", number(g.lon_min)},
                      {"lon_max", number(g.lon_max)},
                      {"lon_west", number(g.lon_west)},
                      {"lon_east", number(g.lon_east)},
                      {"across_date_line", g.across_date_line}};
  }
  if (result.table_read) {
    json levels = json::array();
    for (const level_choice& level : result.levels) {
      json entry = {{"level", level.level}, {"table", number(level.table)}};
      entry["time"] = level.selectable ? json(level.time) : json(nullptr);
      entry["selectable"] = level.selectable;
      if (!level.selectable) {
        entry["reason"] = level.shadowed_by != 0 ? "level " + std::to_string(level.shadowed_by) +
                                                       " has the same time and the last match wins"
                                                 : std::string("NaN matches no time");
      }
      levels.push_back(std::move(entry));
    }
    report["levels"] = std::move(levels);
  }
  if (how == depth::summary) {
    if (result.fault.message != messages::none) report["fault"] = fault_json(result);
    return report;
  }
  json check = json::object();
  check["status"] = result.status;
  if (result.fault.message != messages::none) check.update(fault_json(result));
  const grid_report& grid = result.grid_result;
  check["points"] = grid.points;
  check["values"] = grid.values;
  check["warning_counts"] = {{"geometry", grid.geometry_count},
                             {"extra_values", grid.extra_values_count},
                             {"after_grid", grid.after_grid_count}};
  json warnings = json::array();
  for (const grid_warning& warning : grid.warnings) {
    if (warnings.size() == max_json_warnings) break;
    const char* kind = warning.kind == warning_kind::geometry       ? "geometry"
                       : warning.kind == warning_kind::extra_values ? "extra_values"
                                                                    : "after_grid";
    warnings.push_back({{"line", warning.line}, {"kind", kind}, {"message", warning.message}});
  }
  check["warnings"] = std::move(warnings);
  report["check"] = std::move(check);
  if (how == depth::stats && result.fault.message == messages::none && !result.none_selectable) {
    json stats = json::array();
    for (std::size_t k = 0; k < grid.stats.size(); ++k) {
      const level_stats& s = grid.stats[k];
      const bool any = s.finite != 0;
      const bool changes = s.changes != 0;
      stats.push_back({{"level", k + 1},
                       {"min", any ? number(s.min) : json(nullptr)},
                       {"max", any ? number(s.max) : json(nullptr)},
                       {"mean", any ? number(s.mean()) : json(nullptr)},
                       {"nan", s.nan},
                       {"infinite", s.infinite},
                       {"change_min", changes ? number(s.change_min) : json(nullptr)},
                       {"change_max", changes ? number(s.change_max) : json(nullptr)}});
    }
    report["stats"] = std::move(stats);
  }
  return report;
}

std::string json_text(const json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace defslice::info
