// The marks shared by the run and its signal handler: a report made by the handler, and
// the system's own memory operations, during which a caught signal waits. Single-word
// flags written with plain stores; nothing here takes a lock or allocates.
#pragma once

namespace defslice {

// Held while the system allocates or releases storage of its own: a caught signal that
// arrives meanwhile is recorded and raised again when the operation completes.
class memory_operation {
 public:
  memory_operation();
  ~memory_operation();
  memory_operation(const memory_operation&) = delete;
  memory_operation& operator=(const memory_operation&) = delete;
};

// True while the signal handler is making a report.
bool signal_report_in_progress();

// For the signal handler: marks a report as begun; false when one is in progress
// already (the handler was entered again).
bool begin_signal_report();

// For the signal handler, after begin_signal_report: inside a memory operation, records
// `signal_number` to be raised again when the operation completes, withdraws the report
// and returns true; otherwise false.
bool defer_signal_to_memory_operation_end(int signal_number);

}  // namespace defslice
