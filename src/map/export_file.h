// An export of defslice-export opened for reading: recognised by its content (the
// global attribute defslice_export_version and the variables and dimensions that the
// exporter writes), its levels, coordinates and texts, and one level of a variable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "map/level_pick.h"
#include "model/file_identity.h"

namespace defslice::map {

struct export_variable {
  bool held = false;
  int varid = -1;
  std::string units;
};

struct export_contents {
  std::string version;  // of the exporter that wrote it
  std::string title;
  std::string source;
  std::string level_dimension;  // "time" or "level"
  std::string time_unit;        // empty when the file records none
  std::vector<float> lat;       // as the slice writes it
  std::vector<float> lon;       // the slice's longitude before it is lowered past 180
  held_levels held;
  export_variable change;
  export_variable value;
};

class export_file {
 public:
  export_file() = default;
  ~export_file();
  export_file(const export_file&) = delete;
  export_file& operator=(const export_file&) = delete;

  // Opens the file at `path` and reads what it holds but the values. Returns the reason,
  // as one line, when it is not an export that this reader knows; empty when it is. A
  // path that names no regular file (a FIFO, a device, a directory) is refused before it
  // is opened. Every size the file declares is checked against what its bytes can hold
  // before anything is allocated for it.
  std::string open(const std::string& path);

  // The same for an export held in memory (`size` bytes at `data`, kept by the caller
  // while this is open), named `name` in the netCDF library's messages.
  std::string open_memory(const std::string& name, void* data, std::size_t size);

  // The file opened by open().
  const file_identity& identity() const { return identity_; }

  const export_contents& contents() const { return contents_; }

  // The values of `variable` ("change" or "value") at the held level `index` (from 0),
  // nlat x nlon, rows first. Returns the reason when they cannot be read; empty when read.
  std::string read_level(const std::string& variable, std::size_t index, std::vector<float>& values) const;

 private:
  std::string read_contents(std::uint64_t file_bytes);

  int ncid_ = -1;
  file_identity identity_;
  export_contents contents_;
};

}  // namespace defslice::map
