/*
 * Takes a model file name and a time from the command line and carries one model through reading,
 * level selection and output. The order matters: the header sizes the arrays, the time table must
 * be filled before a level is selected, and the grid is read from where the table left unit 10.
 */
#include "slice/driver.h"

#include "model/model_header.h"
#include "slice/model.h"
#include "slice/selection.h"
#include "slice/slice_output.h"
#include "slice/stop.h"
#include "textio/run/floating_point_mode.h"
#include "textio/run/arguments.h"
#include "textio/write/free_form_writer.h"
#include "textio/units/text_buffer.h"
#include "textio/units/units.h"

namespace defslice {

void run_driver() {
  set_run_floating_point_mode();

  text_buffer filename;
  text_buffer dummy;
  getarg(1, filename);
  getarg(2, dummy);
  if (is_blank(filename) || is_blank(dummy)) stop_with_message({output_item::of(usage_text)}, usage_stop_status);

  const float time = read_requested_time(dummy);
  // A model file name that getarg had to cut is refused: the cut name may be another file.
  if (const char* word = argument_word(1); word != nullptr && check_model_file_name(word) != messages::none) {
    refuse_file_name(model_unit, word);
  }

  deformation_model model;
  read_model(filename, model);
  const std::int32_t itime = select_time_level(model.time_array.elements(), time);
  // An itime outside 1 to ntimes makes this return without reading any grid record.
  read_grid(model, itime);
  write_slice(model);

  release_model(model);
  close_unit(model_unit);
  write_free_form(standard_output_unit, {output_item::of(success_text)});
}

}  // namespace defslice
