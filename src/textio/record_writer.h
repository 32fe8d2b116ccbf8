// Hand-over of finished records to a connection's descriptor: the terminator, one
// write call per record (repeated for a partial write) or block writes of held
// output, and the cut of old file content after the first record.
#pragma once

#include <cstddef>

namespace defslice {

struct unit_connection;

// Writes one record followed by the connection's record terminator. `bytes` must have
// room for record_terminator_room more bytes after `length`: the terminator is put
// there so that the record and its terminator go out in one write call. Failures
// report 38 for the unit and end the run.
inline constexpr std::size_t record_terminator_room = 2;
void write_record(unit_connection& connection, char* bytes, std::size_t length);

// Writes out whatever output the connection holds. Returns 0, or the error number of
// the failing write (the caller decides how to report it).
int write_out_held_output(unit_connection& connection);

}  // namespace defslice
