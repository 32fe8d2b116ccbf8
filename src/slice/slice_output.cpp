#include "slice/slice_output.h"

#include <cstdlib>

#include "textio/write/free_form_writer.h"
#include "textio/convert/number_format.h"
#include "textio/run/signal_marks.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace defslice {
namespace {

// Columns up to which the field texts of the longitudes are made once for all rows
// (240 KiB at most); a wider grid makes them point by point.
constexpr std::int64_t longitude_field_columns = 16384;

// The field text of every column's longitude, made once: the same for each row.
struct longitude_fields {
  char* fields = nullptr;  // real_field_width characters per column, no terminator

  explicit longitude_fields(const deformation_model& model) {
    if (model.nlon > longitude_field_columns) return;
    {
      memory_operation mark;
      fields = static_cast<char*>(std::malloc(static_cast<std::size_t>(model.nlon) * real_field_width));
    }
    if (fields == nullptr) return;
    for (std::int32_t column = 1; column <= model.nlon; ++column) {
      format_real_item(slice_longitude(model.lon_step, model.lon_shift, column),
                       fields + static_cast<std::size_t>(column - 1) * real_field_width);
    }
  }
  ~longitude_fields() {
    memory_operation mark;
    std::free(fields);
  }
  longitude_fields(const longitude_fields&) = delete;
  longitude_fields& operator=(const longitude_fields&) = delete;
};

// One record per grid point, rows outermost; 64-bit counters, as a count may be the
// largest 32-bit integer. The field texts of the longitudes and of each row's latitude
// are made once and reused: a field text depends on the value alone.
void write_slice_records(const deformation_model& model) {
  const longitude_fields longitudes(model);
  unit_statement_writer slice(slice_unit);
  // The kept levels of the points, in the order of the records.
  const float* levels = model.kept_levels();
  for (std::int64_t i = 1; i <= model.nlat; ++i) {
    const auto row = static_cast<std::int32_t>(i);
    char lat_field[real_field_width];
    format_real_item(slice_latitude(model.lat_first, model.lat_step, row), lat_field);
    for (std::int64_t j = 1; j <= model.nlon; ++j) {
      const auto column = static_cast<std::int32_t>(j);
      char lon_field[real_field_width];
      const char* lon = lon_field;
      if (longitudes.fields != nullptr) {
        lon = longitudes.fields + static_cast<std::size_t>(j - 1) * real_field_width;
      } else {
        format_real_item(slice_longitude(model.lon_step, model.lon_shift, column), lon_field);
      }
      char difference_field[real_field_width];
      format_real_item(slice_change(levels[model.selected_place], levels[0]), difference_field);
      levels += model.kept_stride;
      const char* const fields[] = {lon, lat_field, difference_field};
      slice.write_real_fields(fields);
    }
  }
}

}  // namespace

void write_slice(const deformation_model& model) {
  open_unit(slice_unit, make_text_buffer(slice_file_name), open_status::replace);
  // No records at all when either count is below 1, however large the other one.
  if (model.nlat >= 1 && model.nlon >= 1) write_slice_records(model);
  close_unit(slice_unit);
}

}  // namespace defslice
