/*
 * Puts the terminator behind the record in the caller's buffer and writes both to the descriptor,
 * going on after partial writes until every byte is out. A pending cut of old file content follows
 * the first record. Failures go to report_unit_condition, which does not return, so a negative
 * count never reaches the arithmetic.
 */
#include "textio/record_writer.h"

#include <unistd.h>

#include <cerrno>

#include "textio/diagnostics.h"
#include "textio/units.h"

namespace defslice {

void write_record(unit_connection& connection, char* bytes, std::size_t length) {
  switch (connection.terminator) {
    case record_terminator::lf: bytes[length++] = '\n'; break;
    case record_terminator::cr: bytes[length++] = '\r'; break;
    case record_terminator::crlf:
      bytes[length++] = '\r';
      bytes[length++] = '\n';
      break;
  }
  const char* next = bytes;
  while (length > 0) {
    ssize_t written = ::write(connection.fd, next, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      connection.system_error = errno;
      report_unit_condition(38, connection);
    }
    next += written;
    length -= static_cast<std::size_t>(written);
  }
  if (connection.cut_after_first_write) {
    connection.cut_after_first_write = false;
    off_t offset = ::lseek(connection.fd, 0, SEEK_CUR);
    // A 10-byte record with LF written at offset 0 leaves a file of 11 bytes. A descriptor that
    // cannot seek is left uncut, and EINVAL is no failure.
    if (offset >= 0 && ::ftruncate(connection.fd, offset) != 0 && errno != EINVAL) {
      connection.system_error = errno;
      report_unit_condition(38, connection);
    }
  }
}

int write_out_held_output(unit_connection& /*connection*/) { return 0; }

}  // namespace defslice
