#include "export/band_reader.h"

#include <algorithm>

#include "textio/run/floating_point_mode.h"

namespace defslice::exporter {
namespace {

// Points between two looks at the stop mark, two updates of the offset and two looks at
// the memory of the band.
constexpr std::size_t look_stride = 4096;

// What a stopped read returns: no message number.
constexpr int stopped = -1;

}  // namespace

band_reader::band_reader(const std::vector<std::size_t>& slots, std::size_t picks, std::size_t band_rows,
                         std::size_t nlat, std::size_t nlon, std::size_t first, std::size_t end, bool as_read)
    : band_rows_(band_rows),
      nlat_(nlat),
      nlon_(nlon),
      next_(first),
      end_(end),
      bands_{level_band(slots, first < end ? band_rows * nlon : 0, as_read ? 0 : band_rows * nlon),
             level_band(slots, first < end ? band_rows * nlon : 0, as_read ? 0 : band_rows * nlon)},
      picked_(picks + model_reader_padding) {}

void band_reader::read_from(point_reader& points) {
  points_ = &points;
  offset_ = points.offset();
}

void band_reader::read_next() {
  reading_band_ = next_++;
  level_band& into = bands_[turn_];
  reading_ = std::async(std::launch::async, [this, band = reading_band_, &into] { return read_band(band, into); });
}

int band_reader::read_band(std::size_t band, level_band& into) {
  // defslice's arithmetic on this thread too, as the model reader reads under it.
  const scoped_floating_point_mode mode(true);
  const std::size_t first_row = band * band_rows_;
  const std::size_t points = std::min(band_rows_, nlat_ - first_row) * nlon_;
  for (std::size_t point = 0; point < points;) {
    const std::size_t stride_end = std::min(points, point + look_stride);
    into.make_room(stride_end);
    for (; point < stride_end; ++point) {
      if (int message = points_->read_point(picked_.data()); message != 0) return message;
      into.put(point, picked_.data());
    }
    offset_.store(points_->offset(), std::memory_order_relaxed);
    if (point < points && stop_.load(std::memory_order_relaxed)) return stopped;
  }
  return 0;
}

int band_reader::take() {
  const int message = reading_.get();
  taken_ = turn_;
  taken_band_ = reading_band_;
  turn_ ^= 1;
  return message;
}

void band_reader::finish() {
  stop_ = true;
  if (reading_.valid()) reading_.wait();
  reading_ = {};
  stop_ = false;
}

}  // namespace defslice::exporter
