/*
 * Turns environment variables into one set of switches for a report and provides the descriptor
 * output that the report uses. The log file is opened and closed again for each report, while
 * moving standard error replaces descriptor 2 for good. Both open for appending, so earlier
 * content is kept.
 */
#include "textio/run/diagnostic_switches.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "textio/run/environment.h"

namespace defslice {

diagnostic_switches read_diagnostic_switches() {
  diagnostic_switches switches;
  switches.disable_stack_trace = environment_is_true("TXR_DISABLE_STACK_TRACE");
  switches.force_stack_trace = environment_is_true("TXR_FORCE_STACK_TRACE");
  switches.verbose_stack_trace =
      environment_is_true("TBK_ENABLE_VERBOSE_STACK_TRACE") || environment_is_true("TXR_ENABLE_VERBOSE_STACK_TRACE");
  // Points into the environment itself, so it holds only while that variable is left unchanged.
  switches.log_file = std::getenv("TXR_DIAGNOSTIC_LOG_FILE");
  switches.disable_display = environment_is_true("TXR_DISABLE_DIAGNOSTIC_DISPLAY");
  switches.abort_on_severe = environment_is_true("txr_dump_flag") || environment_is_true("txq_dump_flag");
  switches.debugger_mode =
      environment_is_true("TXR_DEBUGGER_IS_PRESENT") || environment_is_true("TXR__IS_DEBUGGER_PRESENT");
  return switches;
}

void redirect_standard_error(const char* file_name) {
  const int fd = ::open(file_name, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) return;
  // If descriptor 2 was closed, open can return 2 itself; closing it then would undo the move.
  if (fd != 2) {
    ::dup2(fd, 2);
    ::close(fd);
  }
}

void append_to_log_file(const char* file_name, const char* bytes, std::size_t length) {
  const int fd = ::open(file_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, bytes, length);
  ::close(fd);
}

void write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      // An interrupted call wrote nothing, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace defslice
