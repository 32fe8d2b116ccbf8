#include "info/grid_check.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "info/level_sums.h"

namespace defslice::info {
namespace {

// Points between two calls of the progress callback.
constexpr std::uint64_t progress_stride = 4096;

std::string shortest(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string point_name(std::uint64_t point, std::uint64_t row, std::uint64_t column) {
  return "point " + std::to_string(point) + " (row " + std::to_string(row) + ", column " + std::to_string(column) +
         ")";
}

// The positions of the grid as the slice computes them, in binary32.
float row_latitude(const model_header& header, std::int32_t row) {
  return header.lat_first - static_cast<float>(row - 1) * header.lat_step;
}
float column_longitude(const model_header& header, std::int32_t column) {
  float lon = static_cast<float>(column - 1) * header.lon_step - header.lon_shift;
  if (lon >= 180.0f) lon = lon - 360.0f;
  return lon;
}

// How far a coordinate of a record may lie from the header's: a quarter of the step
// (a coordinate exact to the step's own precision passes; a neighbour does not).
double tolerance(float step) {
  const double quarter = std::fabs(static_cast<double>(step)) / 4.0;
  return quarter > 0.0 && std::isfinite(quarter) ? quarter : 1e-3;
}

class grid_pass {
 public:
  grid_pass(model_file& file, const model_header& header, const grid_options& options, grid_report& report)
      : file_(file),
        header_(header),
        options_(options),
        report_(report),
        times_(static_cast<std::size_t>(header.ntimes)),
        // Room for the levels read four at a time past the last one.
        values_(times_ + 2 + 4),
        lat_tolerance_(tolerance(header.lat_step)),
        lon_tolerance_(tolerance(header.lon_step)) {
    // The plain-record path keeps the coordinates, for the geometry check.
    picks_ = {0, 1};
    if (options.statistics) sums_.emplace(times_);
  }

  int run(read_fault& fault) {
    std::uint64_t point = 0;
    for (std::int32_t row = 1; row <= header_.nlat; ++row) {
      const float lat = row_latitude(header_, row);
      for (std::int32_t column = 1; column <= header_.nlon; ++column) {
        ++point;
        if (int message = read_point(point, row, column, lat, fault); message != 0) return message;
        if (point % progress_stride == 0 && options_.progress) options_.progress(file_.offset());
      }
    }
    look_after_grid();
    return 0;
  }

 private:
  int read_point(std::uint64_t point, std::int32_t row, std::int32_t column, float lat, read_fault& fault) {
    float* const values = values_.data();
    const std::size_t words = times_ + 2;
    bool extra = false;
    // As the grid stage reads a point: a plain record through the plain-record path,
    // which checks every value and converts the coordinates only. With statistics every
    // value is converted, which the free-form read does in one pass over a plain record
    // (the plain-record path takes converted values one by one): it reads the same
    // records into the same values.
    if (!options_.statistics && file_.read_plain_reals(0, words, picks_, values)) {
      extra = more_words_than(file_.record().data, file_.record().data + file_.record().length, words);
    } else {
      // The free-form read of the point. Elements it leaves unset (a null, a slash)
      // hold zero, as a new model array does; unset coordinates are not compared.
      std::memset(values, 0, words * sizeof(float));
      values[0] = values[1] = std::numeric_limits<float>::quiet_NaN();
      const input_item items[] = {input_item::of(values[0]), input_item::of(values[1]),
                                  input_item::section(values + 2, times_)};
      value_stop stop;
      if (int message = file_.read_values(items, stop); message != 0) {
        place_fault(file_, message, stop,
                    [&](bool known, std::size_t element) {
                      std::string name = point_name(point, static_cast<std::uint64_t>(row),
                                                    static_cast<std::uint64_t>(column));
                      if (!known) return name;
                      if (element == 0) return name + ", longitude";
                      if (element == 1) return name + ", latitude";
                      return name + ", level " + std::to_string(element - 1);
                    },
                    fault);
        return message;
      }
      extra = stop.at != nullptr && holds_more(file_.record(), stop.at);
    }
    ++report_.points;
    report_.values += words;
    check_position(point, row, column, lat, values[0], values[1]);
    if (extra) {
      ++report_.extra_values_count;
      if (extra_kept_ < warnings_kept_per_kind) {
        ++extra_kept_;
        report_.warnings.push_back(
            {warning_kind::extra_values, file_.line(),
             point_name(point, static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(column)) +
                 ": the record holds more than the " + std::to_string(words) +
                 " values of a point; the rest is not read"});
      }
    }
    if (sums_) sums_->add_point(values + 2);
    return 0;
  }

  // The records after the last point, which the tool never reads: the ones that are not
  // blank are counted (a header that promises too few rows or columns leaves some).
  void look_after_grid() {
    record_view record;
    std::uint64_t first_line = 0;
    while (file_.next_record(record) == 0) {
      if (!holds_more(record, record.data)) continue;
      if (report_.after_grid_count++ == 0) first_line = file_.line();
      if (options_.progress && report_.after_grid_count % progress_stride == 0) options_.progress(file_.offset());
    }
    if (report_.after_grid_count == 0) return;
    report_.warnings.push_back({warning_kind::after_grid, first_line,
                                "the file goes on after the last point: " + std::to_string(report_.after_grid_count) +
                                    " more records that are not blank are never read"});
  }

  // Whether the rest of the record after `at` holds anything but blanks and commas.
  static bool holds_more(const record_view& record, const char* at) {
    for (const char* p = at; p < record.data + record.length; ++p) {
      if (*p != ' ' && *p != '\t' && *p != ',' && *p != '\r') return true;
    }
    return false;
  }

  void check_position(std::uint64_t point, std::int32_t row, std::int32_t column, float lat, float record_lon,
                      float record_lat) {
    const float lon = column_longitude(header_, column);
    bool off = false;
    if (std::isfinite(record_lat) && std::isfinite(lat)) {
      off = std::fabs(static_cast<double>(record_lat) - lat) > lat_tolerance_;
    }
    if (std::isfinite(record_lon) && std::isfinite(lon)) {
      double distance = std::fabs(static_cast<double>(record_lon) - lon);
      if (distance >= 360.0) distance = std::fmod(distance, 360.0);
      if (distance > 180.0) distance = 360.0 - distance;
      off = off || distance > lon_tolerance_;
    }
    if (!off) return;
    ++report_.geometry_count;
    if (geometry_kept_ >= warnings_kept_per_kind) return;
    ++geometry_kept_;
    report_.warnings.push_back(
        {warning_kind::geometry, file_.line(),
         point_name(point, static_cast<std::uint64_t>(row), static_cast<std::uint64_t>(column)) +
             ": the record is at longitude " + shortest(record_lon) + ", latitude " + shortest(record_lat) +
             "; the header puts the point at longitude " + shortest(lon) + ", latitude " + shortest(lat)});
  }

 public:
  // The sums as statistics per level.
  void finish_statistics() {
    if (!sums_) return;
    report_.stats.assign(times_, level_stats{});
    for (std::size_t k = 0; k < times_; ++k) {
      const level_totals t = sums_->totals(k);
      level_stats& s = report_.stats[k];
      s.min = t.min;
      s.max = t.max;
      s.sum = t.sum;
      s.finite = t.finite;
      s.nan = t.nan;
      s.infinite = report_.points - t.finite - t.nan;
      s.change_min = t.change_min;
      s.change_max = t.change_max;
      s.changes = t.changes;
    }
  }

 private:
  std::optional<level_sums> sums_;

  model_file& file_;
  const model_header& header_;
  const grid_options& options_;
  grid_report& report_;
  const std::size_t times_;
  std::vector<float> values_;
  std::vector<std::size_t> picks_;
  const double lat_tolerance_;
  const double lon_tolerance_;
  std::size_t geometry_kept_ = 0;
  std::size_t extra_kept_ = 0;
};

}  // namespace

int check_grid(model_file& file, const model_header& header, const grid_options& options, grid_report& report,
               read_fault& fault) {
  report = grid_report{};
  if (header.ntimes < 1 || header.nlat < 1 || header.nlon < 1) return 0;
  grid_pass pass(file, header, options, report);
  const int message = pass.run(fault);
  pass.finish_statistics();
  return message;
}

}  // namespace defslice::info
