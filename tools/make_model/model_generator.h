// The model generator: writes a synthetic deformation model file of any size.
//
// The model is a global latitude-longitude grid with a header of nine values, a time table
// in 6-column fields with two decimals, and one record per grid point holding its longitude,
// latitude and one vertical displacement in metres per time level. The field looks like
// glacial isostatic adjustment: a few ice-load depressions of tens to hundreds of metres with
// peripheral bulges, a long-wavelength global term and a little noise, all growing with time
// up to 21 thousand years and held constant for older levels.
//
// The bytes depend only on the description: the random numbers come from splitmix64, and the
// few transcendental functions are evaluated with plain IEEE operations, so the output does
// not change with the C library. A messy model holds the same numbers written with the other
// spellings the model reader accepts: tabs and commas between values, repeat counts,
// equivalent number texts, points split over two records, blank lines and CR LF line ends.

#ifndef DEFSLICE_TOOLS_MAKE_MODEL_MODEL_GENERATOR_H
#define DEFSLICE_TOOLS_MAKE_MODEL_MODEL_GENERATOR_H

#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace defslice::make_model {

// Largest number of grid rows or columns.
inline constexpr long long max_grid_count = std::numeric_limits<std::int32_t>::max();
// Largest number of time levels.
inline constexpr long long max_levels = 1000;
// Whether a time, in hundredths of a thousand years, fits a 6-column field with two decimals.
constexpr bool time_fits_table(double hundredths) { return hundredths > -10000.0 && hundredths < 100000.0; }

// What a model holds. Callers keep the counts within the bounds above.
struct model_description {
  long long nlat = 46;     // grid rows, latitude 90 down to -90
  long long nlon = 72;     // grid columns of 360 / nlon degrees
  std::uint64_t seed = 1;  // seed of the field and the noise
  double lon_shift = 0.0;  // the longitude of column 1 is -lon_shift
  bool messy = false;      // write the other spellings described above
  // The time table, in hundredths of a thousand years; one level per entry.
  std::vector<long> times_hundredths;
};

// The time table of `levels` levels when none is given: 0, 1, 2, ... thousand years for 22
// levels or more, otherwise 0 to 21 in equal steps rounded to two decimals.
std::vector<long> default_time_table(long long levels);

// Writes the model to `out` and flushes it (the caller closes it). Throws std::system_error
// with the C library's error number when a write fails.
void write_model(const model_description& model, std::FILE* out);

}  // namespace defslice::make_model

#endif
