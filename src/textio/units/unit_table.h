// The unit table: the connection of every connected unit, found by unit number. It
// enters and removes connections and closes them all at the end of the run; it reports
// nothing itself.
#pragma once

#include "textio/units/unit_connection.h"

namespace defslice {

// Enters the preconnected unit 6 (no descriptor until its first write).
void enter_preconnected_units();

// The connection of a unit, or nullptr when the unit has no entry.
unit_connection* find_unit(int unit);

// A new entry for `unit`, which has none, holding a connection with default settings.
unit_connection& enter_unit(int unit);

// Frees the connection's buffers and removes its entry. Its descriptor is left as it is.
void release_unit(unit_connection& connection);

// The first unit that close_every_unit could not close: the message number (0 when
// every unit closed), the unit number and the path shown in diagnostics.
struct unit_close_failure {
  int message = 0;
  int unit = 0;
  const char* name = nullptr;
};

// Writes out a connection's held output; returns 0 or the error number of the failing
// write. The record writer's write_out_held_output: the table lies below the writer and
// is handed it by the reporter, which closes the units at the end of the run.
using held_output_writer = int (*)(unit_connection& connection);

// Closes every connected unit once per run, in table order: held output written out
// with `write_out_held_output`, then the descriptor closed (never 0, 1 or 2), the entry
// removed. Stops at the first unit whose held output cannot be written (38) or whose
// descriptor fails to close (28) and returns it; the units after it are left to the
// operating system. A later call does nothing.
unit_close_failure close_every_unit(held_output_writer write_out_held_output);

// For reset_run_state only: closes what is still open (descriptors above 2), frees
// every connection's buffers, empties the table and clears the once-per-run mark of
// close_every_unit.
void reset_unit_table();

}  // namespace defslice
