// The environment switches of the reporter, read afresh at every report: traceback
// off, forced or verbose, a log file, no display on standard error, abort at a severe
// end, debugger mode; and the once-per-run move of standard error (TXU0).
#pragma once

#include <cstddef>

namespace defslice {

struct diagnostic_switches {
  bool disable_stack_trace = false;  // TXR_DISABLE_STACK_TRACE
  bool force_stack_trace = false;    // TXR_FORCE_STACK_TRACE
  bool verbose_stack_trace = false;  // TBK_/TXR_ENABLE_VERBOSE_STACK_TRACE
  const char* log_file = nullptr;    // TXR_DIAGNOSTIC_LOG_FILE, when set
  bool disable_display = false;      // TXR_DISABLE_DIAGNOSTIC_DISPLAY
  bool abort_on_severe = false;      // txr_dump_flag / txq_dump_flag
  bool debugger_mode = false;        // TXR_DEBUGGER_IS_PRESENT / TXR__IS_DEBUGGER_PRESENT
};

// Reads the switches from the environment (no allocation: usable in a signal handler).
diagnostic_switches read_diagnostic_switches();

// When TXU0 is set, reopens standard error for appending onto the file it names
// (created when missing). A file that cannot be opened leaves standard error as it is.
void redirect_standard_error(const char* file_name);

// Appends `length` bytes to the log file (created when missing); a file that cannot be
// opened is passed over in silence.
void append_to_log_file(const char* file_name, const char* bytes, std::size_t length);

// Writes all bytes to a descriptor, going on after interrupted or partial writes and
// giving up on any other failure.
void write_all(int fd, const char* bytes, std::size_t length);

}  // namespace defslice
