// The map helper's reader of exports (map/export_file) on export-like files.
//
// Input: the shape of a file (fuzz/export_shape.h: the levels' dimension's name, the
// dimensions' lengths, each variable's type, dimensions and storage, the attributes'
// types and texts, the values), which is written with the netCDF library's own writer as
// a netCDF-4 file in memory and then opened from there by the reader. The reader is
// only ever handed files that the library wrote, so that its own checks are what is
// fuzzed, not HDF5's parser of damaged files (which crashes on them). Seeds are real
// exports coded as shapes by export_shape_seed, and shapes changed from them.
//
// Properties checked: the reader never crashes nor allocates more than libFuzzer's
// malloc limit, however large the lengths declared; what it accepts has at least one
// level and point, rising level numbers from 1 to the model's count of levels, TIME
// texts of at most 64 bytes and coordinates no longer than the file's bytes can give
// back; the values read of its first and last level are nlat x nlon each; the listing
// and the description of the levels are made without fault.
#include <netcdf.h>
#include <netcdf_mem.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "export_shape.h"
#include "map/export_file.h"
#include "map/level_pick.h"
#include "map/listing.h"

namespace {

using namespace defslice::fuzzing;

// Values are written for variables of at most this many; larger ones are declared only.
constexpr std::size_t most_values_written = 4096;

// An attribute of `type` made from `text`: the text itself, one string, or up to four
// numbers made from its bytes. Out-of-range conversions are stored as the library
// stores them.
bool put_attribute(int ncid, int varid, const char* name, nc_type type, const std::string& text) {
  if (type == NC_CHAR) return nc_put_att_text(ncid, varid, name, text.size(), text.data()) == NC_NOERR;
  if (type == NC_STRING) {
    const char* strings[] = {text.c_str()};
    return nc_put_att_string(ncid, varid, name, 1, strings) == NC_NOERR;
  }
  std::vector<double> numbers;
  for (std::size_t k = 0; k < text.size() && k < 4; ++k) numbers.push_back(static_cast<unsigned char>(text[k]) % 100);
  if (numbers.empty()) numbers.push_back(1);
  const int status = nc_put_att_double(ncid, varid, name, type, numbers.size(), numbers.data());
  return status == NC_NOERR || status == NC_ERANGE;
}

// The dimensions of variable `v` as the exporter writes them, or another set of them.
std::vector<int> variable_dimensions(std::size_t v, std::uint8_t choice, const int (&dims)[dimension_count]) {
  std::vector<int> written;
  switch (v) {
    case v_level:
    case v_time: written = {dims[d_level]}; break;
    case v_lat: written = {dims[d_lat]}; break;
    case v_lon: written = {dims[d_lon]}; break;
    case v_time_text: written = {dims[d_level], dims[d_text]}; break;
    default: written = {dims[d_level], dims[d_lat], dims[d_lon]}; break;
  }
  switch (choice % 5) {
    case 1: written.front() = dims[(choice / 5) % dimension_count]; break;  // another first dimension
    case 2: written.push_back(dims[d_text]); break;                         // one too many
    case 3: written.pop_back(); break;                                      // one too few
    case 4: std::reverse(written.begin(), written.end()); break;
    default: break;
  }
  return written;
}

// The values of a variable as written: `count` of them from `source`, repeated.
template <class T>
std::vector<T> repeated(const std::vector<T>& source, std::size_t count) {
  std::vector<T> values(count);
  for (std::size_t k = 0; k < count && !source.empty(); ++k) values[k] = source[k % source.size()];
  return values;
}

// Writes the values of `v` when it is as the exporter writes it and small.
bool put_values(int ncid, int varid, std::size_t v, const export_shape& s, std::size_t count) {
  switch (v) {
    case v_level: return nc_put_var_int(ncid, varid, repeated(s.levels, count).data()) == NC_NOERR;
    case v_time: return nc_put_var_float(ncid, varid, repeated(s.times, count).data()) == NC_NOERR;
    case v_lat: return nc_put_var_float(ncid, varid, repeated(s.lat, count).data()) == NC_NOERR;
    case v_lon: return nc_put_var_float(ncid, varid, repeated(s.lon, count).data()) == NC_NOERR;
    case v_time_text: {
      const std::vector<char> texts = repeated(std::vector<char>(s.texts.begin(), s.texts.end()), count);
      return nc_put_var_text(ncid, varid, texts.data()) == NC_NOERR;
    }
    case v_change: return nc_put_var_float(ncid, varid, repeated(s.change, count).data()) == NC_NOERR;
    default: return nc_put_var_float(ncid, varid, repeated(s.value, count).data()) == NC_NOERR;
  }
}

// HDF5 defines no dimension of 2^62 or more, no dataset of 2^63 values or more and none
// of 2^64 bytes or more; the library finds out only when it ends the definition, and
// then keeps (or, aborted, leaks) what it holds of the file. Such shapes are not written.
constexpr std::uint64_t longest_dimension = std::uint64_t{1} << 62;
constexpr std::uint64_t most_dataset_values = std::uint64_t{1} << 63;

// The place in `dims` of the dimension `dim`.
std::size_t dim_index(const int (&dims)[dimension_count], int dim) {
  return static_cast<std::size_t>(std::find(dims, dims + dimension_count, dim) - dims);
}

bool hdf5_can_define(int ncid, const std::vector<int>& on, nc_type type) {
  std::size_t value_bytes = 16;  // an NC_STRING's
  if (type != NC_STRING && nc_inq_type(ncid, type, nullptr, &value_bytes) != NC_NOERR) return false;
  std::uint64_t values = 1;
  for (const int dim : on) {
    std::size_t length = 0;
    if (nc_inq_dimlen(ncid, dim, &length) != NC_NOERR || __builtin_mul_overflow(values, length, &values)) {
      return false;
    }
  }
  std::uint64_t bytes = 0;
  return values < most_dataset_values && !__builtin_mul_overflow(values, value_bytes, &bytes);
}

constexpr nc_type written_types[variable_count] = {NC_INT, NC_FLOAT, NC_FLOAT, NC_FLOAT, NC_CHAR, NC_FLOAT, NC_FLOAT};

// Defines and writes the file of `s`; false when the library refuses the shape.
bool define_and_write(int ncid, const export_shape& s) {
  int old_fill = 0;
  if (nc_set_fill(ncid, NC_NOFILL, &old_fill) != NC_NOERR) return false;
  const char* const level_names[] = {"time", "level", "step"};
  const char* const dimension_names[] = {level_names[std::min<std::uint8_t>(s.level_dimension, 2)], "lat", "lon",
                                         "time_text_length"};
  int dims[dimension_count] = {};
  for (std::size_t d = 0; d < dimension_count; ++d) {
    if (s.lengths[d] >= longest_dimension) return false;
    if (nc_def_dim(ncid, dimension_names[d], s.lengths[d], &dims[d]) != NC_NOERR) return false;
  }
  int varids[variable_count];
  std::size_t counts[variable_count] = {};
  for (std::size_t v = 0; v < variable_count; ++v) {
    varids[v] = -1;
    const variable_shape& shape = s.variables[v];
    if (shape.absent & 1) continue;
    const std::vector<int> on = variable_dimensions(v, shape.dimensions, dims);
    const nc_type type = shape_type(shape.type);
    if (!hdf5_can_define(ncid, on, type)) return false;
    if (nc_def_var(ncid, variable_names[v], type, static_cast<int>(on.size()), on.data(), &varids[v]) != NC_NOERR) {
      return false;
    }
    // A variable along an unlimited dimension (a length of 0) is chunked in any case, in
    // chunks of its own: the library's default chunks of it may pass HDF5's 4 GiB.
    const bool unlimited =
        std::any_of(on.begin(), on.end(), [&](int dim) { return s.lengths[dim_index(dims, dim)] == 0; });
    if (((shape.storage & chunked) != 0 || unlimited) && !on.empty()) {
      // One along the first dimension (two with the chunk's top bit), up to the chunk's
      // other bits + 1 along the others.
      std::vector<std::size_t> chunk;
      for (int dim : on) {
        std::size_t length = 0;
        nc_inq_dimlen(ncid, dim, &length);
        const std::size_t most = chunk.empty() ? 1u + (shape.chunk >> 7) : (shape.chunk & 0x7Fu) + 1u;
        chunk.push_back(std::max<std::size_t>(1, std::min(length, most)));
      }
      if (nc_def_var_chunking(ncid, varids[v], NC_CHUNKED, chunk.data()) != NC_NOERR) return false;
    }
    if ((shape.storage & deflated) != 0 &&
        nc_def_var_deflate(ncid, varids[v], (shape.storage & shuffled) != 0, 1, 1) != NC_NOERR) {
      return false;
    }
    if ((shape.storage & checksummed) != 0 && nc_def_var_fletcher32(ncid, varids[v], 1) != NC_NOERR) return false;
    if (shape.units != 0 &&
        !put_attribute(ncid, varids[v], "units", shape_type(shape.units - 1), v == v_time ? s.time_unit : s.units)) {
      return false;
    }
    // The values are written when the variable is as the exporter writes it, and small.
    std::size_t count = 1;
    for (int dim : on) {
      std::size_t length = 0;
      nc_inq_dimlen(ncid, dim, &length);
      count = length != 0 && count <= most_values_written / length ? count * length : most_values_written + 1;
    }
    if (shape.dimensions % 5 == 0 && type == written_types[v] && count <= most_values_written) counts[v] = count;
  }
  if (!put_attribute(ncid, NC_GLOBAL, "defslice_export_version", shape_type(s.version_type), s.version) ||
      !put_attribute(ncid, NC_GLOBAL, "title", shape_type(s.title_type), s.title) ||
      !put_attribute(ncid, NC_GLOBAL, "source", shape_type(s.source_type), s.source)) {
    return false;
  }
  if (s.ntimes_count % 3 != 0) {
    const int ntimes[] = {s.model_ntimes, s.model_ntimes};
    const int status =
        nc_put_att_int(ncid, NC_GLOBAL, "model_ntimes", shape_type(s.ntimes_type), s.ntimes_count % 3, ntimes);
    if (status != NC_NOERR && status != NC_ERANGE) return false;
  }
  if (nc_enddef(ncid) != NC_NOERR) return false;
  for (std::size_t v = 0; v < variable_count; ++v) {
    if (counts[v] != 0 && !put_values(ncid, varids[v], v, s, counts[v])) return false;
  }
  return true;
}

// What the reader accepted is an export as written.
void check_accepted(const defslice::map::export_file& file, std::size_t file_bytes) {
  const defslice::map::export_contents& c = file.contents();
  const std::vector<defslice::map::held_level>& levels = c.held.levels;
  if (levels.empty() || c.lat.empty() || c.lon.empty()) std::abort();
  if (c.lat.size() > file_bytes * 1032 / sizeof(float) || c.lon.size() > file_bytes * 1032 / sizeof(float)) {
    std::abort();
  }
  for (std::size_t k = 0; k < levels.size(); ++k) {
    if (levels[k].level < 1 || levels[k].level > c.held.model_levels) std::abort();
    if (k > 0 && levels[k].level <= levels[k - 1].level) std::abort();
    if (levels[k].time_text.size() > 64) std::abort();
  }
  (void)defslice::map::listing(c);
  (void)defslice::map::describe_held(c.held);
  (void)defslice::map::pick_level(c.held, std::to_string(levels.back().level));
  for (const char* variable : {"change", "value"}) {
    for (const std::size_t k : {std::size_t{0}, levels.size() - 1}) {
      std::vector<float> values;
      if (file.read_level(variable, k, values).empty() && values.size() != c.lat.size() * c.lon.size()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  export_shape shape;
  shape_decoder decode(data, size);
  code_shape(decode, shape);

  int ncid = -1;
  if (nc_create_mem("shape.nc", NC_NETCDF4, 4096, &ncid) != NC_NOERR) return 0;
  if (!define_and_write(ncid, shape)) {
    nc_abort(ncid);
    return 0;
  }
  NC_memio memory{};
  if (nc_close_memio(ncid, &memory) != NC_NOERR) {
    std::free(memory.memory);
    return 0;
  }
  {
    defslice::map::export_file file;
    if (file.open_memory("shape.nc", memory.memory, memory.size).empty()) check_accepted(file, memory.size);
  }
  std::free(memory.memory);
  return 0;
}
