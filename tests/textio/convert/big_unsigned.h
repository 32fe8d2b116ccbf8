// Arbitrary-size unsigned integers for the exact reference of the number conversions:
// just the operations that exact rounding of rationals needs, written for clarity.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace defslice::testing {

class big_unsigned {
 public:
  big_unsigned() = default;
  explicit big_unsigned(std::uint64_t value);

  static big_unsigned from_decimal(std::string_view digits);
  static big_unsigned power_of_two(std::int64_t exponent);
  static big_unsigned power_of_ten(std::int64_t exponent);

  bool is_zero() const { return limbs_.empty(); }
  std::int64_t bit_length() const;
  bool bit(std::int64_t index) const;
  // True when the bits below `count` are all zero.
  bool low_bits_zero(std::int64_t count) const;
  // The value, which must be below 2^64.
  std::uint64_t to_uint64() const;

  big_unsigned shifted_left(std::int64_t count) const;
  big_unsigned shifted_right(std::int64_t count) const;

  friend big_unsigned operator+(const big_unsigned& a, const big_unsigned& b);
  // a - b for a >= b.
  friend big_unsigned operator-(const big_unsigned& a, const big_unsigned& b);
  friend big_unsigned operator*(const big_unsigned& a, const big_unsigned& b);
  friend int compare(const big_unsigned& a, const big_unsigned& b);
  friend bool operator==(const big_unsigned& a, const big_unsigned& b) { return a.limbs_ == b.limbs_; }

  // Divides in place by a divisor below 2^32 that is not zero; returns the remainder.
  std::uint32_t divide_in_place(std::uint32_t divisor);

 private:
  void trim();
  std::vector<std::uint32_t> limbs_;  // least significant first, no zero limb on top
};

}  // namespace defslice::testing
