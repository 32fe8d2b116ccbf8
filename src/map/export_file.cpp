#include "map/export_file.h"

#include <netcdf.h>
#include <netcdf_filter.h>
#include <netcdf_mem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

namespace defslice::map {
namespace {

constexpr const char* not_an_export = "a netCDF file, but not an export of defslice-export: ";
constexpr const char* cannot_open = "not a netCDF file that can be read: ";

// The TIME text of a level is the shortest text of a binary32 time: a sign, nine
// digits, a point and an exponent at most. The exporter's time_text_length is the
// longest of them; one far beyond it is no export.
constexpr std::size_t longest_time_text = 64;

// deflate turns a byte of the file into at most 1032 bytes of values (a match of 258
// bytes coded in two bits): the most values a compressed variable can give back.
constexpr std::uint64_t deflate_largest_ratio = 1032;

// The filters the exporter stores its variables with (HDF5's numbers): deflate, the
// shuffle before it and the fletcher32 checksum; and how many filters HDF5 allows.
constexpr unsigned filter_deflate = 1, filter_shuffle = 2, filter_fletcher32 = 3;
constexpr std::size_t most_filters = 32;

// The product of `factors`; nothing when it does not fit in 64 bits.
std::optional<std::uint64_t> product(std::initializer_list<std::uint64_t> factors) {
  std::uint64_t total = 1;
  for (const std::uint64_t factor : factors) {
    if (__builtin_mul_overflow(total, factor, &total)) return std::nullopt;
  }
  return total;
}

// A text attribute of `varid` (NC_GLOBAL for the file's own): false when it is missing;
// false with `refusal` set when it is there but is no text, or is longer than the file.
bool text_attribute(int ncid, int varid, const char* name, std::uint64_t file_bytes, std::string& text,
                    std::string& refusal) {
  nc_type type = NC_NAT;
  std::size_t length = 0;
  if (nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR) return false;
  char variable_name[NC_MAX_NAME + 1] = {};
  if (varid != NC_GLOBAL) nc_inq_varname(ncid, varid, variable_name);
  const std::string whose = varid == NC_GLOBAL ? "global attribute " + std::string(name)
                                               : "attribute " + std::string(name) + " of " + variable_name;
  if (type != NC_CHAR) {
    refusal = "the " + whose + " is not text";
    return false;
  }
  if (length > file_bytes) {
    refusal = "the " + whose + " is longer than the file";
    return false;
  }
  text.assign(length, '\0');
  if (length > 0 && nc_get_att_text(ncid, varid, name, text.data()) != NC_NOERR) {
    refusal = "the " + whose + " cannot be read";
    return false;
  }
  // A C program may have stored the terminating NUL with the text.
  if (const std::size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  return true;
}

// A variable of `type` on the dimensions `dims` (-1: any); its id, or -1 when there is
// none such: `refusal` says so when there is a variable of that name of another type
// or shape.
int variable(int ncid, const char* name, nc_type type, const std::vector<int>& dims, std::string& refusal) {
  int varid = -1;
  if (nc_inq_varid(ncid, name, &varid) != NC_NOERR) return -1;
  nc_type found_type = NC_NAT;
  int ndims = 0;
  int found_dims[NC_MAX_VAR_DIMS];
  bool same = nc_inq_vartype(ncid, varid, &found_type) == NC_NOERR && found_type == type &&
              nc_inq_varndims(ncid, varid, &ndims) == NC_NOERR && ndims == static_cast<int>(dims.size()) &&
              nc_inq_vardimid(ncid, varid, found_dims) == NC_NOERR;
  for (std::size_t k = 0; same && k < dims.size(); ++k) same = dims[k] < 0 || found_dims[k] == dims[k];
  if (same) return varid;
  if (refusal.empty()) {
    refusal = std::string("the variable ") + name + " is not of the type and dimensions that the exporter writes";
  }
  return -1;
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

// Whether the values of `varid`, `value_bytes` each on dimensions of `lengths`, can come
// from a file of `file_bytes`: stored as the exporter stores them (its filters alone; a
// variable of levels in chunks of one level), and no more of them than the file's bytes
// can give back. Empty when they can; else the reason.
std::string check_storage(int ncid, int varid, const char* name, std::initializer_list<std::uint64_t> lengths,
                          std::size_t value_bytes, std::uint64_t file_bytes) {
  const std::string variable = std::string("the variable ") + name;
  std::size_t nfilters = 0;
  if (nc_inq_var_filter_ids(ncid, varid, &nfilters, nullptr) != NC_NOERR || nfilters > most_filters) {
    return variable + " has filters that cannot be read";
  }
  unsigned filters[most_filters] = {};
  if (nfilters > 0 && nc_inq_var_filter_ids(ncid, varid, &nfilters, filters) != NC_NOERR) {
    return variable + " has filters that cannot be read";
  }
  bool deflated = false;
  for (std::size_t k = 0; k < nfilters; ++k) {
    if (filters[k] != filter_deflate && filters[k] != filter_shuffle && filters[k] != filter_fletcher32) {
      return variable + " is stored with a filter that the exporter does not use (number " +
             std::to_string(filters[k]) + ")";
    }
    deflated = deflated || filters[k] == filter_deflate;
  }
  const std::optional<std::uint64_t> count = product(lengths);
  const std::optional<std::uint64_t> bytes = count ? product({*count, value_bytes}) : std::nullopt;
  const std::optional<std::uint64_t> holds = product({file_bytes, deflated ? deflate_largest_ratio : 1});
  if (!bytes || (holds && *bytes > *holds)) {
    return variable + " declares more values than a file of " + std::to_string(file_bytes) + " bytes can hold";
  }
  if (lengths.size() == 3) {
    int storage = NC_CONTIGUOUS;
    std::size_t chunk[3] = {};
    if (nc_inq_var_chunking(ncid, varid, &storage, chunk) != NC_NOERR || (storage == NC_CHUNKED && chunk[0] != 1)) {
      return variable + " is not stored in chunks of one level";
    }
  }
  return {};
}

}  // namespace

export_file::~export_file() {
  if (ncid_ >= 0) nc_close(ncid_);
}

std::string export_file::open(const std::string& path) {
  // A FIFO or a device is never handed to the library, which would wait on it or read
  // it without end.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return cannot_open + std::string(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return "not a regular file: " + file_kind(status.st_mode);
  identity_ = identity_of(status);
  if (const int error = nc_open(path.c_str(), NC_NOWRITE, &ncid_); error != NC_NOERR) {
    ncid_ = -1;
    return cannot_open + std::string(nc_strerror(error));
  }
  return read_contents(static_cast<std::uint64_t>(status.st_size));
}

std::string export_file::open_memory(const std::string& name, void* data, std::size_t size) {
  if (const int error = nc_open_mem(name.c_str(), NC_NOWRITE, size, data, &ncid_); error != NC_NOERR) {
    ncid_ = -1;
    return cannot_open + std::string(nc_strerror(error));
  }
  return read_contents(size);
}

std::string export_file::read_contents(std::uint64_t file_bytes) {
  export_contents& c = contents_;
  std::string refusal;
  if (!text_attribute(ncid_, NC_GLOBAL, "defslice_export_version", file_bytes, c.version, refusal)) {
    return std::string(not_an_export) + "it has no global attribute defslice_export_version";
  }
  text_attribute(ncid_, NC_GLOBAL, "title", file_bytes, c.title, refusal);
  text_attribute(ncid_, NC_GLOBAL, "source", file_bytes, c.source, refusal);
  if (!refusal.empty()) return not_an_export + refusal;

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
  int text_dim = -1;
  nc_inq_dimid(ncid_, "time_text_length", &text_dim);
  const int level_var = variable(ncid_, "level", NC_INT, {level_dim}, refusal);
  const int time_var = variable(ncid_, "time", NC_FLOAT, {level_dim}, refusal);
  const int lat_var = variable(ncid_, "lat", NC_FLOAT, {lat_dim}, refusal);
  const int lon_var = variable(ncid_, "lon", NC_FLOAT, {lon_dim}, refusal);
  const int text_var = variable(ncid_, "time_text", NC_CHAR, {level_dim, text_dim}, refusal);
  if (!refusal.empty()) return not_an_export + refusal;
  if (level_var < 0 || time_var < 0 || lat_var < 0 || lon_var < 0 || text_var < 0) {
    return std::string(not_an_export) + "it lacks one of the variables level, time, lat, lon and time_text";
  }
  if (text_dim < 0) return std::string(not_an_export) + "time_text is not along a dimension time_text_length";
  for (const char* name : {"change", "value"}) {
    export_variable& v = std::strcmp(name, "change") == 0 ? c.change : c.value;
    v.varid = variable(ncid_, name, NC_FLOAT, {level_dim, lat_dim, lon_dim}, refusal);
    v.held = v.varid >= 0;
    if (v.held) text_attribute(ncid_, v.varid, "units", file_bytes, v.units, refusal);
  }
  if (!refusal.empty()) return not_an_export + refusal;
  if (!c.change.held && !c.value.held) return std::string(not_an_export) + "it has neither change nor value";
  int model_ntimes = 0;
  nc_type type = NC_NAT;
  std::size_t count = 0;
  if (nc_inq_att(ncid_, NC_GLOBAL, "model_ntimes", &type, &count) != NC_NOERR || type != NC_INT || count != 1 ||
      nc_get_att_int(ncid_, NC_GLOBAL, "model_ntimes", &model_ntimes) != NC_NOERR) {
    return std::string(not_an_export) + "it has no global attribute model_ntimes";
  }
  c.held.model_levels = model_ntimes;
  text_attribute(ncid_, time_var, "units", file_bytes, c.time_unit, refusal);
  if (!refusal.empty()) return not_an_export + refusal;

  const std::size_t nlevels = dimension_length(ncid_, level_dim);
  const std::size_t nlat = dimension_length(ncid_, lat_dim);
  const std::size_t nlon = dimension_length(ncid_, lon_dim);
  if (nlevels == 0 || nlat == 0 || nlon == 0) return "an export without levels or without points";
  const std::size_t text_length = dimension_length(ncid_, text_dim);
  if (text_length == 0 || text_length > longest_time_text) {
    return std::string(not_an_export) + "its time_text_length, " + std::to_string(text_length) +
           ", is not that of a TIME text (1 to " + std::to_string(longest_time_text) + ")";
  }
  if (model_ntimes < 1 || static_cast<std::uint64_t>(model_ntimes) < nlevels) {
    return std::string(not_an_export) + "its model_ntimes, " + std::to_string(model_ntimes) +
           ", is not a number of levels of a model of which it holds " + std::to_string(nlevels);
  }
  // Every size is checked before any is allocated.
  const std::string storage_refusals[] = {
      check_storage(ncid_, level_var, "level", {nlevels}, sizeof(std::int32_t), file_bytes),
      check_storage(ncid_, time_var, "time", {nlevels}, sizeof(float), file_bytes),
      check_storage(ncid_, lat_var, "lat", {nlat}, sizeof(float), file_bytes),
      check_storage(ncid_, lon_var, "lon", {nlon}, sizeof(float), file_bytes),
      check_storage(ncid_, text_var, "time_text", {nlevels, text_length}, 1, file_bytes),
      c.change.held ? check_storage(ncid_, c.change.varid, "change", {nlevels, nlat, nlon}, sizeof(float), file_bytes)
                    : std::string(),
      c.value.held ? check_storage(ncid_, c.value.varid, "value", {nlevels, nlat, nlon}, sizeof(float), file_bytes)
                   : std::string(),
  };
  for (const std::string& reason : storage_refusals) {
    if (!reason.empty()) return not_an_export + reason;
  }

  std::vector<std::int32_t> levels(nlevels);
  std::vector<float> times(nlevels);
  std::vector<char> texts(nlevels * text_length);
  c.lat.resize(nlat);
  c.lon.resize(nlon);
  if (nc_get_var_int(ncid_, level_var, levels.data()) != NC_NOERR ||
      nc_get_var_float(ncid_, time_var, times.data()) != NC_NOERR ||
      nc_get_var_float(ncid_, lat_var, c.lat.data()) != NC_NOERR ||
      nc_get_var_float(ncid_, lon_var, c.lon.data()) != NC_NOERR ||
      nc_get_var_text(ncid_, text_var, texts.data()) != NC_NOERR) {
    return "cannot read the levels and coordinates of the export";
  }
  for (std::size_t k = 0; k < nlevels; ++k) {
    // The exporter's levels: counted from 1, rising, each a level of the model.
    if (levels[k] < 1 || levels[k] > model_ntimes || (k > 0 && levels[k] <= levels[k - 1])) {
      return std::string(not_an_export) + "its levels are not rising level numbers from 1 to model_ntimes (" +
             std::to_string(model_ntimes) + "): it has " + std::to_string(levels[k]);
    }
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
