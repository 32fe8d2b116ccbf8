// Units: the table of file connections named by unit number, and the opening and
// closing of files. Unit 6 is standard output (connected at its first write), unit 10
// the model file, unit 30 the slice file. Every failure here is reported through
// report_unit_condition and ends the run.
#pragma once

#include <cstddef>

#include "textio/text_buffer.h"

namespace defslice {

enum class record_terminator { lf, cr, crlf };

// old: the file must exist. replace: created (mode 0666 less the umask) or emptied.
// keep: created if missing, never emptied at open (the redirection of unit 6).
enum class open_status { old, replace, keep };

inline constexpr int standard_output_unit = 6;
inline constexpr int internal_record_unit = -5;
inline constexpr std::size_t max_path_length = 4096;
inline constexpr int default_record_length = 132;
inline constexpr int default_wrap_margin = 80;
inline constexpr std::size_t default_output_block_size = 8192;

// Bytes read from the descriptor and not yet consumed by the record reader.
struct input_buffer {
  char* data = nullptr;       // capacity bytes, then the padding behind records (input_padding)
  std::size_t capacity = 0;
  std::size_t start = 0;      // first byte not yet consumed
  std::size_t end = 0;        // one past the last byte read
  bool end_of_file = false;   // the descriptor has returned no bytes
};

// The record the writer is building, and the finished records held for block writes.
struct output_buffer {
  char* record = nullptr;
  std::size_t record_capacity = 0;
  char* held = nullptr;       // capacity output_block_size, when holds_output
  std::size_t held_length = 0;
};

struct unit_connection {
  int unit = 0;
  bool has_path = false;
  std::size_t path_length = 0;
  char path[max_path_length + 1] = {};   // NUL-terminated copy of the resolved path
  int fd = -1;
  bool read_only = false;
  record_terminator terminator = record_terminator::lf;
  // Column limit of the free-form writer; output_block_size when the connection has
  // no wrap margin.
  int wrap_margin = default_wrap_margin;
  std::size_t output_block_size = default_output_block_size;
  bool holds_output = false;
  int system_error = 0;
  bool cut_after_first_write = false;
  input_buffer input;
  output_buffer output;
};

// Resolves a blank-padded name into `path` (at most max_path_length bytes plus a NUL):
// outer blanks (and trailing NULs) removed, "~/" expanded with HOME, a relative name
// joined to the working directory byte for byte. Returns 0, or the message number of
// the failure (43 empty name or path too long, 121 no working directory).
int resolve_file_name(const char* name, std::size_t length, char* path, std::size_t& path_length);

// Enters the preconnected unit 6 (no descriptor until its first write).
void enter_preconnected_units();

// The connection of a unit, or nullptr when the unit has no entry.
unit_connection* find_unit(int unit);

// Connects the unit for sequential formatted access; returns only on success.
unit_connection& open_unit(int unit, const text_buffer& name, open_status status);

// Writes out held output, closes the descriptor (never 0, 1 or 2) and frees the unit.
void close_unit(int unit);

// Gives unit 6 its descriptor at its first write: descriptor 1, or the file that the
// unit-6 redirection names.
unit_connection& connect_standard_output();

// Closes every connected unit once per run, in table order (the exit sequence).
// A failing close is reported as a severe condition and ends the run there.
void close_all_units();

// For reset_run_state only: closes what is still open (descriptors above 2), frees
// every connection's buffers, empties the table and clears the once-per-run mark of
// close_all_units.
void reset_unit_table();

}  // namespace defslice
