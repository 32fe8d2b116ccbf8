/*
 * Checks that array sizes are computed without wrapping and that real_array reports each outcome
 * of an allocation. The size tests compare array_byte_size with a reference product worked out in
 * 128 bits. The real_array tests call allocate and then look at the status, size() and data()
 * together, so that a failed or zero-sized request must leave the array as empty as a new one.
 */
#include "slice/model_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace defslice {
namespace {

constexpr std::int32_t max_count = std::numeric_limits<std::int32_t>::max();

// The exact product of 4 and the extents (negative ones as 0), in 128 bits.
unsigned __int128 exact_bytes(const std::vector<std::int32_t>& extents) {
  unsigned __int128 bytes = 4;
  // A negative extent becomes 0 before the cast, which would otherwise turn it into a huge
  // unsigned value. Three extents give less than 2^95, so this product cannot wrap.
  for (std::int32_t extent : extents) bytes *= static_cast<unsigned __int128>(extent > 0 ? extent : 0);
  return bytes;
}

array_size byte_size_of(const std::vector<std::int32_t>& extents) {
  switch (extents.size()) {
    case 1: return array_byte_size({extents[0]});
    case 3: return array_byte_size({extents[0], extents[1], extents[2]});
    default: ADD_FAILURE() << "one or three extents"; return {-1, 0};
  }
}

TEST(array_byte_size, is_the_64_bit_product_or_179_when_it_does_not_fit) {
  const std::vector<std::vector<std::int32_t>> table = {
      {3},
      {0},
      {-5},
      {max_count},
      {13, 720, 361},
      {3, -1, 7},
      {0, max_count, max_count},
      {1, max_count, max_count},  // 2^64 - 2^34 + 4: fits
      {1 << 30, 1 << 30, 3},      // 3 x 2^62: fits
      {1 << 30, 1 << 30, 4},      // exactly 2^64: does not fit
      {2, max_count, max_count},
      {max_count, max_count, max_count},
      {1000000, 2000000000, 2000000000},
  };
  for (const auto& extents : table) {
    const unsigned __int128 exact = exact_bytes(extents);
    const array_size size = byte_size_of(extents);
    // On overflow only the status is compared, not bytes. For example, {13, 720, 361} gives
    // 13515840 bytes and takes the other branch.
    if (exact > std::numeric_limits<std::uint64_t>::max()) {
      EXPECT_EQ(size.status, allocation_size_overflow) << ::testing::PrintToString(extents);
    } else {
      EXPECT_EQ(size.status, allocation_ok) << ::testing::PrintToString(extents);
      EXPECT_EQ(size.bytes, static_cast<std::uint64_t>(exact)) << ::testing::PrintToString(extents);
    }
  }
}

TEST(real_array, holds_zeroed_elements_and_releases_them) {
  real_array array;
  EXPECT_EQ(array.size(), 0u);
  EXPECT_EQ(array.data(), nullptr);
  // ASSERT rather than EXPECT here and below: a failure ends the test before the elements are
  // touched. 3 x 4 x 5 gives 60 elements, so 59 is the last valid index.
  ASSERT_EQ(array.allocate({3, 4, 5}), allocation_ok);
  ASSERT_NE(array.data(), nullptr);
  ASSERT_EQ(array.size(), 60u);
  for (float value : array.elements()) EXPECT_EQ(value, 0.0f);
  array.data()[59] = 1.5f;
  array.release();
  EXPECT_EQ(array.size(), 0u);
  EXPECT_EQ(array.data(), nullptr);
}

TEST(real_array, size_zero_allocates_nothing_and_succeeds) {
  // The empty extent takes each position in turn; -2 counts as 0, so the size is 0 and not -50.
  for (const std::vector<std::int32_t>& extents :
       std::vector<std::vector<std::int32_t>>{{0, 5, 5}, {5, -2, 5}, {5, 5, 0}}) {
    real_array array;
    EXPECT_EQ(array.allocate({extents[0], extents[1], extents[2]}), allocation_ok);
    EXPECT_EQ(array.size(), 0u);
    EXPECT_EQ(array.data(), nullptr);
  }
}

TEST(real_array, size_overflow_gives_179_and_allocates_nothing) {
  real_array array;
  EXPECT_EQ(array.allocate({max_count, max_count, max_count}), allocation_size_overflow);
  EXPECT_EQ(array.size(), 0u);
  EXPECT_EQ(array.data(), nullptr);
}

TEST(real_array, memory_that_cannot_be_obtained_gives_41) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator ends the process on an impossible request";
#else
  // Nearly 2^64 bytes: fits the size calculation, but no system can grant it.
  real_array array;
  // The status must differ from the overflow case, since here the size itself is representable.
  EXPECT_EQ(array.allocate({1, max_count, max_count}), allocation_no_memory);
  EXPECT_EQ(array.size(), 0u);
  EXPECT_EQ(array.data(), nullptr);
#endif
}

}  // namespace
}  // namespace defslice
