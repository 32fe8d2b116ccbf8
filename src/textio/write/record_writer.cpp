#include "textio/write/record_writer.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "textio/message_numbers.h"
#include "textio/run/signal_marks.h"
#include "textio/units/unit_connection.h"

namespace defslice {
namespace {

std::size_t put_terminator(record_terminator terminator, char* destination) {
  switch (terminator) {
    case record_terminator::lf: destination[0] = '\n'; return 1;
    case record_terminator::cr: destination[0] = '\r'; return 1;
    case record_terminator::crlf:
      destination[0] = '\r';
      destination[1] = '\n';
      return 2;
  }
  destination[0] = '\n';
  return 1;
}

// Writes every byte, repeating the call for the part not yet accepted. Returns 0, or
// the error number of the call that failed.
int write_fully(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A call that accepts nothing would be repeated for ever.
    if (written == 0) return EIO;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

// After the first bytes reach a file that was not emptied at open, the old content
// past them is cut off. Returns 0, or the error number of a cut that failed (EINVAL,
// a descriptor that cannot be cut, is passed over).
int cut_old_content(unit_connection& connection) {
  if (!connection.cut_after_first_write) return 0;
  connection.cut_after_first_write = false;
  const off_t offset = ::lseek(connection.fd, 0, SEEK_CUR);
  if (offset >= 0 && ::ftruncate(connection.fd, offset) != 0 && errno != EINVAL) return errno;
  return 0;
}

// The failure of a write or a cut with error number `error`.
int write_failure(unit_connection& connection, int error) {
  connection.system_error = error;
  return messages::write_error;
}

// The signals that may arrive from outside and end the run through a report that
// writes out held output. They wait while a block is written, so that a report never
// writes the same block a second time.
class outside_signals_held {
 public:
  outside_signals_held() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGQUIT);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~outside_signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  outside_signals_held(const outside_signals_held&) = delete;
  outside_signals_held& operator=(const outside_signals_held&) = delete;

 private:
  sigset_t before_;
};

// Appends a finished record (terminator included) to the held output; a full buffer
// is written out first, so that every block holds whole records. Returns as
// write_record.
int hold_record(unit_connection& connection, const char* bytes, std::size_t length) {
  output_buffer& output = connection.output;
  const std::size_t capacity = connection.output_block_size;
  if (output.held == nullptr) {
    {
      memory_operation mark;
      output.held = static_cast<char*>(std::malloc(capacity));
    }
    if (output.held == nullptr) return messages::no_memory;
    output.held_length = 0;
  }
  if (length > capacity - output.held_length) {
    if (int error = write_out_held_output(connection); error != 0) return write_failure(connection, error);
  }
  if (length > capacity) {
    // Only a connection without a wrap margin can make a record longer than its block.
    int error = write_fully(connection.fd, bytes, length);
    if (error == 0) error = cut_old_content(connection);
    return error != 0 ? write_failure(connection, error) : 0;
  }
  std::memcpy(output.held + output.held_length, bytes, length);
  output.held_length += length;
  return 0;
}

}  // namespace

int write_record(unit_connection& connection, char* bytes, std::size_t length) {
  length += put_terminator(connection.terminator, bytes + length);
  if (connection.holds_output) return hold_record(connection, bytes, length);
  if (int error = write_fully(connection.fd, bytes, length); error != 0) return write_failure(connection, error);
  if (connection.cut_after_first_write) {
    if (int error = cut_old_content(connection); error != 0) return write_failure(connection, error);
  }
  return 0;
}

int write_out_held_output(unit_connection& connection) {
  output_buffer& output = connection.output;
  if (output.held == nullptr || output.held_length == 0) return 0;
  int error;
  {
    outside_signals_held quiet;
    error = write_fully(connection.fd, output.held, output.held_length);
    // Written or lost, the block is not held any more: a report of this failure closes
    // the unit, and that must not write the block again.
    output.held_length = 0;
  }
  if (error == 0) error = cut_old_content(connection);
  return error;
}

}  // namespace defslice
