#include "slice/model.h"

#include <cstring>
#include <span>

#include "slice/driver.h"
#include "textio/fixed_field_reader.h"
#include "textio/free_form_reader.h"
#include "textio/free_form_writer.h"
#include "textio/real_record.h"
#include "textio/record_read_ahead.h"
#include "textio/record_reader.h"
#include "textio/units.h"

namespace defslice {
namespace {

void read_header(deformation_model& model) {
  read_free_form(model_unit, {input_item::of(model.ntimes), input_item::of(model.lat_first),
                              input_item::of(model.lon_shift), input_item::of(model.header_value_4),
                              input_item::of(model.header_value_5), input_item::of(model.lat_step),
                              input_item::of(model.lon_step), input_item::of(model.nlat),
                              input_item::of(model.nlon)});
}

void allocate_arrays(deformation_model& model) {
  if (int status = model.time_array.allocate({model.ntimes}); status != allocation_ok) {
    stop_with_message({output_item::of("problem allocating time_array"), output_item::of(status)},
                      failed_stop_status);
  }
  if (int status = model.deform_values.allocate({model.ntimes, model.nlon, model.nlat}); status != allocation_ok) {
    stop_with_message({output_item::of("problem allocating deform_values"), output_item::of(status)},
                      failed_stop_status);
  }
}

void read_time_table(deformation_model& model) {
  text_buffer format_statement = make_text_buffer("");
  write_free_form_internal(format_statement.data(), format_statement.size(), {output_item::of(time_table_layout)});
  read_fixed_fields(model_unit, format_statement.data(), format_statement.size(), model.time_array.elements());
}

// The common grid record, a point alone on its record in plain numbers, when the unit
// has it buffered: read as the free-form read of the point would read it. The levels
// hold zeros again when the record is not of that kind, for the free-form read.
bool take_plain_record(unit_connection& connection, float* levels, std::size_t times) {
  record_view record;
  std::size_t size;
  if (!peek_buffered_record(connection, record, size)) return false;
  if (take_real_record(record.data, record.data + record.length, 2, levels, times)) {
    pass_buffered_record(connection, size);
    return true;
  }
  if (times > 0) std::memset(levels, 0, times * sizeof(float));
  return false;
}

}  // namespace

void read_model(const text_buffer& filename, deformation_model& model) {
  open_unit(model_unit, filename, open_status::old);
  read_header(model);
  allocate_arrays(model);
  read_time_table(model);
}

void read_grid(deformation_model& model) {
  const std::size_t rows = model.row_count();
  const std::size_t columns = model.column_count();
  const std::size_t times = model.time_count();
  if (rows == 0 || columns == 0) return;
  const std::size_t points = rows * columns;
  // The coordinates in the grid records are read and not used: the slice takes them
  // from the header.
  float lon = 0.0f;
  float lat = 0.0f;
  float* const values = model.deform_values.data();
  // Points are stored in the order they are read: row by row, each point's levels
  // together. A second thread reads the grid from its end meanwhile when the file
  // keeps one point per record.
  unit_connection& connection = *find_unit(model_unit);
  record_read_ahead ahead(connection, points, 2, times, values);
  for (std::size_t point = 0; point < points; ++point) {
    if (ahead.due(point)) {
      point = ahead.meet(point);
      if (point == points) break;
    }
    float* const levels = times > 0 ? values + point * times : nullptr;
    if (take_plain_record(connection, levels, times)) continue;
    read_free_form(model_unit, {input_item::of(lon), input_item::of(lat), input_item::section(levels, times)});
  }
}

void release_model(deformation_model& model) {
  model.time_array.release();
  model.deform_values.release();
}

}  // namespace defslice
