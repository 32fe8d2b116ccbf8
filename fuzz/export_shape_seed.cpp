// export_shape_seed: the seed of fuzz_export_reader for an export, its shape coded as the
// target decodes it (export_shape.h), with fields changed as named:
//   export_shape_seed EXPORT.nc SEED [FIELD=VALUE...]
// FIELD: nlevels, nlat, nlon, time_text_length (a dimension's length), model_ntimes,
// level1 (the first level's number), or a variable's name (its type, a netCDF type
// number: 4 int, 5 float, 6 double, ...).
#include <netcdf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "export_shape.h"

namespace {

using namespace defslice::fuzzing;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "export_shape_seed: %s\n", what.c_str());
  std::exit(1);
}

// Gives an empty string when the attribute is absent, so a missing attribute and an empty one look
// the same in the shape. The text is sized from the stored length, without a terminator.
std::string text_attribute(int ncid, int varid, const char* name) {
  std::size_t length = 0;
  if (nc_inq_attlen(ncid, varid, name, &length) != NC_NOERR) return {};
  std::string text(length, '\0');
  nc_get_att_text(ncid, varid, name, text.data());
  return text;
}

// `count` has to cover the whole variable, because nc_get_var_* takes no length and fills in every
// element. netCDF converts from the stored numeric type, so a double variable also arrives as
// float.
template <class T>
std::vector<T> all_values(int ncid, int varid, std::size_t count) {
  std::vector<T> values(count);
  if constexpr (std::is_same_v<T, std::int32_t>) {
    nc_get_var_int(ncid, varid, values.data());
  } else {
    nc_get_var_float(ncid, varid, values.data());
  }
  return values;
}

export_shape shape_of(const std::string& path) {
  int ncid = -1;
  if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR) fail("cannot open " + path);
  export_shape s;
  int dims[dimension_count] = {};
  int level_var = -1;
  nc_inq_varid(ncid, "level", &level_var);
  // The levels' dimension is reached through the variable `level` because its name varies between
  // exports. One id is written per dimension of the variable, so `level` must have exactly one.
  nc_inq_vardimid(ncid, level_var, &dims[d_level]);
  char name[NC_MAX_NAME + 1] = {};
  nc_inq_dimname(ncid, dims[d_level], name);
  // Any name other than "time" is coded as 1.
  s.level_dimension = std::strcmp(name, "time") == 0 ? 0 : 1;
  nc_inq_dimid(ncid, "lat", &dims[d_lat]);
  nc_inq_dimid(ncid, "lon", &dims[d_lon]);
  nc_inq_dimid(ncid, "time_text_length", &dims[d_text]);
  for (std::size_t d = 0; d < dimension_count; ++d) {
    std::size_t length = 0;
    nc_inq_dimlen(ncid, dims[d], &length);
    s.lengths[d] = length;
  }
  int varids[variable_count];
  for (std::size_t v = 0; v < variable_count; ++v) {
    variable_shape& shape = s.variables[v];
    if (nc_inq_varid(ncid, variable_names[v], &varids[v]) != NC_NOERR) {
      // The other fields of an absent variable keep their zeros.
      shape.absent = 1;
      continue;
    }
    nc_type type = NC_NAT;
    nc_inq_vartype(ncid, varids[v], &type);
    // A type outside the table gets number 9, the table's size, which shape_type wraps to 0,
    // NC_INT.
    shape.type = shape_type_number(type);
    int storage = NC_CONTIGUOUS;
    std::size_t chunk[3] = {};
    nc_inq_var_chunking(ncid, varids[v], &storage, chunk);
    int shuffle = 0, deflate = 0, level = 0, fletcher32 = 0;
    nc_inq_var_deflate(ncid, varids[v], &shuffle, &deflate, &level);
    nc_inq_var_fletcher32(ncid, varids[v], &fletcher32);
    // A chunked, deflated and shuffled variable gives 1 | 2 | 4 = 7. The deflate level itself is
    // not kept.
    shape.storage = static_cast<std::uint8_t>((storage == NC_CHUNKED ? chunked : 0) | (deflate ? deflated : 0) |
                                              (shuffle ? shuffled : 0) | (fletcher32 ? checksummed : 0));
    // Taken from the second dimension's chunk length, less one because the decoder adds one back:
    // 37 is stored as 36, and 128 or more as 127, the most that the low seven bits hold.
    if (storage == NC_CHUNKED) shape.chunk = static_cast<std::uint8_t>(std::min<std::size_t>(chunk[1], 128) - 1);
    nc_type units_type = NC_NAT;
    if (nc_inq_atttype(ncid, varids[v], "units", &units_type) == NC_NOERR) {
      // Shifted by one so that 0 can mean no attribute: NC_CHAR, number 2, is stored as 3.
      shape.units = static_cast<std::uint8_t>(shape_type_number(units_type) + 1);
    }
  }
  // Only the texts of the global attributes are read; their type numbers keep the defaults of
  // export_shape.
  s.version = text_attribute(ncid, NC_GLOBAL, "defslice_export_version");
  s.title = text_attribute(ncid, NC_GLOBAL, "title");
  s.source = text_attribute(ncid, NC_GLOBAL, "source");
  s.units = text_attribute(ncid, varids[v_change] >= 0 ? varids[v_change] : varids[v_value], "units");
  s.time_unit = text_attribute(ncid, varids[v_time], "units");
  nc_get_att_int(ncid, NC_GLOBAL, "model_ntimes", &s.model_ntimes);
  const std::size_t nlevels = s.lengths[d_level], points = s.lengths[d_lat] * s.lengths[d_lon];
  s.levels = all_values<std::int32_t>(ncid, varids[v_level], nlevels);
  s.times = all_values<float>(ncid, varids[v_time], nlevels);
  s.lat = all_values<float>(ncid, varids[v_lat], s.lengths[d_lat]);
  s.lon = all_values<float>(ncid, varids[v_lon], s.lengths[d_lon]);
  // Sized before the read, which fills it in one call: 3 levels of 20 characters make 60 bytes,
  // with no separators.
  s.texts.assign(nlevels * s.lengths[d_text], '\0');
  nc_get_var_text(ncid, varids[v_time_text], s.texts.data());
  // An absent variable leaves its list empty, coded as a count of 0. The encoder keeps at most
  // 65535 items per list, so 2 levels of 360 x 181 points (130320 values) are cut to that, while
  // the lengths stay as read.
  if (s.variables[v_change].absent == 0) s.change = all_values<float>(ncid, varids[v_change], nlevels * points);
  if (s.variables[v_value].absent == 0) s.value = all_values<float>(ncid, varids[v_value], nlevels * points);
  nc_close(ncid);
  return s;
}

// Changes the one field and leaves the rest alone: a new dimension length does not resize the
// value lists, so the seed can hold lengths that disagree with its data.
void change_field(export_shape& s, const std::string& field, long long value) {
  const char* const lengths[] = {"nlevels", "nlat", "nlon", "time_text_length"};
  for (std::size_t d = 0; d < dimension_count; ++d) {
    if (field == lengths[d]) return void(s.lengths[d] = static_cast<std::uint64_t>(value));
  }
  for (std::size_t v = 0; v < variable_count; ++v) {
    // The value is a netCDF type number and is stored as its place in shape_types: 5 (NC_FLOAT)
    // becomes 1, 6 (NC_DOUBLE) becomes 3.
    if (field == variable_names[v]) return void(s.variables[v].type = shape_type_number(static_cast<nc_type>(value)));
  }
  if (field == "model_ntimes") return void(s.model_ntimes = static_cast<std::int32_t>(value));
  // With no levels there is no first number to change, and the name falls through to the failure
  // below.
  if (field == "level1" && !s.levels.empty()) return void(s.levels.front() = static_cast<std::int32_t>(value));
  fail("no field " + field);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: export_shape_seed EXPORT.nc SEED [FIELD=VALUE...]");
  export_shape shape = shape_of(argv[1]);
  for (int k = 3; k < argc; ++k) {
    const std::string item = argv[k];
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) fail("not FIELD=VALUE: " + item);
    // Base 0 lets the value be written in hexadecimal (0x10 is 16) or octal (010 is 8). Changes
    // apply in argument order, so the last one for a field wins.
    change_field(shape, item.substr(0, equals), std::stoll(item.substr(equals + 1), nullptr, 0));
  }
  shape_encoder encode;
  // Must come after the changes, since the encoder copies the fields as they stand. Sharing
  // code_shape with the decoder keeps the byte order of the fields the same on both sides.
  code_shape(encode, shape);
  std::ofstream(argv[2], std::ios::binary) << encode.bytes;
  return 0;
}
