#include "slice/model.h"

#include <cstring>
#include <span>

#include "slice/stop.h"
#include "textio/read/fixed_field_reader.h"
#include "textio/read/free_form_reader.h"
#include "textio/write/free_form_writer.h"
#include "textio/units/units.h"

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

// The layout is a constant, yet it is written into format_statement by a free-form
// internal write and compiled from there by the fixed-field reader on every run: that
// is how the time table is defined to be read, so keep this path rather than a layout
// made once at compile time. It runs once per run.
void read_time_table(deformation_model& model) {
  text_buffer format_statement = make_text_buffer("");
  write_free_form_internal(format_statement.data(), format_statement.size(), {output_item::of(time_table_layout)});
  read_fixed_fields(model_unit, format_statement.data(), format_statement.size(), model.time_array.elements());
}

// Grid records hold the point's longitude and latitude before its levels.
constexpr std::size_t coordinates_per_record = 2;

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
  open_unit(model_unit, filename, open_status::old);
  read_header(model);
  allocate_arrays(model);
  read_time_table(model);
}

void read_grid(deformation_model& model, std::int32_t itime) {
  const std::size_t rows = model.row_count();
  const std::size_t columns = model.column_count();
  const std::size_t times = model.time_count();
  if (rows == 0 || columns == 0 || itime < 1 || static_cast<std::size_t>(itime) > times) return;
  const std::size_t points = rows * columns;
  // The slice takes the first level and the selected one; the other levels are read and
  // checked, and not kept.
  const std::size_t level = static_cast<std::size_t>(itime) - 1;
  const std::size_t levels_wanted[] = {0, level};
  const std::span<const std::size_t> picks(levels_wanted, level == 0 ? 1 : 2);
  place_kept_levels(model, picks.size());
  // The coordinates in the grid records are read and not used: the slice takes them
  // from the header.
  float lon = 0.0f;
  float lat = 0.0f;
  // Points are read in order, row by row. The common grid record, a point alone on its
  // record in plain numbers, gives its picked levels straight to their places.
  float* const kept = model.kept_levels();
  for (std::size_t point = 0; point < points; ++point) {
    float* const place = kept + point * model.kept_stride;
    if (read_plain_reals(model_unit, coordinates_per_record, times, picks, place)) continue;
    // Any other record: read free-form into the point's places in deform_values, from
    // which the picked levels are kept (where they are kept in deform_values, the first
    // is already in its place). The plain read may have left values in `place`, which
    // may be the start of those places: they are zeros again first, so that values the
    // record leaves unset stay 0.
    std::memset(place, 0, picks.size() * sizeof(float));
    float* const levels = model.deform_values.data() + point * times;
    read_free_form(model_unit, {input_item::of(lon), input_item::of(lat), input_item::section(levels, times)});
    for (std::size_t k = 0; k < picks.size(); ++k) place[k] = levels[picks[k]];
  }
}

void release_model(deformation_model& model) {
  model.kept_values.release();
  model.time_array.release();
  model.deform_values.release();
}

}  // namespace defslice
