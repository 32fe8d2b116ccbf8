// The one reader of a deformation model: its header, its time table and its grid, read
// from a model file's records as defslice reads them, returning values or a message
// number with the place of the fault. It reports nothing and never ends the run: a
// program wraps it in its own shell (defslice reports a fault on unit 10 and ends the
// run; the companions print the place).
//
// The reads follow the file's three sections, each read starting on a new record:
//   read_header       the nine header values, one free-form read;
//   read_time_table   the table under the layout "(10F6.2)", one fixed-field read (or
//                     several, each of whole records);
//   start_grid, then read_point for every point, rows outermost (or read_grid with a
//                     visitor): the longitude, latitude and ntimes levels of a point, one
//                     free-form read each; when only some levels are wanted, a point alone
//                     on its record in plain numbers goes through the plain-record path,
//                     which converts only those.
// The records type (model/records.h) decides whether lines are counted: plain_records
// for defslice, counted_records where a fault or a warning names its line.
//
// Example, the companions' way (bounded memory: one point at a time):
//   counted_records records(connection);
//   model_reader reader(records);
//   model_header header;
//   if (int m = reader.read_header(header)) return report(reader.fault());
//   std::vector<float> table(header.time_count());
//   if (int m = reader.read_time_table(table)) return report(reader.fault());
//   int m = reader.read_grid(header, grid_request::whole_points(), [&](const grid_point& p) {
//     use(p.row, p.column, p.lon, p.lat, std::span(p.levels, header.time_count()));
//     return true;  // false stops the grid early
//   });
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "model/model_header.h"
#include "model/records.h"
#include "textio/read/fixed_field_reader.h"
#include "textio/read/free_form_reader.h"

namespace defslice {

// What the grid read gives of each point.
struct grid_request {
  // The levels (counted from 0, each below ntimes, in increasing order, as the
  // plain-record path takes them) to keep of each point. The other levels are read and
  // checked all the same.
  std::span<const std::size_t> picks;
  // Every level kept, in level order (the picks are then not looked at).
  bool every_level = false;
  // Whether the record's longitude and latitude are converted and given; when not, the
  // plain-record path checks them without converting them.
  bool coordinates = false;

  // defslice's way: the picked levels alone.
  static grid_request of_levels(std::span<const std::size_t> picks) { return {picks, false, false}; }
  // A whole point: coordinates and every level.
  static grid_request whole_points() { return {{}, true, true}; }
  // The coordinates, and every level when `every_level`.
  static grid_request with_coordinates(bool every_level) { return {{}, every_level, true}; }
  // Every level, without the coordinates.
  static grid_request every_level_alone() { return {{}, true, false}; }
};

// One point as read.
struct grid_point {
  std::uint64_t point = 0;  // from 1, row by row
  std::int32_t row = 0;     // from 1
  std::int32_t column = 0;  // from 1
  // The longitude and latitude of the point's record as read, when asked for; NaN for
  // one that the record leaves unset (a null or "/").
  float lon = 0.0f;
  float lat = 0.0f;
  // The kept levels: picks.size() values in the order of the picks, or all ntimes with
  // every_level.
  const float* levels = nullptr;
  // Whether the point came by the plain-record path, which is tried when not every
  // level is wanted: alone on one record in plain numbers (which may hold more values
  // after the point's).
  bool plain = false;
  // With counted records: the lines of the point's first record (the one holding its
  // longitude and latitude, unless the record breaks off before them) and of its last
  // one; and for the free-form path where the read stopped in the last record,
  // records.record() (after the last value taken, at the record's end after a "/"):
  // what follows there is never read. 0 and nullptr with plain records.
  std::uint64_t first_line = 0;
  std::uint64_t last_line = 0;
  const char* stop = nullptr;
};

template <typename Records>
class model_reader {
 public:
  explicit model_reader(Records& records) : records_(records) {}
  model_reader(const model_reader&) = delete;
  model_reader& operator=(const model_reader&) = delete;

  Records& records() { return records_; }
  // The fault of the last read that failed (message none before any).
  const model_fault& fault() const { return fault_; }

  // The nine header values, one free-form read from the next record on. Values the file
  // leaves unset keep what `header` held. Returns 0 or the message number.
  int read_header(model_header& header) {
    const input_item items[] = {
        input_item::of(header.ntimes),   input_item::of(header.lat_first), input_item::of(header.lon_shift),
        input_item::of(header.value_4),  input_item::of(header.value_5),   input_item::of(header.lat_step),
        input_item::of(header.lon_step), input_item::of(header.nlat),      input_item::of(header.nlon)};
    fault_ = model_fault{};
    fault_.section = model_section::header;
    return read_free(items);
  }

  // The time table's fields into `table`, one fixed-field read under `layout` (the
  // layout text as written for the read; trailing blanks do not matter). An empty table
  // still takes one record. A table may be read in parts, each of whole records (a
  // multiple of ten fields but the last): `first_field` is the number of fields read
  // before, which places the fault. Returns 0 or the message number.
  int read_time_table(std::span<float> table, std::size_t first_field = 0,
                      std::string_view layout = time_table_layout) {
    fault_ = model_fault{};
    fault_.section = model_section::time_table;
    fixed_field_stop stop{0, nullptr, 0, 0};
    const int message = fill_fixed_fields(records_.source(), layout.data(), layout.size(), table, &stop);
    if (message == messages::none) return message;
    fault_.message = message;
    fault_.element = first_field + stop.element;
    fault_.element_known = true;
    if (stop.field == nullptr) {
      place_at_end();
      return message;
    }
    // The field's text, from its first byte that is not a blank, without trailing blanks.
    std::size_t skipped = 0;
    while (skipped < stop.field_length && stop.field[skipped] == ' ') ++skipped;
    std::size_t length = stop.field_length - skipped;
    while (length > 0 && stop.field[skipped + length - 1] == ' ') --length;
    if constexpr (Records::counts_lines) {
      fault_.placed = true;
      fault_.place = records_.place_of(stop.field + skipped);
    }
    keep_text(stop.field + skipped, length);
    return message;
  }

  // Prepares the grid read of `header`'s points. The picks are kept by reference: they
  // must live until the grid is read. Allocates at most once per grid (with
  // coordinates), never per point. A reader that starts part way through the grid (its
  // records positioned where a point starts) is told how many points come before.
  void start_grid(const model_header& header, const grid_request& request, std::uint64_t points_before = 0) {
    times_ = header.time_count();
    rows_ = header.nlat;
    columns_ = header.nlon;
    request_ = request;
    point_ = points_before;
    const std::uint64_t columns = static_cast<std::uint64_t>(std::max(columns_, 1));
    row_ = static_cast<std::int32_t>(points_before / columns + 1);
    column_ = static_cast<std::int32_t>(points_before % columns);
    all_levels_ = request.every_level;
    // The plain-record path: with coordinates it takes the whole point from the
    // record's start, the coordinates first; without, it skips them unconverted.
    skipped_ = request.coordinates ? 0 : coordinates_per_record;
    plain_count_ = times_ + (request.coordinates ? coordinates_per_record : 0);
    if (!request.coordinates) {
      plain_picks_ = request.picks;
    } else {
      owned_picks_ = {0, 1};
      for (std::size_t pick : request.picks) owned_picks_.push_back(pick + coordinates_per_record);
      plain_picks_ = owned_picks_;
    }
    // With coordinates the plain path's values pass through storage of their own.
    if (request.coordinates) {
      plain_values_.assign(plain_picks_.size(), 0.0f);
    } else {
      plain_values_.clear();
    }
  }

  // Reads the next point of the grid: its picked levels into `picked` (picks.size()
  // floats; unused with every_level) and, when the point does not come by the
  // plain-record path (never with every_level), all its levels into `levels` (ntimes
  // floats, zeroed first: a level the record leaves unset is 0), from which the picks
  // are taken. Returns 0 or the message number.
  int read_point(float* picked, float* levels, grid_point& point) {
    ++point_;
    if (++column_ > columns_) {
      column_ = 1;
      ++row_;
    }
    point.point = point_;
    point.row = row_;
    point.column = column_;
    point.levels = all_levels_ ? levels : picked;
    // The plain-record path pays where it converts a few values of a record and checks
    // the rest; every level of it the free-form read converts in one pass, faster.
    if (!all_levels_ && take_plain(picked, point)) return messages::none;
    return read_free_point(picked, levels, point);
  }

  // Reads the whole grid of `header` (start_grid, then read_point for every point),
  // handing each point to `visit`, which returns false to stop early. The levels are
  // kept in storage of the reader's own, followed by grid_padding readable floats.
  // Nothing is read of a grid without points or without levels (no level can be
  // selected: defslice stops before its grid). Returns 0 or the message number of the
  // first fault.
  static constexpr std::size_t grid_padding = 4;
  template <typename Visit>
  int read_grid(const model_header& header, const grid_request& request, Visit&& visit) {
    start_grid(header, request);
    if (header.point_count() == 0 || times_ == 0) return messages::none;
    level_storage_.assign(times_ + grid_padding, 0.0f);
    picked_storage_.assign((request.every_level ? 0 : request.picks.size()) + grid_padding, 0.0f);
    grid_point point;
    for (std::uint64_t n = header.point_count(); n > 0; --n) {
      if (int message = read_point(picked_storage_.data(), level_storage_.data(), point); message != messages::none) {
        return message;
      }
      if (!visit(static_cast<const grid_point&>(point))) break;
    }
    return messages::none;
  }

 private:
  bool take_plain(float* picked, grid_point& point) {
    float* const values = plain_values_.empty() ? picked : plain_values_.data();
    if (!records_.take_plain(skipped_, plain_count_, plain_picks_, values)) return false;
    point.plain = true;
    point.stop = nullptr;
    if (!plain_values_.empty()) {
      std::size_t k = 0;
      if (request_.coordinates) {
        point.lon = values[0];
        point.lat = values[1];
        k = coordinates_per_record;
      }
      for (std::size_t i = k; i < plain_values_.size(); ++i) picked[i - k] = values[i];
    }
    if constexpr (Records::counts_lines) point.first_line = point.last_line = records_.line();
    return true;
  }

  int read_free_point(float* picked, float* levels, grid_point& point) {
    point.plain = false;
    // Values left unset stay 0, as in a new model array. The plain path may have left
    // values in `picked`, which may be the start of `levels`.
    if (!all_levels_) std::fill_n(picked, request_.picks.size(), 0.0f);
    std::memset(levels, 0, times_ * sizeof(float));
    point.lon = point.lat = std::numeric_limits<float>::quiet_NaN();
    const input_item items[] = {input_item::of(point.lon), input_item::of(point.lat),
                                input_item::section(levels, times_)};
    fault_ = model_fault{};
    fault_.section = model_section::grid;
    fault_.point = point.point;
    fault_.row = point.row;
    fault_.column = point.column;
    if (int message = read_free(items, &point); message != messages::none) return message;
    if (!all_levels_) {
      for (std::size_t k = 0; k < request_.picks.size(); ++k) picked[k] = levels[request_.picks[k]];
    }
    return messages::none;
  }

  // One free-form read from the next record on; the fault placed.
  int read_free(std::span<const input_item> items, grid_point* point = nullptr) {
    record_view first;
    if (int message = records_.next(first); message != messages::none) {
      fault_.message = message;
      fault_.element_known = true;
      place_fault(nullptr);
      return message;
    }
    if constexpr (Records::counts_lines) {
      if (point != nullptr) point->first_line = records_.line();
    }
    free_form_stop stop{nullptr, 0};
    const int message = fill_free_form(first, records_.source(), items, &stop);
    if (message == messages::none) {
      if constexpr (Records::counts_lines) {
        if (point != nullptr) {
          point->last_line = records_.line();
          point->stop = stop.at;
        }
      }
      return message;
    }
    fault_.message = message;
    fault_.element = stop.element;
    fault_.element_known = true;
    place_fault(stop.at);
    return message;
  }

  void place_fault(const char* at) {
    if (fault_.message == messages::end_of_file) {
      place_at_end();
      return;
    }
    if constexpr (Records::counts_lines) {
      fault_.placed = true;
      fault_.place = at != nullptr ? records_.place_of(at) : file_place{records_.line(), 0};
    }
    if (at != nullptr) keep_word(at);
  }

  void place_at_end() {
    if constexpr (Records::counts_lines) {
      fault_.placed = true;
      fault_.place = records_.end_place();
    }
  }

  // The text from `at` up to the next blank, comma or slash in the last record.
  void keep_word(const char* at) {
    if constexpr (Records::counts_lines) {
      const record_view& record = records_.record();
      const char* const end = record.data + record.length;
      const char* p = at;
      while (p < end && static_cast<std::size_t>(p - at) < model_fault::text_capacity) {
        if (p != at && (*p == ' ' || *p == '\t' || *p == ',' || *p == '/')) break;
        ++p;
      }
      keep_text(at, static_cast<std::size_t>(p - at));
    }
  }

  void keep_text(const char* text, std::size_t length) {
    fault_.text_length = std::min(length, model_fault::text_capacity);
    std::memcpy(fault_.text_bytes, text, fault_.text_length);
  }

  Records& records_;
  model_fault fault_;
  // The grid being read.
  std::size_t times_ = 0;
  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
  grid_request request_;
  std::uint64_t point_ = 0;
  std::int32_t row_ = 1;
  std::int32_t column_ = 0;
  bool all_levels_ = false;
  std::size_t skipped_ = coordinates_per_record;
  std::size_t plain_count_ = 0;
  std::span<const std::size_t> plain_picks_;
  std::vector<std::size_t> owned_picks_;
  std::vector<float> plain_values_;
  std::vector<float> level_storage_;
  std::vector<float> picked_storage_;
};

}  // namespace defslice
