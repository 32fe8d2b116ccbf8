/*
 * Fixes the order of the run's start: the arguments are kept and the preconnected units entered
 * before the settings are read. Both endings go through end_run and differ only in the status, 0
 * or the caller's.
 */
#include "textio/run_frame.h"

#include <csignal>

#include "textio/diagnostics.h"
#include "textio/settings.h"
#include "textio/units.h"

namespace defslice {
namespace {

// Single-word marks shared with the signal handler.
volatile std::sig_atomic_t memory_operation_mark = 0;
volatile std::sig_atomic_t pending_signal = 0;

}  // namespace

void start_run(int argc, char** argv) {
  keep_arguments(argc, argv);
  enter_preconnected_units();
  read_run_settings();
}

void finish_run() { end_run(0); }

void stop_run(int status) { end_run(status); }

memory_operation::memory_operation() { memory_operation_mark = 1; }

memory_operation::~memory_operation() {
  memory_operation_mark = 0;
  if (int signal_number = pending_signal; signal_number != 0) {
    pending_signal = 0;
    std::raise(signal_number);
  }
}

}  // namespace defslice
