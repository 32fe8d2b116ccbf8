/*
 * Holds a caught signal back while storage is being allocated or released. The handler calls
 * begin_signal_report first; when it then defers, that mark is withdrawn, so the signal raised
 * again by the outermost memory_operation's destructor can begin its own report.
 */
#include "textio/run/signal_marks.h"

#include <csignal>

namespace defslice {
namespace {

// The memory-operation mark counts, so that an operation made inside another keeps it
// set.
volatile std::sig_atomic_t handling_mark = 0;
volatile std::sig_atomic_t memory_operation_depth = 0;
volatile std::sig_atomic_t pending_signal = 0;

}  // namespace

memory_operation::memory_operation() { memory_operation_depth = memory_operation_depth + 1; }

memory_operation::~memory_operation() {
  memory_operation_depth = memory_operation_depth - 1;
  if (memory_operation_depth != 0) return;
  if (const int signal_number = pending_signal; signal_number != 0) {
    // Cleared before the raise, so a memory operation ending inside the handler does not raise the
    // same signal again.
    pending_signal = 0;
    std::raise(signal_number);
  }
}

bool signal_report_in_progress() { return handling_mark != 0; }

bool begin_signal_report() {
  if (handling_mark != 0) return false;
  handling_mark = 1;
  return true;
}

bool defer_signal_to_memory_operation_end(int signal_number) {
  if (memory_operation_depth == 0) return false;
  pending_signal = signal_number;
  handling_mark = 0;
  return true;
}

}  // namespace defslice
