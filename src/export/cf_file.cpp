#include "export/cf_file.h"

#include <netcdf.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cmath>
#include <limits>

#include "model/geometry.h"

namespace defslice::exporter {
namespace {

// Runs one netCDF call; its failure as a cf_error naming `what`.
struct nc_call {
  cf_error& error;
  bool operator()(int status, const char* what) {
    if (status == NC_NOERR) return true;
    if (!error) {
      error.system_error = errno;
      error.what = std::string(what) + ": " + nc_strerror(status);
    }
    return false;
  }
};

bool put_text(nc_call& call, int ncid, int varid, const char* name, const std::string& text) {
  return call(nc_put_att_text(ncid, varid, name, text.size(), text.data()), name);
}

}  // namespace

bool is_time_axis(const std::vector<float>& times) {
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (!std::isfinite(times[k])) return false;
    if (k > 0 && !(times[k - 1] < times[k])) return false;
  }
  return true;
}

// A file not closed by close() failed part way, or is given up: it is dropped without
// writing out what the library holds (the temporary file goes too).
cf_file::~cf_file() {
  if (ncid_ >= 0) nc_abort(ncid_);
}

cf_error cf_file::create(const std::string& path, const cf_layout& layout) {
  cf_error error;
  nc_call call{error};
  errno = 0;
  // The file under the temporary name is made anew, never over another one: the
  // library's clobbering opens it with truncation, and ext4 writes a file truncated so
  // out to the disk when it is closed, which took a tenth of the whole export.
  ::unlink(path.c_str());
  if (!call(nc_create(path.c_str(), NC_NETCDF4 | NC_NOCLOBBER, &ncid_), "cannot create the file")) {
    ncid_ = -1;
    return error;
  }
  // Every value is written: no fill first.
  int old_fill = 0;
  call(nc_set_fill(ncid_, NC_NOFILL, &old_fill), "fill mode");

  const header_values& h = layout.header;
  const auto nlat = static_cast<std::size_t>(h.nlat);
  nlon_ = static_cast<std::size_t>(h.nlon);
  const std::size_t nlevels = layout.levels.size();
  std::size_t text_length = 1;
  for (const std::string& text : layout.time_texts) text_length = std::max(text_length, text.size());

  const char* const level_dim_name = layout.time_axis ? "time" : "level";
  int level_dim = -1, lat_dim = -1, lon_dim = -1, text_dim = -1;
  call(nc_def_dim(ncid_, level_dim_name, nlevels, &level_dim), "dimension of the levels");
  call(nc_def_dim(ncid_, "lat", nlat, &lat_dim), "dimension lat");
  call(nc_def_dim(ncid_, "lon", nlon_, &lon_dim), "dimension lon");
  call(nc_def_dim(ncid_, "time_text_length", text_length, &text_dim), "dimension time_text_length");

  int lat_var = -1, lon_var = -1, time_var = -1, level_var = -1, text_var = -1;
  // The order of the variables: coordinates first, then the level's labels.
  if (layout.time_axis) {
    call(nc_def_var(ncid_, "time", NC_FLOAT, 1, &level_dim, &time_var), "variable time");
    call(nc_def_var(ncid_, "level", NC_INT, 1, &level_dim, &level_var), "variable level");
  } else {
    call(nc_def_var(ncid_, "level", NC_INT, 1, &level_dim, &level_var), "variable level");
    call(nc_def_var(ncid_, "time", NC_FLOAT, 1, &level_dim, &time_var), "variable time");
  }
  call(nc_def_var(ncid_, "lat", NC_FLOAT, 1, &lat_dim, &lat_var), "variable lat");
  call(nc_def_var(ncid_, "lon", NC_FLOAT, 1, &lon_dim, &lon_var), "variable lon");
  const int text_dims[] = {level_dim, text_dim};
  call(nc_def_var(ncid_, "time_text", NC_CHAR, 2, text_dims, &text_var), "variable time_text");

  // A variable in chunks of `chunk`, each with its checksum when asked. The netCDF
  // library stores a checksum only with a chunked variable: the coordinates are one
  // chunk each.
  const auto store_in_chunks = [&](int varid, const std::size_t* chunk) {
    call(nc_def_var_chunking(ncid_, varid, NC_CHUNKED, chunk), "chunking");
    if (layout.checksum) call(nc_def_var_fletcher32(ncid_, varid, NC_FLETCHER32), "checksum");
  };
  const std::size_t level_chunk[] = {nlevels};
  const std::size_t text_chunk[] = {nlevels, text_length};
  store_in_chunks(time_var, level_chunk);
  store_in_chunks(level_var, level_chunk);
  store_in_chunks(lat_var, &nlat);
  store_in_chunks(lon_var, &nlon_);
  store_in_chunks(text_var, text_chunk);

  // The coordinates as the slice computes them; the longitude before the slice lowers
  // it, so that it keeps rising (or falling) with the column. Their first and last value
  // as actual_range, which tells readers such as GMT that the grid's nodes lie on them.
  // The latitudes are written with the rows of each band: the header's nlat is a claim
  // that only the grid's reading confirms.
  lat_ = lat_var;
  lat_first_ = h.lat_first;
  lat_step_ = h.lat_step;
  std::vector<float> lon(nlon_);
  for (std::size_t j = 0; j < nlon_; ++j) {
    lon[j] = unlowered_longitude(h.lon_step, h.lon_shift, static_cast<std::int32_t>(j + 1));
  }
  const auto put_range = [&](int varid, float first, float last) {
    float range[] = {first, last};
    if (range[1] < range[0]) std::swap(range[0], range[1]);
    call(nc_put_att_float(ncid_, varid, "actual_range", NC_FLOAT, 2, range), "actual_range");
  };
  put_text(call, ncid_, lat_var, "standard_name", "latitude");
  put_text(call, ncid_, lat_var, "long_name", "latitude");
  put_text(call, ncid_, lat_var, "units", "degrees_north");
  put_text(call, ncid_, lat_var, "axis", "Y");
  put_range(lat_var, slice_latitude(h.lat_first, h.lat_step, 1), slice_latitude(h.lat_first, h.lat_step, h.nlat));
  put_text(call, ncid_, lon_var, "standard_name", "longitude");
  put_text(call, ncid_, lon_var, "long_name", "longitude");
  put_text(call, ncid_, lon_var, "units", "degrees_east");
  put_text(call, ncid_, lon_var, "axis", "X");
  put_range(lon_var, lon.front(), lon.back());

  if (layout.time_unit.empty()) {
    put_text(call, ncid_, time_var, "long_name",
             "time of the level, as in the model's time table (its unit is not recorded in the model)");
  } else {
    put_text(call, ncid_, time_var, "long_name", "time of the level, as in the model's time table");
    put_text(call, ncid_, time_var, "units", layout.time_unit);
  }
  if (layout.time_axis) {
    put_text(call, ncid_, time_var, "axis", "T");
  }
  put_text(call, ncid_, level_var, "long_name", "number of the level in the model's time table (the first is 1)");
  put_text(call, ncid_, text_var, "long_name",
           "TIME argument that makes defslice select the level (empty when no TIME does)");

  // The data: chunks of one level by a band of rows by all columns.
  const int data_dims[] = {level_dim, lat_dim, lon_dim};
  const std::size_t chunk[] = {1, std::min(layout.band_rows, std::max<std::size_t>(nlat, 1)), nlon_};
  // Beside a time axis, the level numbers and TIME texts are plain variables along it;
  // beside a level axis, the times are an auxiliary coordinate.
  const std::string coordinates = layout.time_axis ? "" : "time";
  const auto define_data = [&](const char* name, const std::string& long_name, int& varid) {
    call(nc_def_var(ncid_, name, NC_FLOAT, 3, data_dims, &varid), name);
    store_in_chunks(varid, chunk);
    if (layout.deflate > 0) call(nc_def_var_deflate(ncid_, varid, 1, 1, layout.deflate), "deflate");
    // Each chunk is written whole, once. Compressed, it passes through a cache of one
    // chunk; uncompressed, a cache smaller than a chunk has the library write it from
    // the band itself, without a zeroed buffer of its own (a cache of 0 bytes would
    // leave the library's default).
    const std::size_t cache = layout.deflate > 0 ? chunk[1] * chunk[2] * sizeof(float) + 1 : 1;
    call(nc_set_var_chunk_cache(ncid_, varid, cache, 7, 1.0f), "chunk cache");
    put_text(call, ncid_, varid, "long_name", long_name);
    put_text(call, ncid_, varid, "units", layout.unit);
    const float fill = std::numeric_limits<float>::quiet_NaN();
    call(nc_put_att_float(ncid_, varid, "_FillValue", NC_FLOAT, 1, &fill), "_FillValue");
    if (!coordinates.empty()) put_text(call, ncid_, varid, "coordinates", coordinates);
  };
  if (layout.with_change) define_data("change", "change of the value from the first level", change_);
  if (layout.with_value) define_data("value", "value of the model at the level", value_);

  put_text(call, ncid_, NC_GLOBAL, "Conventions", "CF-1.8");
  put_text(call, ncid_, NC_GLOBAL, "title", layout.title);
  put_text(call, ncid_, NC_GLOBAL, "source", layout.source);
  put_text(call, ncid_, NC_GLOBAL, "history", layout.history);
  put_text(call, ncid_, NC_GLOBAL, "defslice_export_version", layout.version);
  const auto put_int = [&](const char* name, std::int32_t value) {
    call(nc_put_att_int(ncid_, NC_GLOBAL, name, NC_INT, 1, &value), name);
  };
  const auto put_float = [&](const char* name, float value) {
    call(nc_put_att_float(ncid_, NC_GLOBAL, name, NC_FLOAT, 1, &value), name);
  };
  put_int("model_ntimes", h.ntimes);
  put_float("model_lat_first", h.lat_first);
  put_float("model_lon_shift", h.lon_shift);
  put_float("model_header_value_4", h.value_4);
  put_float("model_header_value_5", h.value_5);
  put_float("model_lat_step", h.lat_step);
  put_float("model_lon_step", h.lon_step);
  put_int("model_nlat", h.nlat);
  put_int("model_nlon", h.nlon);
  if (error) return error;
  if (!call(nc_enddef(ncid_), "cannot define the file")) return error;

  std::vector<char> texts(nlevels * text_length, '\0');
  for (std::size_t k = 0; k < nlevels; ++k) layout.time_texts[k].copy(texts.data() + k * text_length, text_length);
  call(nc_put_var_float(ncid_, lon_var, lon.data()), "cannot write lon");
  call(nc_put_var_float(ncid_, time_var, layout.times.data()), "cannot write time");
  call(nc_put_var_int(ncid_, level_var, layout.levels.data()), "cannot write level");
  call(nc_put_var_text(ncid_, text_var, texts.data()), "cannot write time_text");
  return error;
}

cf_error cf_file::write_band(std::size_t first_row, std::size_t rows, level_band& band) {
  cf_error error;
  nc_call call{error};
  errno = 0;
  const std::size_t points = rows * nlon_;
  band_lat_.resize(rows);
  for (std::size_t i = 0; i < rows; ++i) {
    band_lat_[i] = slice_latitude(lat_first_, lat_step_, static_cast<std::int32_t>(first_row + i + 1));
  }
  const std::size_t lat_start[] = {first_row};
  const std::size_t lat_count[] = {rows};
  if (!call(nc_put_vara_float(ncid_, lat_, lat_start, lat_count, band_lat_.data()), "cannot write lat")) return error;
  for (std::size_t j = 0; j < band.levels(); ++j) {
    const std::size_t start[] = {j, first_row, 0};
    const std::size_t count[] = {1, rows, nlon_};
    if (value_ >= 0 && !call(nc_put_vara_float(ncid_, value_, start, count, band.level(j)), "cannot write value")) {
      return error;
    }
    if (change_ >= 0) {
      band.make_change(j, points);
      if (!call(nc_put_vara_float(ncid_, change_, start, count, band.level(j)), "cannot write change")) return error;
    }
  }
  return error;
}

cf_error cf_file::close() {
  cf_error error;
  nc_call call{error};
  errno = 0;
  const int ncid = ncid_;
  ncid_ = -1;
  if (ncid >= 0) call(nc_close(ncid), "cannot finish the file");
  return error;
}

}  // namespace defslice::exporter
