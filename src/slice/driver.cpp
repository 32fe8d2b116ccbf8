#include "slice/driver.h"

#include "slice/model.h"
#include "slice/selection.h"
#include "slice/slice_output.h"
#include "textio/floating_point_mode.h"
#include "textio/run_frame.h"
#include "textio/text_buffer.h"
#include "textio/units.h"

namespace defslice {

void stop_with_message(std::initializer_list<output_item> items, int status) {
  write_free_form(standard_output_unit, items);
  stop_run(status);
}

void run_driver() {
  set_run_floating_point_mode();

  text_buffer filename;
  text_buffer dummy;
  getarg(1, filename);
  getarg(2, dummy);
  if (is_blank(filename) || is_blank(dummy)) stop_with_message({output_item::of(usage_text)}, usage_stop_status);

  const float time = read_requested_time(dummy);

  deformation_model model;
  read_model(filename, model);
  const std::int32_t itime = select_time_level(model.time_array.elements(), time);
  read_grid(model, itime);
  write_slice(model);

  release_model(model);
  close_unit(model_unit);
  write_free_form(standard_output_unit, {output_item::of(success_text)});
}

}  // namespace defslice
