#include "map/export_file.h"

#include <netcdf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace defslice::map {
namespace {

constexpr const char* not_an_export = "a netCDF file, but not an export of defslice-export: ";

// A text attribute of `varid` (NC_GLOBAL for the file's own); nothing when it is missing
// or not text.
bool text_attribute(int ncid, int varid, const char* name, std::string& text) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR || type != NC_CHAR) return false;
  text.assign(length, '\0');
  if (length > 0 && nc_get_att_text(ncid, varid, name, text.data()) != NC_NOERR) return false;
  // A C program may have stored the terminating NUL with the text.
  if (const std::size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  return true;
}

// A variable of `type` on the dimensions `dims`; its id, or -1 when there is none such.
int variable(int ncid, const char* name, nc_type type, const std::vector<int>& dims) {
  int varid = -1;
  if (nc_inq_varid(ncid, name, &varid) != NC_NOERR) return -1;
  nc_type found_type = NC_NAT;
  int ndims = 0;
  if (nc_inq_vartype(ncid, varid, &found_type) != NC_NOERR || found_type != type) return -1;
  if (nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != static_cast<int>(dims.size())) return -1;
  int found_dims[NC_MAX_VAR_DIMS];
  if (nc_inq_vardimid(ncid, varid, found_dims) != NC_NOERR) return -1;
  for (std::size_t k = 0; k < dims.size(); ++k) {
    if (dims[k] >= 0 && found_dims[k] != dims[k]) return -1;
  }
  return varid;
}

// The dimension a one-dimensional variable lies on; -1 when the variable is missing.
int dimension_of(int ncid, const char* name) {
  int varid = -1, ndims = 0;
  if (nc_inq_varid(ncid, name, &varid) != NC_NOERR) return -1;
  if (nc_inq_varndims(ncid, varid, &ndims) != NC_NOERR || ndims != 1) return -1;
  int dim = -1;
  if (nc_inq_vardimid(ncid, varid, &dim) != NC_NOERR) return -1;
  return dim;
}

std::size_t dimension_length(int ncid, int dim) {
  std::size_t length = 0;
  if (nc_inq_dimlen(ncid, dim, &length) != NC_NOERR) return 0;
  return length;
}

}  // namespace

export_file::~export_file() {
  if (ncid_ >= 0) nc_close(ncid_);
}

std::string export_file::open(const std::string& path) {
  if (const int status = nc_open(path.c_str(), NC_NOWRITE, &ncid_); status != NC_NOERR) {
    ncid_ = -1;
    return std::string("not a netCDF file that can be read: ") + nc_strerror(status);
  }
  export_contents& c = contents_;
  if (!text_attribute(ncid_, NC_GLOBAL, "defslice_export_version", c.version)) {
    return std::string(not_an_export) + "it has no global attribute defslice_export_version";
  }
  text_attribute(ncid_, NC_GLOBAL, "title", c.title);
  text_attribute(ncid_, NC_GLOBAL, "source", c.source);

  // The levels lie along the dimension of `level`, named time or level; lat and lon each
  // along a dimension of their own name.
  const int level_dim = dimension_of(ncid_, "level");
  int lat_dim = -1, lon_dim = -1;
  nc_inq_dimid(ncid_, "lat", &lat_dim);
  nc_inq_dimid(ncid_, "lon", &lon_dim);
  char level_dim_name[NC_MAX_NAME + 1] = {};
  if (level_dim >= 0) nc_inq_dimname(ncid_, level_dim, level_dim_name);
  c.level_dimension = level_dim_name;
  if (level_dim < 0 || (c.level_dimension != "time" && c.level_dimension != "level")) {
    return std::string(not_an_export) + "no variable level along a dimension time or level";
  }
  if (lat_dim < 0 || lon_dim < 0) return std::string(not_an_export) + "no dimensions lat and lon";
  const int level_var = variable(ncid_, "level", NC_INT, {level_dim});
  const int time_var = variable(ncid_, "time", NC_FLOAT, {level_dim});
  const int lat_var = variable(ncid_, "lat", NC_FLOAT, {lat_dim});
  const int lon_var = variable(ncid_, "lon", NC_FLOAT, {lon_dim});
  const int text_var = variable(ncid_, "time_text", NC_CHAR, {level_dim, -1});
  if (level_var < 0 || time_var < 0 || lat_var < 0 || lon_var < 0 || text_var < 0) {
    return std::string(not_an_export) + "it lacks one of the variables level, time, lat, lon and time_text";
  }
  for (const char* name : {"change", "value"}) {
    export_variable& v = std::strcmp(name, "change") == 0 ? c.change : c.value;
    v.varid = variable(ncid_, name, NC_FLOAT, {level_dim, lat_dim, lon_dim});
    v.held = v.varid >= 0;
    if (v.held) text_attribute(ncid_, v.varid, "units", v.units);
  }
  if (!c.change.held && !c.value.held) return std::string(not_an_export) + "it has neither change nor value";
  int model_ntimes = 0;
  nc_type type = NC_NAT;
  std::size_t count = 0;
  if (nc_inq_att(ncid_, NC_GLOBAL, "model_ntimes", &type, &count) != NC_NOERR || type != NC_INT || count != 1 ||
      nc_get_att_int(ncid_, NC_GLOBAL, "model_ntimes", &model_ntimes) != NC_NOERR) {
    return std::string(not_an_export) + "it has no global attribute model_ntimes";
  }
  c.held.model_levels = model_ntimes;
  text_attribute(ncid_, time_var, "units", c.time_unit);

  const std::size_t nlevels = dimension_length(ncid_, level_dim);
  const std::size_t nlat = dimension_length(ncid_, lat_dim);
  const std::size_t nlon = dimension_length(ncid_, lon_dim);
  if (nlevels == 0 || nlat == 0 || nlon == 0) return "an export without levels or without points";
  int text_dims[2] = {-1, -1};
  nc_inq_vardimid(ncid_, text_var, text_dims);
  const std::size_t text_length = dimension_length(ncid_, text_dims[1]);

  std::vector<std::int32_t> levels(nlevels);
  std::vector<float> times(nlevels);
  std::vector<char> texts(nlevels * text_length);
  c.lat.resize(nlat);
  c.lon.resize(nlon);
  if (nc_get_var_int(ncid_, level_var, levels.data()) != NC_NOERR ||
      nc_get_var_float(ncid_, time_var, times.data()) != NC_NOERR ||
      nc_get_var_float(ncid_, lat_var, c.lat.data()) != NC_NOERR ||
      nc_get_var_float(ncid_, lon_var, c.lon.data()) != NC_NOERR ||
      (text_length > 0 && nc_get_var_text(ncid_, text_var, texts.data()) != NC_NOERR)) {
    return "cannot read the levels and coordinates of the export";
  }
  for (std::size_t k = 0; k < nlevels; ++k) {
    held_level level;
    level.level = levels[k];
    level.time = times[k];
    const char* text = texts.data() + k * text_length;
    level.time_text.assign(text, std::find(text, text + text_length, '\0'));
    c.held.levels.push_back(std::move(level));
  }
  return {};
}

std::string export_file::read_level(const std::string& variable, std::size_t index, std::vector<float>& values) const {
  const export_variable& v = variable == "change" ? contents_.change : contents_.value;
  if (!v.held) return "this export has no variable " + variable + " (it was exported without it)";
  const std::size_t start[] = {index, 0, 0};
  const std::size_t count[] = {1, contents_.lat.size(), contents_.lon.size()};
  values.resize(contents_.lat.size() * contents_.lon.size());
  if (const int status = nc_get_vara_float(ncid_, v.varid, start, count, values.data()); status != NC_NOERR) {
    return "cannot read " + variable + " of the level: " + nc_strerror(status);
  }
  return {};
}

}  // namespace defslice::map
