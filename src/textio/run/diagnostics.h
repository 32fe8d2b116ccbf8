// Diagnostics and the ends of the run: the reporting of run-time
// conditions on standard error, and every way the run ends (the normal end, a stop, a
// severe condition), all through one exit sequence that closes every unit once.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "textio/message_table.h"

namespace defslice {

struct diagnostic_switches;
struct unit_connection;

// Whether a diagnostic of this severity gets the traceback block under these switches.
bool traceback_due(const diagnostic_switches& switches, severity level);

// Writes one diagnostic (line and, when due, the traceback block). Returns for info,
// warning and error; ends the run with the message number for severe.
void report_condition(int number, std::initializer_list<message_value> values = {});

// A condition raised by a caught signal: as report_condition, with the traceback block
// starting at the interrupted instruction `pc`. Called by the signal handler.
void report_signal_condition(int number, const void* pc, std::initializer_list<message_value> values = {});

// A failure of an operation on a unit: the system error line when the connection saved
// one, then the diagnostic naming the unit and its path. Never returns.
[[noreturn]] void report_unit_condition(int number, unit_connection& connection);

// A failure on an internal record: unit -5 and the record's name
// ("Internal List-Directed Read" / "Internal List-Directed Write"). Never returns.
[[noreturn]] void report_internal_condition(int number, const char* file_name);

// Closes every connected unit once per run (close_every_unit). A unit that fails to
// close is reported as a severe condition, with its unit number and path, and that
// report ends the run.
void close_all_units();

// The exit sequence: close every unit once, then end the process with `status`.
[[noreturn]] void end_run(int status);

// Normal end after the driver returns: the message catalog closed, exit status 0.
[[noreturn]] void finish_run();

// A stop after one of the driver's own messages: every unit closed, nothing more
// written, exit with `status`.
[[noreturn]] void stop_run(int status);

// Seam for code that runs whole runs inside one process (the fuzz targets); the tool
// never uses it. With a hook set, end_run closes the units and then calls the hook
// instead of ending the process; the hook must not return (it throws or jumps back).
using end_run_hook = void (*)(int status);
void set_end_run_hook(end_run_hook hook);

// Part of the same seam: after a run ended through the hook, forgets the unit table
// (freeing every connection's buffers) and the once-per-run marks of the reporter and
// of the exit sequence, so that the next run starts as in a new process.
void reset_run_state();

}  // namespace defslice
