#include "info/grid_check.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "info/level_sums.h"
#include "model/geometry.h"

namespace defslice::info {
namespace {

// Points between two calls of the progress callback.
constexpr std::uint64_t progress_stride = 4096;

std::string shortest(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// How far a coordinate of a record may lie from the header's: a quarter of the step
// (a coordinate exact to the step's own precision passes; a neighbour does not).
double tolerance(float step) {
  const double quarter = std::fabs(static_cast<double>(step)) / 4.0;
  return quarter > 0.0 && std::isfinite(quarter) ? quarter : 1e-3;
}

class grid_pass {
 public:
  grid_pass(info_reader& reader, const model_header& header, const grid_options& options, grid_report& report)
      : reader_(reader),
        records_(reader.records()),
        header_(header),
        options_(options),
        report_(report),
        times_(header.time_count()),
        // Room for the levels read four at a time past the last one.
        levels_(times_ + 4),
        lat_tolerance_(tolerance(header.lat_step)),
        lon_tolerance_(tolerance(header.lon_step)) {
    if (options.statistics) sums_.emplace(times_);
  }

  int run(read_fault& fault) {
    // The coordinates for the geometry check; with statistics every level too.
    reader_.start_grid(header_, grid_request::with_coordinates(options_.statistics));
    grid_point point;
    for (std::uint64_t n = header_.point_count(); n > 0; --n) {
      if (int message = reader_.read_point(nullptr, levels_.data(), point); message != messages::none) {
        fault = describe_fault(reader_.fault());
        return message;
      }
      take_point(point);
      if (point.point % progress_stride == 0 && options_.progress) options_.progress(records_.offset());
    }
    look_after_grid();
    return messages::none;
  }

 private:
  void take_point(const grid_point& point) {
    const std::size_t words = times_ + coordinates_per_record;
    const record_view& record = records_.record();
    // What follows the point on its last record is never read: a plain record may hold
    // more words; a free-form read says where it stopped.
    const bool extra = point.plain ? more_words_than(record.data, record.data + record.length, words)
                                   : point.stop != nullptr && holds_more(record, point.stop);
    ++report_.points;
    report_.values += words;
    check_position(point);
    if (extra) {
      ++report_.extra_values_count;
      if (extra_kept_ < warnings_kept_per_kind) {
        ++extra_kept_;
        report_.warnings.push_back({warning_kind::extra_values, point.last_line,
                                    point_name(point.point, point.row, point.column) +
                                        ": the record holds more than the " + std::to_string(words) +
                                        " values of a point; the rest is not read"});
      }
    }
    if (sums_) sums_->add_point(levels_.data());
  }

  // The records after the last point, which the tool never reads: the ones that are not
  // blank are counted (a header that promises too few rows or columns leaves some).
  void look_after_grid() {
    record_view record;
    std::uint64_t first_line = 0;
    while (records_.next(record) == messages::none) {
      if (!holds_more(record, record.data)) continue;
      if (report_.after_grid_count++ == 0) first_line = records_.line();
      if (options_.progress && report_.after_grid_count % progress_stride == 0) options_.progress(records_.offset());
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

  // The record's longitude and latitude against the point's place from the header; the
  // warning names the line of the record that holds them, the point's first.
  void check_position(const grid_point& point) {
    const float lat = slice_latitude(header_.lat_first, header_.lat_step, point.row);
    const float lon = slice_longitude(header_.lon_step, header_.lon_shift, point.column);
    // A latitude past a pole is no place on the earth (a colatitude, or a step that
    // runs the rows past the pole), whatever the record says.
    if (std::isfinite(lat) && std::fabs(lat) > 90.0f) {
      add_geometry_warning(point, point_name(point.point, point.row, point.column) +
                                      ": the header puts the point at latitude " + shortest(lat) +
                                      ", beyond the pole (latitudes run from -90 to 90)");
      return;
    }
    bool off = false;
    if (std::isfinite(point.lat) && std::isfinite(lat)) {
      off = std::fabs(static_cast<double>(point.lat) - lat) > lat_tolerance_;
    }
    if (std::isfinite(point.lon) && std::isfinite(lon)) {
      double distance = std::fabs(static_cast<double>(point.lon) - lon);
      if (distance >= 360.0) distance = std::fmod(distance, 360.0);
      if (distance > 180.0) distance = 360.0 - distance;
      off = off || distance > lon_tolerance_;
    }
    if (!off) return;
    add_geometry_warning(point, point_name(point.point, point.row, point.column) + ": the record is at longitude " +
                                    shortest(point.lon) + ", latitude " + shortest(point.lat) +
                                    "; the header puts the point at longitude " + shortest(lon) + ", latitude " +
                                    shortest(lat));
  }

  // Counted; the first few kept, at the line of the record that holds the coordinates.
  void add_geometry_warning(const grid_point& point, std::string message) {
    ++report_.geometry_count;
    if (geometry_kept_ >= warnings_kept_per_kind) return;
    ++geometry_kept_;
    report_.warnings.push_back({warning_kind::geometry, point.first_line, std::move(message)});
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
      s.mean_value = t.mean;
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

  info_reader& reader_;
  counted_records& records_;
  const model_header& header_;
  const grid_options& options_;
  grid_report& report_;
  const std::size_t times_;
  std::vector<float> levels_;
  const double lat_tolerance_;
  const double lon_tolerance_;
  std::size_t geometry_kept_ = 0;
  std::size_t extra_kept_ = 0;
};

}  // namespace

int check_grid(info_reader& reader, const model_header& header, const grid_options& options, grid_report& report,
               read_fault& fault) {
  report = grid_report{};
  if (header.ntimes < 1 || header.nlat < 1 || header.nlon < 1) return messages::none;
  grid_pass pass(reader, header, options, report);
  const int message = pass.run(fault);
  pass.finish_statistics();
  return message;
}

}  // namespace defslice::info
