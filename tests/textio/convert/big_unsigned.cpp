/*
 * Does exact arithmetic on unsigned integers held as base 2^32 limbs, least significant first,
 * growing the vector as needed so nothing overflows. The operations share one invariant: the top
 * limb is never zero, and zero is the empty vector. Zero tests, comparison, bit length and
 * equality read it straight from the limb count, so code that can leave zero limbs on top ends
 * with trim(). Each step widens to 64 bits, keeps the low half and passes the high half on as
 * carry. Bad arguments throw.
 */
#include "textio/convert/big_unsigned.h"

#include <algorithm>
#include <stdexcept>

namespace defslice::testing {

// Stops once the remaining value is zero, so no zero limb is stored on top and zero itself leaves
// the vector empty.
big_unsigned::big_unsigned(std::uint64_t value) {
  while (value != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(value));
    value >>= 32;
  }
}

void big_unsigned::trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

// An empty string gives zero, and leading zeros add no limb because a zero carry is not pushed.
big_unsigned big_unsigned::from_decimal(std::string_view digits) {
  big_unsigned result;
  for (char c : digits) {
    if (c < '0' || c > '9') throw std::invalid_argument("not a decimal digit");
    // result = result * 10 + digit, in place
    std::uint64_t carry = static_cast<std::uint64_t>(c - '0');
    for (std::uint32_t& limb : result.limbs_) {
      const std::uint64_t wide = static_cast<std::uint64_t>(limb) * 10 + carry;
      limb = static_cast<std::uint32_t>(wide);
      carry = wide >> 32;
    }
    if (carry != 0) result.limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  return result;
}

big_unsigned big_unsigned::power_of_two(std::int64_t exponent) { return big_unsigned(1).shifted_left(exponent); }

// Square and multiply: for 5 (binary 101) the result takes 10, skips 10^2, then takes 10^4. An
// exponent of zero or below yields 1.
big_unsigned big_unsigned::power_of_ten(std::int64_t exponent) {
  big_unsigned result(1);
  big_unsigned base(10);
  for (std::int64_t e = exponent; e > 0; e >>= 1) {
    if (e & 1) result = result * base;
    base = base * base;
  }
  return result;
}

// For 2^32 the limbs are {0, 1}: 32 bits below the top limb plus 1 within it gives 33.
std::int64_t big_unsigned::bit_length() const {
  if (limbs_.empty()) return 0;
  std::int64_t length = static_cast<std::int64_t>(limbs_.size() - 1) * 32;
  for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++length;
  return length;
}

// Indexes outside the stored limbs read as 0; negative ones must return before the cast to an
// unsigned limb index.
bool big_unsigned::bit(std::int64_t index) const {
  if (index < 0) return false;
  const std::size_t limb = static_cast<std::size_t>(index / 32);
  if (limb >= limbs_.size()) return false;
  return ((limbs_[limb] >> (index % 32)) & 1u) != 0;
}

bool big_unsigned::low_bits_zero(std::int64_t count) const {
  for (std::int64_t i = 0; i < count; ++i) {
    if (bit(i)) return false;
  }
  return true;
}

std::uint64_t big_unsigned::to_uint64() const {
  if (limbs_.size() > 2) throw std::out_of_range("value needs more than 64 bits");
  std::uint64_t value = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) value = (value << 32) | limbs_[i];
  return value;
}

big_unsigned big_unsigned::shifted_left(std::int64_t count) const {
  if (count < 0) throw std::invalid_argument("negative shift");
  if (is_zero() || count == 0) return *this;
  const std::size_t limb_shift = static_cast<std::size_t>(count / 32);
  const int bit_shift = static_cast<int>(count % 32);
  big_unsigned result;
  // The extra limb receives bits pushed out of the old top one; trim() drops it if it stays zero.
  result.limbs_.assign(limbs_.size() + limb_shift + 1, 0);
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    const std::uint64_t wide = static_cast<std::uint64_t>(limbs_[i]) << bit_shift;
    result.limbs_[i + limb_shift] |= static_cast<std::uint32_t>(wide);
    result.limbs_[i + limb_shift + 1] |= static_cast<std::uint32_t>(wide >> 32);
  }
  result.trim();
  return result;
}

// Bits shifted out are discarded, so this is a floor division by 2^count.
big_unsigned big_unsigned::shifted_right(std::int64_t count) const {
  if (count < 0) throw std::invalid_argument("negative shift");
  const std::size_t limb_shift = static_cast<std::size_t>(count / 32);
  if (limb_shift >= limbs_.size()) return big_unsigned();
  const int bit_shift = static_cast<int>(count % 32);
  big_unsigned result;
  result.limbs_.assign(limbs_.size() - limb_shift, 0);
  for (std::size_t i = 0; i < result.limbs_.size(); ++i) {
    std::uint64_t wide = limbs_[i + limb_shift];
    if (i + limb_shift + 1 < limbs_.size()) {
      // The next higher limb supplies the bits that move down across the limb boundary.
      wide |= static_cast<std::uint64_t>(limbs_[i + limb_shift + 1]) << 32;
    }
    result.limbs_[i] = static_cast<std::uint32_t>(wide >> bit_shift);
  }
  result.trim();
  return result;
}

big_unsigned operator+(const big_unsigned& a, const big_unsigned& b) {
  big_unsigned result;
  const std::size_t size = std::max(a.limbs_.size(), b.limbs_.size());
  result.limbs_.resize(size + 1);
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint64_t sum = carry;
    if (i < a.limbs_.size()) sum += a.limbs_[i];
    if (i < b.limbs_.size()) sum += b.limbs_[i];
    result.limbs_[i] = static_cast<std::uint32_t>(sum);
    carry = sum >> 32;
  }
  result.limbs_[size] = static_cast<std::uint32_t>(carry);
  result.trim();
  return result;
}

big_unsigned operator-(const big_unsigned& a, const big_unsigned& b) {
  if (compare(a, b) < 0) throw std::logic_error("negative difference");
  big_unsigned result = a;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < result.limbs_.size(); ++i) {
    std::int64_t difference = static_cast<std::int64_t>(result.limbs_[i]) - borrow;
    if (i < b.limbs_.size()) difference -= b.limbs_[i];
    borrow = difference < 0 ? 1 : 0;
    // Adding 2^32 on a borrow brings the limb back into range: in 2^32 - 1 the low limb goes from
    // -1 to 0xFFFFFFFF, and the top one drops to 0.
    result.limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
  }
  result.trim();
  return result;
}

big_unsigned operator*(const big_unsigned& a, const big_unsigned& b) {
  if (a.is_zero() || b.is_zero()) return big_unsigned();
  big_unsigned result;
  result.limbs_.assign(a.limbs_.size() + b.limbs_.size(), 0);
  for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
      // Cannot overflow: (2^32-1)^2 + 2(2^32-1) is exactly 2^64-1.
      const std::uint64_t product =
          static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] + result.limbs_[i + j] + carry;
      result.limbs_[i + j] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    // Plain assignment is enough, as earlier rows have not reached this limb.
    result.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
  }
  result.trim();
  return result;
}

int compare(const big_unsigned& a, const big_unsigned& b) {
  // More limbs means a larger value only because top limbs are nonzero.
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
  for (std::size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
  }
  return 0;
}

// Long division from the top limb. The remainder stays below the divisor, so each quotient fits
// one limb: 2^32 by 10 gives 0 remainder 1, then 429496729 remainder 6.
std::uint32_t big_unsigned::divide_in_place(std::uint32_t divisor) {
  if (divisor == 0) throw std::domain_error("division by zero");
  std::uint64_t remainder = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    const std::uint64_t current = (remainder << 32) | limbs_[i];
    limbs_[i] = static_cast<std::uint32_t>(current / divisor);
    remainder = current % divisor;
  }
  trim();
  return static_cast<std::uint32_t>(remainder);
}

}  // namespace defslice::testing
