// A helper thread of the run: it never takes a signal (they stay with the thread that
// runs the units and its handler) and computes in the floating-point mode of the thread
// that starts it.
#pragma once

#include <functional>
#include <thread>

namespace defslice {

// Starts `body` on `thread` with every signal blocked and the caller's floating-point
// environment. Returns false, and leaves `thread` empty, when no thread can be started
// (no memory, no stack, a limit on threads): the caller then does the work itself.
bool start_quiet_thread(std::thread& thread, std::function<void()> body);

}  // namespace defslice
