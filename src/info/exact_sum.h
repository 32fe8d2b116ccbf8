// The exact sum of binary32 values and their correctly rounded mean. Each value is an
// integer significand times a power of two; the significands are summed exactly in one
// signed 64-bit bucket per exponent, and the buckets are folded now and then into a
// wide integer in units of the smallest subnormal (2^-149), so nothing is ever rounded
// until the mean is.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace defslice::info {

class exact_sum {
 public:
  // Adds a finite value (an infinity or a NaN must not be added).
  void add(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t field = (bits >> 23) & 0xFFu;
    const std::int64_t significand = (bits & 0x7FFFFFu) | (field != 0 ? 0x800000u : 0u);
    buckets_[field] += (bits >> 31) != 0 ? -significand : significand;
  }

  // Moves the buckets into the wide total. A bucket holds at most 2^39 additions of a
  // significand below 2^24: fold at least that often.
  void fold();

  // The sum of the values added, divided by `count` and rounded once to binary32, ties
  // to even; 0 for a count of 0.
  float mean(std::uint64_t count);

  // Additions a bucket takes safely between two folds.
  static constexpr std::uint64_t fold_interval = std::uint64_t{1} << 39;

 private:
  // Bucket of exponent field 0 (subnormals and zeros) up to 254; field 255 never used.
  std::array<std::int64_t, 256> buckets_{};
  // The total in units of 2^-149, two's complement, least significant word first:
  // 253 bits of scale, 64 of count and 24 of significand fit in 6 words.
  static constexpr std::size_t words = 6;
  std::array<std::uint64_t, words> total_{};
};

}  // namespace defslice::info
