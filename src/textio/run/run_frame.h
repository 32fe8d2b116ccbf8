// The run frame: the start of the run (signal handlers, arguments, unit 6, settings)
// and the report of a caught signal. The run ends through diagnostics.h.
#pragma once

namespace defslice {

// Unless TXR_IGNORE_EXCEPTIONS is true, installs the signal handler for SIGFPE,
// SIGILL, SIGSEGV, SIGABRT, SIGTERM, SIGQUIT and SIGINT (SIGINT and SIGQUIT stay
// ignored when they were ignored at start); keeps the arguments for getarg; enters
// unit 6 and takes the run-wide settings.
void start_run(int argc, char** argv);

// The message number for a SIGFPE. `code` is the cause code of the signal information;
// `sent_by_process` tells that another process (or the process itself) sent the
// signal, so that the trap number of the interrupted context is stale. Without a known
// code the cause comes from the trap number (integer divide error 0, overflow 4) or
// from the exception flags that are both raised and enabled in the saved SSE status
// `mxcsr` and x87 status and control words (trap 16 or 19, or a sent signal); 75 when
// nothing names a cause.
int classify_floating_point_signal(int code, bool sent_by_process, long trap_number, unsigned mxcsr,
                                   unsigned x87_status, unsigned x87_control);

}  // namespace defslice
