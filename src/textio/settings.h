// Connection settings taken from the environment: record length and wrap margin,
// output block size, output holding, record terminators and the redirection of unit 6.
#pragma once

#include <cstddef>

namespace defslice {

struct unit_connection;

struct run_settings {
  int record_length = 0;        // TXU_FMT_RECL; 0 when unset
  int record_length_error = 0;  // 99 when malformed or negative
  std::size_t block_size = 8192;
  int block_size_error = 0;     // 106
  int buffer_count = 1;
  int buffer_count_error = 0;   // 107
  bool unit6_redirected = false;    // TXU6 set at start
  const char* unit6_name = nullptr; // its value
};

// Reads the run-wide settings once, at the start of the run.
void read_run_settings();

const run_settings& current_run_settings();

// Sets the record terminator, record length, wrap margin, output block size and output
// holding of a connection being made (`by_name`: opened on a file name, not unit 6 on
// standard output). Reports the settings' failures for the unit and ends the run.
void apply_connection_settings(unit_connection& connection, bool by_name);

}  // namespace defslice
