#include "info/grid_check.h"

#include <emmintrin.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "textio/read/real_record.h"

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
    if (options.statistics) {
      report_.stats.assign(times_, level_stats{});
      constexpr float infinity = std::numeric_limits<float>::infinity();
      const std::size_t lanes = (times_ + 3) / 4 * 4;
      sums_.min.assign(lanes, infinity);
      sums_.change_min.assign(lanes, infinity);
      sums_.max.assign(lanes, -infinity);
      sums_.change_max.assign(lanes, -infinity);
      sums_.sum.assign(lanes, 0.0);
      sums_.finite.assign(lanes, 0);
      sums_.nan.assign(lanes, 0);
      sums_.changes.assign(lanes, 0);
      sums_.finite_total.assign(lanes, 0);
      sums_.nan_total.assign(lanes, 0);
      sums_.changes_total.assign(lanes, 0);
    }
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
    if (options_.statistics) add_statistics(values + 2);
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

  // One point's levels added to the sums of every level, four levels at a time (the
  // lanes past the last level take what follows in the buffer and are never shown).
  // Every operation is the one of the level alone: the sums of a level are made in the
  // order of the points, the changes in binary32 under the run's mode.
  void add_statistics(const float* levels) {
    sums& a = sums_;
    const __m128 first = _mm_set1_ps(levels[0]);
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 minus_infinity = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (std::size_t k = 0; k < times_; k += 4) {
      const __m128 value = _mm_loadu_ps(levels + k);
      const __m128i bits = _mm_castps_si128(value);
      const __m128 finite =
          _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent), _mm_set1_epi32(-1)));
      const __m128 nan = _mm_cmpunord_ps(value, value);
      const __m128 finite_value = _mm_and_ps(finite, value);
      // A value that is not finite stands aside as the neutral one of min, max and sum.
      _mm_storeu_ps(&a.min[k], _mm_min_ps(_mm_or_ps(finite_value, _mm_andnot_ps(finite, infinity)),
                                          _mm_loadu_ps(&a.min[k])));
      _mm_storeu_ps(&a.max[k], _mm_max_ps(_mm_or_ps(finite_value, _mm_andnot_ps(finite, minus_infinity)),
                                          _mm_loadu_ps(&a.max[k])));
      _mm_storeu_pd(&a.sum[k], _mm_add_pd(_mm_loadu_pd(&a.sum[k]), _mm_cvtps_pd(finite_value)));
      _mm_storeu_pd(&a.sum[k + 2],
                    _mm_add_pd(_mm_loadu_pd(&a.sum[k + 2]), _mm_cvtps_pd(_mm_movehl_ps(finite_value, finite_value))));
      // Counts: a true lane is -1.
      store_count(a.finite, k, _mm_castps_si128(finite));
      store_count(a.nan, k, _mm_castps_si128(nan));
      // The slice's value for this level; min and max give their second operand for a
      // NaN, so a NaN change leaves the range as it was.
      const __m128 change = _mm_sub_ps(value, first);
      _mm_storeu_ps(&a.change_min[k], _mm_min_ps(change, _mm_loadu_ps(&a.change_min[k])));
      _mm_storeu_ps(&a.change_max[k], _mm_max_ps(change, _mm_loadu_ps(&a.change_max[k])));
      store_count(a.changes, k, _mm_castps_si128(_mm_cmpord_ps(change, change)));
    }
    // The 32-bit counts go into the totals before they could overflow.
    if (++points_since_fold_ == fold_interval) fold_counts();
  }

  static void store_count(std::vector<std::uint32_t>& counts, std::size_t k, __m128i truth) {
    __m128i* const at = reinterpret_cast<__m128i*>(&counts[k]);
    _mm_storeu_si128(at, _mm_sub_epi32(_mm_loadu_si128(at), truth));
  }

  void fold_counts() {
    for (std::size_t k = 0; k < sums_.finite.size(); ++k) {
      sums_.finite_total[k] += sums_.finite[k];
      sums_.nan_total[k] += sums_.nan[k];
      sums_.changes_total[k] += sums_.changes[k];
      sums_.finite[k] = sums_.nan[k] = sums_.changes[k] = 0;
    }
    points_since_fold_ = 0;
  }

 public:
  // The sums as statistics per level.
  void finish_statistics() {
    if (!options_.statistics) return;
    fold_counts();
    for (std::size_t k = 0; k < times_; ++k) {
      level_stats& s = report_.stats[k];
      s.min = sums_.min[k];
      s.max = sums_.max[k];
      s.sum = sums_.sum[k];
      s.finite = sums_.finite_total[k];
      s.nan = sums_.nan_total[k];
      s.infinite = report_.points - s.finite - s.nan;
      s.change_min = sums_.change_min[k];
      s.change_max = sums_.change_max[k];
      s.changes = sums_.changes_total[k];
    }
  }

 private:
  // One lane per level, in a multiple of four.
  struct sums {
    std::vector<float> min, max, change_min, change_max;
    std::vector<double> sum;
    std::vector<std::uint32_t> finite, nan, changes;  // since the last fold
    std::vector<std::uint64_t> finite_total, nan_total, changes_total;
  };
  static constexpr std::uint32_t fold_interval = std::uint32_t{1} << 30;
  sums sums_;
  std::uint32_t points_since_fold_ = 0;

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

bool more_words_than(const char* first, const char* end, std::size_t words) {
  std::size_t count = 0;
  // Whether the byte before the current block is a blank; the record starts after one.
  unsigned before_blank = 1;
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  for (const char* p = first; p < end; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned blank = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab))));
    // Bytes past the end count as blanks.
    if (end - p < 16) blank |= 0xFFFFu << (end - p);
    // Few words start in 16 bytes: they are counted one by one.
    for (unsigned starts = ~blank & ((blank << 1) | before_blank) & 0xFFFFu; starts != 0; starts &= starts - 1) {
      if (++count > words) return true;
    }
    before_blank = blank >> 15;
  }
  return false;
}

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
