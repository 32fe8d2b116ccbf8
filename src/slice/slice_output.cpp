#include "slice/slice_output.h"

#include "textio/free_form_writer.h"
#include "textio/text_buffer.h"
#include "textio/units.h"

namespace defslice {
namespace {

// One record per grid point, rows outermost; 64-bit counters, as a count may be the
// largest 32-bit integer.
void write_slice_records(const deformation_model& model, std::int32_t itime) {
  const std::size_t level = static_cast<std::size_t>(itime) - 1;
  for (std::int64_t i = 1; i <= model.nlat; ++i) {
    const auto row = static_cast<std::int32_t>(i);
    const float lat = slice_latitude(model.lat_first, model.lat_step, row);
    for (std::int64_t j = 1; j <= model.nlon; ++j) {
      const auto column = static_cast<std::int32_t>(j);
      const float lon = slice_longitude(model.lon_step, model.lon_shift, column);
      const float* values = model.point_values(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
      const float v = values[level] - values[0];
      write_free_form(slice_unit, {output_item::of(lon), output_item::of(lat), output_item::of(v)});
    }
  }
}

}  // namespace

float slice_latitude(float lat_first, float lat_step, std::int32_t row) {
  const float offset = static_cast<float>(row - 1);
  const float distance = offset * lat_step;
  return lat_first - distance;
}

float slice_longitude(float lon_step, float lon_shift, std::int32_t column) {
  const float offset = static_cast<float>(column - 1);
  const float distance = offset * lon_step;
  float lon = distance - lon_shift;
  if (lon >= 180.0f) lon = lon - 360.0f;
  return lon;
}

void write_slice(const deformation_model& model, std::int32_t itime) {
  open_unit(slice_unit, make_text_buffer(slice_file_name), open_status::replace);
  // No records at all when either count is below 1, however large the other one.
  if (model.nlat >= 1 && model.nlon >= 1) write_slice_records(model, itime);
  close_unit(slice_unit);
}

}  // namespace defslice
