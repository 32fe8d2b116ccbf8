// One reader's run of bands of grid rows: each band read, on a thread of its own, into
// one of two level bands while the band before is written from the other.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

#include "export/level_band.h"
#include "export/model_source.h"

namespace defslice::exporter {

class band_reader {
 public:
  // Bands of `band_rows` rows of a grid of `nlat` x `nlon` points, each level band of
  // the exported levels (`slots`, as level_band takes them) out of `picks` values per
  // point; this reader reads the bands from `first` up to `end` (counted from 0).
  // The bands' memory is taken at once when the file is known to hold the points the
  // header claims; otherwise (`as_read`: a pipe, whose size is not known) as the points
  // are read, so that it grows with what the file holds and never with the claim.
  band_reader(const std::vector<std::size_t>& slots, std::size_t picks, std::size_t band_rows, std::size_t nlat,
              std::size_t nlon, std::size_t first, std::size_t end, bool as_read);
  ~band_reader() { finish(); }
  band_reader(const band_reader&) = delete;
  band_reader& operator=(const band_reader&) = delete;

  // The points come from `points`, positioned at the first band's first point.
  void read_from(point_reader& points);
  // The bands now end at `end`.
  void extend(std::size_t end) { end_ = end; }

  // Whether a band is being read, and whether bands are left to read after it.
  bool reading() const { return reading_.valid(); }
  bool more() const { return next_ < end_; }
  // Starts reading the next band (more() must hold, and no band be in reading).
  void read_next();
  // Waits for the band in reading: 0, or the message number of the reader's fault.
  // The band is then taken(), band number taken_band(), until the next take. Throws
  // what the reading threw (std::bad_alloc when a band could not grow).
  int take();
  level_band& taken() { return bands_[taken_]; }
  std::size_t taken_band() const { return taken_band_; }
  // Stops a band in reading and waits for it; what it read is dropped.
  void finish();

  // Bytes of the file read by this reader so far (from another thread too).
  std::uint64_t offset() const { return offset_.load(std::memory_order_relaxed); }

 private:
  int read_band(std::size_t band, level_band& into);

  std::size_t band_rows_;
  std::size_t nlat_;
  std::size_t nlon_;
  std::size_t next_;
  std::size_t end_;
  point_reader* points_ = nullptr;
  level_band bands_[2];
  std::vector<float> picked_;
  std::size_t turn_ = 0;  // the band that the next read fills
  std::size_t taken_ = 0;
  std::size_t taken_band_ = 0;
  std::size_t reading_band_ = 0;
  std::future<int> reading_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> offset_{0};
};

}  // namespace defslice::exporter
