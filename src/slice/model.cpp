#include "slice/model.h"

#include <span>

#include "model/model_reader.h"
#include "slice/stop.h"
#include "textio/read/fixed_field_reader.h"
#include "textio/run/diagnostics.h"
#include "textio/units/unit_table.h"
#include "textio/units/units.h"
#include "textio/write/free_form_writer.h"

namespace defslice {
namespace {

// The model's reading is the model reader's; this stage owns unit 10, so a fault of a
// read is reported here for the unit, which ends the run with the message's status.
using unit_reader = model_reader<plain_records>;

unit_connection& model_connection() {
  unit_connection* connection = find_unit(model_unit);
  // The system reads only units that it has opened.
  if (connection == nullptr) std::abort();
  return *connection;
}

void allocate_arrays(deformation_model& model) {
  if (int status = model.time_array.allocate({model.ntimes}); status != allocation_ok) {
    stop_with_message({output_item::of(allocating_time_array_text), output_item::of(status)}, failed_stop_status);
  }
  if (int status = model.deform_values.allocate({model.ntimes, model.nlon, model.nlat}); status != allocation_ok) {
    stop_with_message({output_item::of(allocating_deform_values_text), output_item::of(status)}, failed_stop_status);
  }
}

// The layout is a constant, yet it is written into format_statement by a free-form
// internal write and compiled from there by the fixed-field reader on every run: that
// is how the time table is defined to be read, so keep this path rather than a layout
// made once at compile time. It runs once per run.
void read_time_table(unit_reader& reader, deformation_model& model) {
  text_buffer format_statement = make_text_buffer("");
  write_free_form_internal(format_statement.data(), format_statement.size(), {output_item::of(time_table_layout)});
  const std::string_view layout(format_statement.data(), format_statement.size());
  if (int message = reader.read_time_table(model.time_array.elements(), 0, layout); message != messages::none) {
    report_unit_condition(message, reader.records().connection());
  }
}

// Where the grid stage keeps the `picked` levels of each point: an array of their own
// when it is smaller than deform_values and can be had; else the start of each point's
// places in deform_values. Only the places written are ever touched, so most of a large
// deform_values stays untouched when the levels have an array of their own.
void place_kept_levels(deformation_model& model, std::size_t picked) {
  const bool own_array =
      picked < model.time_count() &&
      model.kept_values.allocate({static_cast<std::int32_t>(picked), model.nlon, model.nlat}) == allocation_ok;
  model.kept_stride = own_array ? picked : model.time_count();
  model.selected_place = picked - 1;
}

}  // namespace

void read_model(const text_buffer& filename, deformation_model& model) {
  plain_records records(open_unit(model_unit, filename, open_status::old));
  unit_reader reader(records);
  if (int message = reader.read_header(model); message != messages::none) {
    report_unit_condition(message, records.connection());
  }
  allocate_arrays(model);
  read_time_table(reader, model);
}

void read_grid(deformation_model& model, std::int32_t itime) {
  const std::size_t rows = model.row_count();
  const std::size_t columns = model.column_count();
  const std::size_t times = model.time_count();
  if (rows == 0 || columns == 0 || itime < 1 || static_cast<std::size_t>(itime) > times) return;
  const std::size_t points = rows * columns;
  // The slice takes the first level and the selected one; the other levels are read and
  // checked, and not kept. The coordinates in the grid records are read and not used:
  // the slice takes them from the header.
  const std::size_t level = static_cast<std::size_t>(itime) - 1;
  const std::size_t levels_wanted[] = {0, level};
  const std::span<const std::size_t> picks(levels_wanted, level == 0 ? 1 : 2);
  place_kept_levels(model, picks.size());
  plain_records records(model_connection());
  unit_reader reader(records);
  reader.start_grid(model, grid_request::of_levels(picks));
  // Points are read in order, row by row. The common grid record, a point alone on its
  // record in plain numbers, gives its picked levels straight to their places; any other
  // is read into the point's places in deform_values, from which they are kept.
  float* const kept = model.kept_levels();
  float* const values = model.deform_values.data();
  grid_point point;
  for (std::size_t n = 0; n < points; ++n) {
    if (int message = reader.read_point(kept + n * model.kept_stride, values + n * times, point);
        message != messages::none) {
      report_unit_condition(message, records.connection());
    }
  }
}

void release_model(deformation_model& model) {
  model.kept_values.release();
  model.time_array.release();
  model.deform_values.release();
}

}  // namespace defslice
