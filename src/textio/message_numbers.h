// The message numbers of the record I/O layer: the key of the message table (its texts
// are in message_table.cpp) and, for a severe report, the exit status of the run.
// Every layer names a message by these constants; a number written as a bare integer
// is a fault. The values are part of the tool's behaviour and never change.
#pragma once

namespace defslice::messages {

// Unscoped and based on int, so that a message number is still the int that the
// readers, writers and reporters pass around and the exit status that ends the run.
enum message_number : int {
  none = 0,

  // Opening, reading, writing and closing a unit.
  permission_denied = 9,        // permission to access file denied
  cannot_overwrite = 10,        // cannot overwrite existing file
  end_of_file = 24,             // end-of-file during read
  close_error = 28,             // CLOSE error
  file_not_found = 29,          // file not found
  open_failure = 30,            // open failure
  write_error = 38,             // error during write
  read_error = 39,              // error during read
  no_memory = 41,               // insufficient virtual memory
  no_such_device = 42,          // no such device
  file_name_error = 43,         // file name specification error
  write_to_read_only = 47,      // write to READONLY file
  list_syntax_error = 59,       // list-directed I/O syntax error
  format_syntax_error = 62,     // syntax error in format
  input_conversion_error = 64,  // input conversion error
  record_overflow = 66,         // output statement overflows record
  no_buffer_memory = 98,        // cannot allocate memory for the file buffer
  cannot_stat = 108,            // cannot stat file
  no_working_directory = 121,   // cannot access current working directory

  // Settings from the environment.
  terminator_setting_ignored = 96,    // warning: TXR_FMT_TERMINATOR ignored
  record_length_setting = 99,         // TXU_FMT_RECL has erroneous syntax
  block_size_setting = 106,           // TXU_BLOCKSIZE has erroneous syntax
  buffer_count_setting = 107,         // TXU_BUFFERCOUNT has erroneous syntax
  buffering_threshold_setting = 119,  // TXU_BUFFERING_THRESHOLD has erroneous syntax

  // Arrays.
  already_allocated = 151,    // allocatable array is already allocated
  array_size_overflow = 179,  // overflow on array size calculation

  // Caught signals and the processor's exceptions.
  floating_invalid = 65,
  interrupted = 69,  // SIGINT
  integer_overflow = 70,
  integer_divide_by_zero = 71,
  floating_overflow = 72,
  floating_divide_by_zero = 73,
  floating_underflow = 74,
  floating_point_exception = 75,
  abort_trap = 76,    // SIGABRT
  killed = 78,        // SIGTERM
  quit = 79,          // SIGQUIT
  bounds_trap = 138,  // SIGTRAP
  floating_inexact = 140,
  illegal_instruction = 168,  // SIGILL
  segmentation_fault = 174,   // SIGSEGV
};

}  // namespace defslice::messages
