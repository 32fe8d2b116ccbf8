#include "slice/slice_output.h"

#include <cstdlib>
#include <cstring>

#include "textio/diagnostics.h"
#include "textio/free_form_writer.h"
#include "textio/number_format.h"
#include "textio/record_layout.h"
#include "textio/record_writer.h"
#include "textio/signal_marks.h"
#include "textio/text_buffer.h"
#include "textio/units.h"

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

// Columns of a slice record: its three real fields.
constexpr std::size_t slice_record_columns = 3 * real_field_width;

// One record per grid point, rows outermost; 64-bit counters, as a count may be the
// largest 32-bit integer. The field texts of the longitudes and of each row's latitude
// are made once and reused: a field text depends on the value alone. Every statement
// goes to the same connection, checked once: the statements are laid out straight into
// its record buffer, as write_free_form lays out each of them. Numeric items on a
// record that holds them all are laid out side by side from its first column, so on
// such a record the three fields are simply put there.
void write_slice_records(const deformation_model& model) {
  const longitude_fields longitudes(model);
  unit_connection& connection = statement_connection(slice_unit);
  char* const record = connection.output.record;
  const std::size_t limit = statement_record_limit(connection);
  const bool one_record = limit >= slice_record_columns;
  const auto write = [&connection, record](std::size_t length) {
    if (int message = write_record(connection, record, length); message != 0) report_unit_condition(message, connection);
  };
  // The kept levels of the points, in the order of the records.
  const float* levels = model.kept_levels();
  for (std::int64_t i = 1; i <= model.nlat; ++i) {
    const auto row = static_cast<std::int32_t>(i);
    char lat_field[real_field_width];
    format_real_item(slice_latitude(model.lat_first, model.lat_step, row), lat_field);
    const output_item latitude = output_item::formatted(lat_field);
    for (std::int64_t j = 1; j <= model.nlon; ++j) {
      const auto column = static_cast<std::int32_t>(j);
      const float v = levels[model.selected_place] - levels[0];
      levels += model.kept_stride;
      const output_item longitude =
          longitudes.fields != nullptr
              ? output_item::formatted(longitudes.fields + static_cast<std::size_t>(j - 1) * real_field_width)
              : output_item::of(slice_longitude(model.lon_step, model.lon_shift, column));
      if (one_record) {
        put_number_field(longitude, record);
        std::memcpy(record + real_field_width, lat_field, real_field_width);
        format_real_item(v, record + 2 * real_field_width);
        write(slice_record_columns);
        continue;
      }
      const output_item items[] = {longitude, latitude, output_item::of(v)};
      lay_out_unit_statement(items, record, limit, put_number_field, write);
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

void write_slice(const deformation_model& model) {
  open_unit(slice_unit, make_text_buffer(slice_file_name), open_status::replace);
  // No records at all when either count is below 1, however large the other one.
  if (model.nlat >= 1 && model.nlon >= 1) write_slice_records(model);
  close_unit(slice_unit);
}

}  // namespace defslice
