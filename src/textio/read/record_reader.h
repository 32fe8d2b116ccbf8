// Splitting a formatted file into records at its record terminator.
#pragma once

#include <cstddef>

namespace defslice {

struct unit_connection;

// One record: its bytes, without the terminator, inside the connection's buffer. Valid
// until the next read of the connection. A record of a connection is padded: the byte
// right after it is its split character, the carriage return that was cut from it, or a
// NUL byte (the last record of a file without a final terminator), and the
// input_padding bytes from there on can be read, so that a scanner may look at whole
// words of the record without checking its end at every byte.
struct record_view {
  const char* data;
  std::size_t length;
};

// The length of a record split at a line feed, whose `length` bytes stand before the
// line feed: one carriage return right before the line feed is cut (a CR LF line).
inline std::size_t line_record_length(const char* first, std::size_t length) {
  return length > 0 && first[length - 1] == '\r' ? length - 1 : length;
}

// Size of a connection's input buffer at its first read. Each read from the descriptor
// asks for the whole free part of the buffer, so this is also the usual read size:
// large enough that the system call costs well under one per cent of the time spent on
// the bytes, small enough that a block read in is still in the core's own cache when the
// reader scans it. The buffer doubles when one record does not fit.
inline constexpr std::size_t initial_input_buffer_size = std::size_t{256} * 1024;

// Bytes after the end of a record that can be read (see record_view).
inline constexpr std::size_t input_padding = 16;

// The next record of the connection, or the message number of the failure: 24 at the
// end of the file (and for a record that is exactly the byte 0x1A), 39 when the read
// fails (the system error is kept in the connection), 98 when the buffer cannot grow.
// Reports nothing; read_record is the reporting form.
int fetch_record(unit_connection& connection, record_view& record);

// The next record of the connection when the buffer holds it whole with its line feed,
// without reading it: false when it does not (or the connection's records end at a
// carriage return). `size` becomes the bytes to pass with pass_buffered_record. The
// record is cut and padded as fetch_record cuts and pads it.
bool peek_buffered_record(const unit_connection& connection, record_view& record, std::size_t& size);

// Reads the record that peek_buffered_record has shown.
void pass_buffered_record(unit_connection& connection, std::size_t size);

// Reads more of the file into the buffer, behind the bytes not yet consumed, as
// fetch_record does when the buffer does not hold the next record whole; consumes
// nothing. False when nothing more was read: at the end of the file, for a connection
// whose records end at a carriage return, and when the buffer cannot grow or the read
// fails, which fetch_record then meets again and reports.
bool buffer_more(unit_connection& connection);

// The next record of the connection. End of file (and a record that is exactly the
// byte 0x1A) reports 24, a failed read 39, a buffer that cannot grow 98.
record_view read_record(unit_connection& connection);

}  // namespace defslice
