// Splitting a formatted file into records at its record terminator.
#pragma once

#include <cstddef>

namespace defslice {

struct unit_connection;

// One record: its bytes, without the terminator, inside the connection's buffer. Valid
// until the next read of the connection.
struct record_view {
  const char* data;
  std::size_t length;
};

// The next record of the connection. End of file (and a record that is exactly the
// byte 0x1A) reports 24, a failed read 39, a buffer that cannot grow 98.
record_view read_record(unit_connection& connection);

}  // namespace defslice
