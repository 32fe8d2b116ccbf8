// Where defslice-export takes the model from: its header, its time table and its grid,
// point by point in file order, read exactly as defslice reads them. A fault comes back
// as the message number defslice gives, and is shown as defslice-info --check shows it,
// from the fault the reader met: the file is never read again to word it (a pipe or a
// FIFO could not be, and a file may have changed since).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "info/fault_report.h"
#include "model/model_header.h"

namespace defslice::exporter {

using header_values = model_header;

// Floats of room that read_point may use past the picked values.
inline constexpr std::size_t model_reader_padding = 8;

using info::shown_fault;

// The grid's points, read one after another.
class point_reader {
 public:
  virtual ~point_reader() = default;

  // Reads the next grid point (rows outermost): picked level k is stored in values[k].
  // 0, or the message number of the first fault.
  virtual int read_point(float* values) = 0;
  // The byte of the file up to which the reader has read.
  virtual std::uint64_t offset() const = 0;
  // The fault of this reader's last read, which returned `message`, as defslice-info
  // --check shows it.
  virtual shown_fault describe_fault(int message) const = 0;
};

// The grid's points from some point on, read by a reader of their own (grid_split.h):
// for a second thread, while the model source reads the points before.
class grid_part : public point_reader {
 public:
  // Finds the point's guessed place and gets ready to read from there. False when it
  // cannot (the file ends before, or cannot be opened again).
  virtual bool find_start() = 0;
  // The byte where the part's first point is guessed to start (after find_start).
  virtual std::uint64_t start() const = 0;
};

class model_source : public point_reader {
 public:
  // Opens the model file named `name` as defslice does and reads its header and time
  // table. 0, or the message number of the first fault (describe_fault words it).
  virtual int open(const std::string& name) = 0;
  virtual const header_values& header() const = 0;
  virtual const std::vector<float>& time_table() const = 0;

  // Starts the grid: of each point's ntimes levels, the levels `picks` (counted from 0,
  // ascending) are to be kept. The picks must live until the grid is read.
  virtual void start_grid(std::span<const std::size_t> picks) = 0;

  // After start_grid: a reader of the grid's points after the first `points_before`,
  // with the same picks, for another thread; nullptr when the file cannot be read so (it
  // is not a regular file). Its points are the grid's only when this source's own reading
  // of the points before ends at the part's start().
  virtual std::unique_ptr<grid_part> part_after(std::uint64_t points_before) = 0;

  // Whether the file is a regular file, whose size is known before it is read (not a
  // pipe or a FIFO).
  virtual bool is_regular() const = 0;
  // Bytes of the whole file (0 when not a regular file).
  virtual std::uint64_t size() const = 0;
};

// The model reader of the project, behind this interface.
std::unique_ptr<model_source> make_model_source();

}  // namespace defslice::exporter
