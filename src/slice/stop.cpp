/*
 * Writes the message before stop_run, which ends the run and so must come last.
 */
#include "slice/stop.h"

#include "textio/run/diagnostics.h"
#include "textio/units/unit_connection.h"

namespace defslice {

void stop_with_message(std::initializer_list<output_item> items, int status) {
  write_free_form(standard_output_unit, items);
  stop_run(status);
}

}  // namespace defslice
