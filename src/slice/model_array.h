// Storage of the model's arrays of binary32 values: zeroed memory obtained in one piece,
// with the allocation status that the driver reports instead of a diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "textio/message_numbers.h"

namespace defslice {

inline constexpr int allocation_ok = 0;
inline constexpr int allocation_no_memory = messages::no_memory;
inline constexpr int allocation_size_overflow = messages::array_size_overflow;

struct array_size {
  int status;           // allocation_ok or allocation_size_overflow
  std::uint64_t bytes;  // the byte size when the status is allocation_ok
};

// The byte size of an array of 4-byte elements with the given extents, a negative
// extent counting as 0: the product of the extents and 4 in unsigned 64-bit
// arithmetic, or allocation_size_overflow when that product does not fit in 64 bits.
array_size array_byte_size(std::initializer_list<std::int32_t> extents);

// An array of binary32 elements, all 0.0 after allocation. The memory is obtained
// already zeroed and is not touched here, so a large request that the system grants
// lazily costs nothing until the elements are filled.
class real_array {
 public:
  real_array() = default;
  real_array(const real_array&) = delete;
  real_array& operator=(const real_array&) = delete;
  ~real_array();

  // Allocates the array with the given extents; returns allocation_ok,
  // allocation_no_memory or allocation_size_overflow (then nothing is allocated).
  // A size of 0 allocates nothing, succeeds and leaves an empty array.
  int allocate(std::initializer_list<std::int32_t> extents);

  // Gives the memory back; the array is then empty.
  void release();

  float* data() { return elements_; }
  const float* data() const { return elements_; }
  std::size_t size() const { return count_; }
  std::span<float> elements() { return {elements_, count_}; }
  std::span<const float> elements() const { return {elements_, count_}; }

 private:
  float* elements_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace defslice
