// The connection of a unit: its file, descriptor and record properties, and the buffers
// of the record reader and writer. Plain data, shared by the record-I/O modules.
#pragma once

#include <cstddef>

namespace defslice {

enum class record_terminator { lf, cr, crlf };

inline constexpr int standard_output_unit = 6;
inline constexpr int internal_record_unit = -5;
inline constexpr std::size_t max_path_length = 4096;
inline constexpr int default_record_length = 132;
inline constexpr int default_wrap_margin = 80;
inline constexpr std::size_t default_output_block_size = 8192;

// Bytes read from the descriptor and not yet consumed by the record reader.
struct input_buffer {
  char* data = nullptr;  // capacity bytes, then the padding behind records (input_padding)
  std::size_t capacity = 0;
  std::size_t start = 0;     // first byte not yet consumed
  std::size_t end = 0;       // one past the last byte read
  bool end_of_file = false;  // the descriptor has returned no bytes
};

// The record the writer is building, and the finished records held for block writes.
struct output_buffer {
  char* record = nullptr;
  std::size_t record_capacity = 0;
  char* held = nullptr;  // capacity output_block_size, when holds_output
  std::size_t held_length = 0;
};

struct unit_connection {
  int unit = 0;
  bool has_path = false;
  std::size_t path_length = 0;
  char path[max_path_length + 1] = {};  // NUL-terminated copy of the resolved path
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

}  // namespace defslice
