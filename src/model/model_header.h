// The deformation model's header, the rules around opening its file, and the fault of
// a read with the place where it was met.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/message_numbers.h"

namespace defslice {

// The model file is read on unit 10: its messages name that unit.
inline constexpr int model_unit = 10;

// The layout of the time table: ten fields of six characters per record.
inline constexpr const char* time_table_layout = "(10F6.2)";

// Grid records hold the point's longitude and latitude before its levels.
inline constexpr std::size_t coordinates_per_record = 2;

// The nine header values, in file order. A value that the file leaves unset (a null or
// "/") keeps its value from before the read: 0 in a new header.
struct model_header {
  std::int32_t ntimes = 0;
  float lat_first = 0.0f;
  float lon_shift = 0.0f;
  float value_4 = 0.0f;  // read and not used
  float value_5 = 0.0f;  // read and not used
  float lat_step = 0.0f;
  float lon_step = 0.0f;
  std::int32_t nlat = 0;
  std::int32_t nlon = 0;

  // The counts, negative ones taken as 0.
  std::size_t time_count() const { return ntimes > 0 ? static_cast<std::size_t>(ntimes) : 0; }
  std::size_t row_count() const { return nlat > 0 ? static_cast<std::size_t>(nlat) : 0; }
  std::size_t column_count() const { return nlon > 0 ? static_cast<std::size_t>(nlon) : 0; }
  // Points of the grid (0 when either count is below 1); 64 bits, as both counts may be
  // the largest 32-bit integer.
  std::uint64_t point_count() const {
    return static_cast<std::uint64_t>(row_count()) * static_cast<std::uint64_t>(column_count());
  }
};

// The name of the header value `element` (counted from 0), for a fault's item:
// "header value 1 (ntimes)" ... "header value 9 (nlon)"; "header" past the ninth.
std::string_view header_value_name(std::size_t element);

// A model file name as typed is taken into a 180-byte name buffer; a name that does not
// fit (anything but blanks past its 180th byte) would name another file once cut, and
// is refused with message 43 (file_name_error). Returns 0 or 43.
int check_model_file_name(std::string_view name);

// The time match. What a level's table value is compared as: 1000 x the value, rounded
// to binary32 under the caller's floating-point mode.
float compared_time(float table_value);
// Whether the requested time matches a compared time: binary32 equality under the
// caller's mode (a NaN never matches; +0 and -0 match; with denormals read as zero, a
// subnormal matches zero). Both are computed when called, never folded at compile time.
bool time_matches(float time, float compared);
// The last level (from 1) whose compared time matches `time`; 0 when none does.
std::int32_t find_time_level(std::span<const float> time_array, float time);

// A place in the model file: a line and a byte column, both counted from 1. Line 0:
// the lines were not counted (the records were read uncounted); column 0: only the
// line is known.
struct file_place {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
};

// The part of the model a read was in.
enum class model_section { header, time_table, grid };

// Where and why a read of the model stopped. The fault of a read is kept by its reader
// until the next read; it allocates nothing.
struct model_fault {
  int message = messages::none;  // the message number; none when the read succeeded
  model_section section = model_section::header;
  // The element being read, counted from 0 within the section's read: the header value
  // (0 to 8); the time table field (over the whole table); in a grid point 0 for the
  // longitude, 1 for the latitude and 2 + k for level k (counted from 0).
  std::size_t element = 0;
  bool element_known = false;
  // In the grid: the point (from 1, row by row) and its row and column (from 1).
  std::uint64_t point = 0;
  std::int32_t row = 0;
  std::int32_t column = 0;
  // The place: the first byte of the offending text, the end of the file (or the
  // end-of-file mark) for end_of_file, or only the line of the record for the faults
  // that have no text. Unplaced when the records were read uncounted.
  bool placed = false;
  file_place place;
  // The offending text as met in the record (up to the next blank, comma or slash; a
  // time table field without its outer blanks), at most text_capacity bytes; empty at
  // the end of the file and for the faults that have no text.
  static constexpr std::size_t text_capacity = 40;
  char text_bytes[text_capacity] = {};
  std::size_t text_length = 0;
  std::string_view text() const { return {text_bytes, text_length}; }
};

}  // namespace defslice
