#include "export/level_band.h"

#include <algorithm>
#include <utility>

#include "slice/slice_output.h"

namespace defslice::exporter {

level_band::level_band(std::vector<std::size_t> slots, std::size_t points)
    : slots_(std::move(slots)),
      levels_(slots_.size()),
      points_(points),
      first_(new float[points]),
      values_(new float[levels_ * points]) {}

std::vector<std::size_t> level_picks(const std::vector<std::int32_t>& levels, std::vector<std::size_t>& slots) {
  std::vector<std::size_t> picks{0};
  slots.clear();
  for (const std::int32_t level : levels) {
    const auto place = static_cast<std::size_t>(level - 1);
    if (place != picks.back()) picks.push_back(place);
    slots.push_back(picks.size() - 1);
  }
  return picks;
}

void level_band::make_change(std::size_t j, std::size_t points) {
  float* const level = values_.get() + j * points_;
  for (std::size_t p = 0; p < points; ++p) level[p] = slice_change(level[p], first_[p]);
}

std::size_t band_rows(std::size_t nlat, std::size_t nlon, std::size_t levels, std::size_t budget) {
  const std::size_t row_bytes = std::max<std::size_t>(1, nlon) * (levels + 1) * sizeof(float);
  return std::clamp<std::size_t>(budget / row_bytes, 1, std::max<std::size_t>(1, nlat));
}

}  // namespace defslice::exporter
