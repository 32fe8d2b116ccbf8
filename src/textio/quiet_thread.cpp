#include "textio/quiet_thread.h"

#include <pthread.h>
#include <signal.h>

#include <cfenv>
#include <utility>

#include "textio/run_frame.h"

namespace defslice {

bool start_quiet_thread(std::thread& thread, std::function<void()> body) {
  // A new thread starts with the mask of the thread that creates it.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::fenv_t environment;
  std::fegetenv(&environment);
  try {
    memory_operation mark;
    thread = std::thread([environment, body = std::move(body)] {
      std::fesetenv(&environment);
      body();
    });
  } catch (...) {
    // No thread: `thread` stays empty and the caller does the work itself.
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread.joinable();
}

}  // namespace defslice
