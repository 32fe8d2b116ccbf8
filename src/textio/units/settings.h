// Connection settings taken from the environment: record length and wrap margin,
// output block size, output holding, record terminators and the redirection of unit 6.
//
// Each variable is read at a fixed moment and kept: the record length, block size,
// buffer count and unit-6 redirection when the run starts; the record terminators at
// the first open of a file by name; the truth tests for no wrap margin and for holding
// (and the holding threshold) at every connection.
//
// The parsers here are pure; the settings are applied to a connection, with their
// reports, by apply_connection_settings (units.h).
//
// Integer values are written as decimal digits with an optional sign ("+" or "-") and
// nothing else: no blanks, no other base. An empty value counts as unset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "textio/units/unit_connection.h"

namespace defslice {

// An integer variable: unset (nullptr), a value, or malformed (an empty value too). Values beyond
// the 64-bit range are kept as the nearest 64-bit value, which every check rejects.
struct integer_setting {
  enum class state_type { unset, value, malformed };
  state_type state = state_type::unset;
  std::int64_t value = 0;
};
integer_setting parse_integer_setting(const char* text);

struct run_settings {
  int record_length = 0;                               // TXU_FMT_RECL; 0 when unset or 0
  int record_length_error = 0;                         // 99 when negative, too large or malformed
  std::size_t block_size = default_output_block_size;  // TXU_BLOCKSIZE, a multiple of 512
  int block_size_error = 0;                            // 106
  int buffer_count = 1;                                // TXU_BUFFERCOUNT, 1 to 127
  int buffer_count_error = 0;                          // 107
  bool unit6_redirected = false;                       // TXU6 set at start
  const char* unit6_name = nullptr;                    // its value, kept from the start
};

// The run-wide settings from the values of TXU_FMT_RECL, TXU_BLOCKSIZE and
// TXU_BUFFERCOUNT (nullptr when unset). The unit-6 fields are left clear.
run_settings make_run_settings(const char* record_length, const char* block_size, const char* buffer_count);

// Reads the run-wide settings once, at the start of the run.
void read_run_settings();

const run_settings& current_run_settings();

// The record terminators of connections by name: units in one of the ranges get the
// exception terminator, every other unit the default.
inline constexpr int max_terminator_ranges = 64;
struct unit_range {
  std::int32_t low;
  std::int32_t high;
};
struct terminator_setting {
  record_terminator default_terminator = record_terminator::lf;
  record_terminator exception_terminator = record_terminator::cr;
  int range_count = 0;
  unit_range ranges[max_terminator_ranges] = {};
};

// Reads a TXR_FMT_TERMINATOR value: empty; "CR", "LF" or "CRLF"; or an optional
// default ("CR;", "LF;", "CRLF;"), an optional exception terminator ("CR:", "LF:",
// "CRLF:") and a list of 1 to 64 unit numbers or ranges lo-hi separated by commas.
// Returns nothing for a value that fits none of these forms.
std::optional<terminator_setting> parse_terminator_setting(std::string_view value);

record_terminator terminator_for_unit(const terminator_setting& setting, int unit);

// What the settings make of one connection, or the message number of the failure.
struct connection_settings {
  int failure = 0;  // 99, 106, 107 or 119; the fields below are then meaningless
  int record_length = default_record_length;
  int wrap_margin = default_wrap_margin;
  std::size_t output_block_size = default_output_block_size;
  bool holds_output = false;
};

// `no_wrap_margin` and `holds_output` are the outcomes of the truth tests;
// `buffering_threshold` the value of TXU_BUFFERING_THRESHOLD (nullptr when unset).
connection_settings settings_for_connection(const run_settings& run, bool no_wrap_margin, bool holds_output,
                                            const char* buffering_threshold);

}  // namespace defslice
