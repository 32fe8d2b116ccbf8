// One export: the model read once, band by band, into a CF netCDF file.
#pragma once

#include <cstddef>
#include <string>

#include "export/model_source.h"

namespace defslice::exporter {

inline constexpr const char* program_name = "defslice-export";

// Exit statuses of the exporter's own ends. A model that cannot be read ends with the
// status defslice-info --check gives for it.
inline constexpr int output_status = 1;  // the output cannot be written; an empty model
inline constexpr int usage_status = 2;

struct export_options {
  std::string model;   // as named
  std::string output;  // empty: the default name
  std::string levels;  // empty: every level
  bool with_change = true;
  bool with_value = true;
  int deflate = 1;
  bool checksum = true;  // a Fletcher-32 checksum on every chunk
  std::string unit = "m";
  std::string time_unit;
  std::string title;
  std::string command_line;  // for the history
  // Rows of a chunk, and of a band read at once; 0: as many as keep a band within
  // band_bytes in memory (four bands are in memory at once).
  std::size_t chunk_rows = 0;
  std::size_t band_bytes = std::size_t{4} << 20;
};

// Runs the export; its lines go to standard error (faults, notes, progress on a
// terminal) and standard output (the summary). Returns the exit status.
int run_export(const export_options& options, model_source& source);

}  // namespace defslice::exporter
