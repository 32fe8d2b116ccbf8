// Hand-over of finished records to a connection's descriptor: the terminator, one
// write call per record (repeated for a partial write) or block writes of held
// output, and the cut of old file content after the first record. Reports nothing:
// failures are returned to the caller.
#pragma once

#include <cstddef>

namespace defslice {

struct unit_connection;

// Writes one record followed by the connection's record terminator. `bytes` must have
// room for record_terminator_room more bytes after `length`: the terminator is put
// there so that the record and its terminator go out in one write call. Returns 0, or
// the message number of the failure: 38 when a write or the cut of old content fails
// (its error number kept in the connection's system_error), 41 when the buffer of held
// output cannot be had.
inline constexpr std::size_t record_terminator_room = 2;
[[nodiscard]] int write_record(unit_connection& connection, char* bytes, std::size_t length);

// Writes out whatever output the connection holds. Returns 0, or the error number of
// the failing write (the caller decides how to report it).
int write_out_held_output(unit_connection& connection);

}  // namespace defslice
