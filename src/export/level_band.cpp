#include "export/level_band.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "slice/slice_output.h"

namespace defslice::exporter {
namespace {

// Memory of `count` floats for a band, left unset. A large one is asked for in pages of
// 2 MiB where the system has them (Linux's transparent huge pages on request): each page
// of a new process's memory costs a fault at its first use, and in 4 KiB pages the first
// fill of the bands took 4000 faults, a tenth of an export's time in a virtual machine.
float* band_memory(std::size_t count) {
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(float);
  void* memory = nullptr;
#if defined(MADV_HUGEPAGE)
  if (bytes >= huge_page) {
    const std::size_t whole = (bytes + huge_page - 1) / huge_page * huge_page;
    memory = std::aligned_alloc(huge_page, whole);
    if (memory != nullptr) ::madvise(memory, whole, MADV_HUGEPAGE);
  }
#endif
  if (memory == nullptr) memory = std::malloc(bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<float*>(memory);
}

}  // namespace

level_band::level_band(std::vector<std::size_t> slots, std::size_t points, std::size_t allocated)
    : slots_(std::move(slots)),
      levels_(slots_.size()),
      points_(points),
      room_(std::min(allocated, points)),
      first_(band_memory(room_)),
      values_(band_memory(levels_ * room_)) {}

void level_band::grow(std::size_t points) {
  const std::size_t room = std::min(points_, std::max(points, 2 * room_));
  std::unique_ptr<float[], free_memory> first(band_memory(room));
  std::unique_ptr<float[], free_memory> values(band_memory(levels_ * room));
  std::copy_n(first_.get(), room_, first.get());
  for (std::size_t j = 0; j < levels_; ++j) std::copy_n(values_.get() + j * room_, room_, values.get() + j * room);
  first_ = std::move(first);
  values_ = std::move(values);
  room_ = room;
}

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
  float* const level = values_.get() + j * room_;
  for (std::size_t p = 0; p < points; ++p) level[p] = slice_change(level[p], first_[p]);
}

std::size_t band_rows(std::size_t nlat, std::size_t nlon, std::size_t levels, std::size_t budget) {
  const std::size_t row_bytes = std::max<std::size_t>(1, nlon) * (levels + 1) * sizeof(float);
  return std::clamp<std::size_t>(budget / row_bytes, 1, std::max<std::size_t>(1, nlat));
}

}  // namespace defslice::exporter
