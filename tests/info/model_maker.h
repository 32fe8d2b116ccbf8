// Model files for the checks of defslice-info: a regular grid written point by point,
// one plain record per point, from a header that may differ from the grid written.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace defslice::info_test {

struct grid_shape {
  int ntimes = 3;
  double lat_first = 10.0;
  double lon_shift = 0.0;
  double lat_step = 1.0;
  double lon_step = 1.0;
  int nlat = 4;
  int nlon = 5;
  // Longitudes written from 0 up to 360 instead of from -lon_shift (the slice shows the
  // same places).
  bool lon_from_zero = false;
};

inline std::string decimal(double value, int digits = 4) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

inline std::string header_line(const grid_shape& shape) {
  return std::to_string(shape.ntimes) + " " + decimal(shape.lat_first) + " " + decimal(shape.lon_shift) + " 0 0 " +
         decimal(shape.lat_step) + " " + decimal(shape.lon_step) + " " + std::to_string(shape.nlat) + " " +
         std::to_string(shape.nlon);
}

// The time table: levels 0, 1, 2, ... thousand, ten 6-column fields a record.
inline std::string time_table(int ntimes) {
  std::string text;
  for (int k = 0; k < ntimes; ++k) {
    char field[16];
    std::snprintf(field, sizeof field, "%6.2f", static_cast<double>(k));
    text += field;
    if (k % 10 == 9 || k + 1 == ntimes) text += "\n";
  }
  if (ntimes < 1) text += "\n";
  return text;
}

// The value of level k at a point.
inline double level_value(int row, int column, int k) { return 0.25 * k * std::sin(0.1 * row + 0.07 * column) - k; }

// One plain record per point of `written`, after the header of `header`.
inline std::string grid_model(const grid_shape& header, const grid_shape& written) {
  std::string text = header_line(header) + "\n" + time_table(header.ntimes);
  for (int i = 1; i <= written.nlat; ++i) {
    for (int j = 1; j <= written.nlon; ++j) {
      double lon = (j - 1) * written.lon_step - written.lon_shift;
      if (written.lon_from_zero) lon = std::fmod(lon + 720.0, 360.0);
      text += decimal(lon) + " " + decimal(written.lat_first - (i - 1) * written.lat_step);
      for (int k = 0; k < written.ntimes; ++k) text += " " + decimal(level_value(i, j, k));
      text += "\n";
    }
  }
  return text;
}

inline std::string grid_model(const grid_shape& shape) { return grid_model(shape, shape); }

}  // namespace defslice::info_test
