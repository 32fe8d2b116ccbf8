#include "slice/model_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "textio/run/signal_marks.h"

namespace defslice {
namespace {

constexpr std::size_t large_page_size = std::size_t{2} << 20;

// The grid values are written once, front to back, and then read: pages of 2 MiB,
// where the system has them, take one fault per 2 MiB instead of 512. Only advice:
// whole large pages inside the array, and nothing is touched.
void ask_for_large_pages(void* memory, std::size_t bytes) {
  if (bytes < 2 * large_page_size) return;
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (address + large_page_size - 1) & ~(large_page_size - 1);
  const std::uintptr_t last = (address + bytes) & ~(large_page_size - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

array_size array_byte_size(std::initializer_list<std::int32_t> extents) {
  std::uint64_t bytes = sizeof(float);
  for (std::int32_t extent : extents) {
    const auto count = static_cast<std::uint64_t>(std::max<std::int32_t>(extent, 0));
    if (__builtin_mul_overflow(bytes, count, &bytes)) return {allocation_size_overflow, 0};
  }
  return {allocation_ok, bytes};
}

real_array::~real_array() { release(); }

int real_array::allocate(std::initializer_list<std::int32_t> extents) {
  const array_size size = array_byte_size(extents);
  if (size.status != allocation_ok) return size.status;
  const std::uint64_t count = size.bytes / sizeof(float);
  if (count == 0) return allocation_ok;
  void* memory = nullptr;
  {
    memory_operation mark;
    // calloc hands out fresh pages from the system without writing them.
    memory = std::calloc(static_cast<std::size_t>(count), sizeof(float));
  }
  if (memory == nullptr) return allocation_no_memory;
  ask_for_large_pages(memory, static_cast<std::size_t>(count) * sizeof(float));
  elements_ = static_cast<float*>(memory);
  count_ = static_cast<std::size_t>(count);
  return allocation_ok;
}

void real_array::release() {
  if (elements_ != nullptr) {
    memory_operation mark;
    std::free(elements_);
  }
  elements_ = nullptr;
  count_ = 0;
}

}  // namespace defslice
