// The run frame: start of the run (signal handlers, arguments, unit 6, settings), the
// normal end, the stop, and the marks that keep signal reports out of the middle of
// the system's own memory operations.
#pragma once

namespace defslice {

void start_run(int argc, char** argv);

// Normal end after the driver returns: exit status 0.
[[noreturn]] void finish_run();

// A stop after one of the driver's own messages: every unit closed, nothing more
// written, exit with `status`.
[[noreturn]] void stop_run(int status);

// Held while the system allocates or releases storage of its own: a caught signal that
// arrives meanwhile is recorded and raised again when the operation completes.
class memory_operation {
 public:
  memory_operation();
  ~memory_operation();
  memory_operation(const memory_operation&) = delete;
  memory_operation& operator=(const memory_operation&) = delete;
};

}  // namespace defslice
