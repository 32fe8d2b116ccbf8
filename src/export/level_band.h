// A band of grid rows turned level-major: the model gives all levels of one point after
// another; the file takes one level of all points of the band at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace defslice::exporter {

class level_band {
 public:
  // Room for `points` points of the exported levels, and of the first level. A point's
  // levels come picked: the first level of the model at picked[0], exported level j at
  // picked[slots[j]]. Memory is taken for `allocated` points now (all of them when not
  // said), for more as make_room asks.
  level_band(std::vector<std::size_t> slots, std::size_t points, std::size_t allocated);
  level_band(std::vector<std::size_t> slots, std::size_t points) : level_band(std::move(slots), points, points) {}

  // Makes memory for the first `points` points of the band (at most capacity()), keeping
  // those put before: at least twice what it had, so that a band filled point by point
  // is copied a few times in all. Throws std::bad_alloc when there is none.
  void make_room(std::size_t points) {
    if (points > room_) grow(points);
  }
  std::size_t room() const { return room_; }

  // Stores the picked levels of point `point` (below room()) of the band.
  void put(std::size_t point, const float* picked) {
    first_[point] = picked[0];
    float* at = values_.get() + point;
    for (std::size_t j = 0; j < levels_; ++j, at += room_) *at = picked[slots_[j]];
  }

  // Exported level j of the first `points` points of the band, in row order.
  const float* level(std::size_t j) const { return values_.get() + j * room_; }

  // Turns exported level j of the first `points` points into its change from the first
  // level, as the slice computes it (under the run's floating-point mode, which the
  // caller sets).
  void make_change(std::size_t j, std::size_t points);

  std::size_t levels() const { return levels_; }
  std::size_t capacity() const { return points_; }

 private:
  void grow(std::size_t points);

  std::vector<std::size_t> slots_;
  std::size_t levels_;
  std::size_t points_;
  std::size_t room_;  // points there is memory for; each level takes room_ floats
  struct free_memory {
    void operator()(float* values) const { std::free(values); }
  };
  // Left unset until a point is put: each band is filled before it is written.
  std::unique_ptr<float[], free_memory> first_;
  std::unique_ptr<float[], free_memory> values_;
};

// The places among a point's levels (counted from 0) to pick for the exported `levels`
// (counted from 1, increasing): the first level and each exported one, once each and
// increasing. `slots` gets where exported level j lands among the picked values.
std::vector<std::size_t> level_picks(const std::vector<std::int32_t>& levels, std::vector<std::size_t>& slots);

// Rows per band: as many as keep the band's values within `budget` bytes (the exported
// levels and the first level of every point), at least one, at most `nlat`.
std::size_t band_rows(std::size_t nlat, std::size_t nlon, std::size_t levels, std::size_t budget);

}  // namespace defslice::exporter
