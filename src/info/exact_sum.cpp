#include "info/exact_sum.h"

#include <cstddef>

namespace defslice::info {
namespace {

using wide = std::array<std::uint64_t, 6>;

// total += value x 2^shift, in two's complement over the whole width.
void add_shifted(wide& total, std::int64_t value, unsigned shift) {
  if (value == 0) return;
  const std::uint64_t fill = value < 0 ? ~std::uint64_t{0} : 0;
  // The value sign-extended, shifted into place word by word.
  const std::size_t word = shift / 64;
  const unsigned bit = shift % 64;
  const std::uint64_t low = static_cast<std::uint64_t>(value) << bit;
  const std::uint64_t high = bit == 0 ? fill : (static_cast<std::uint64_t>(value) >> (64 - bit)) | (fill << bit);
  unsigned carry = 0;
  for (std::size_t k = word; k < total.size(); ++k) {
    const std::uint64_t addend = k == word ? low : k == word + 1 ? high : fill;
    const std::uint64_t partial = total[k] + addend;
    const unsigned carry_out = partial < addend ? 1u : 0u;
    total[k] = partial + carry;
    carry = carry_out | (total[k] < partial ? 1u : 0u);
  }
}

bool negative(const wide& total) { return (total.back() >> 63) != 0; }

void negate(wide& total) {
  unsigned carry = 1;
  for (std::uint64_t& word : total) {
    word = ~word + carry;
    carry = carry != 0 && word == 0 ? 1u : 0u;
  }
}

// total /= divisor; returns the remainder.
std::uint64_t divide(wide& total, std::uint64_t divisor) {
  unsigned __int128 remainder = 0;
  for (std::size_t k = total.size(); k-- > 0;) {
    const unsigned __int128 part = (remainder << 64) | total[k];
    total[k] = static_cast<std::uint64_t>(part / divisor);
    remainder = part % divisor;
  }
  return static_cast<std::uint64_t>(remainder);
}

unsigned bit_length(const wide& total) {
  for (std::size_t k = total.size(); k-- > 0;) {
    if (total[k] != 0) return static_cast<unsigned>(64 * k + std::bit_width(total[k]));
  }
  return 0;
}

// Bits `first` up to first + count (count at most 64) of the magnitude.
std::uint64_t bits_at(const wide& total, unsigned first, unsigned count) {
  std::uint64_t result = 0;
  for (unsigned k = 0; k < count; ++k) {
    const unsigned at = first + k;
    result |= ((total[at / 64] >> (at % 64)) & 1u) << k;
  }
  return result;
}

bool any_bit_below(const wide& total, unsigned end) {
  for (unsigned at = 0; at < end; ++at) {
    if ((total[at / 64] >> (at % 64)) & 1u) return true;
  }
  return false;
}

}  // namespace

void exact_sum::fold() {
  for (unsigned field = 0; field < 255; ++field) {
    // A significand of field f counts 2^(max(f, 1) - 1) units of 2^-149.
    add_shifted(total_, buckets_[field], field == 0 ? 0 : field - 1);
    buckets_[field] = 0;
  }
}

float exact_sum::mean(std::uint64_t count) {
  fold();
  if (count == 0) return 0.0f;
  wide magnitude = total_;
  const bool minus = negative(magnitude);
  if (minus) negate(magnitude);
  // magnitude / count = quotient + remainder / count, in units of 2^-149.
  const std::uint64_t remainder = divide(magnitude, count);
  const unsigned length = bit_length(magnitude);
  // Units of 2^-149 are the binary32 spacing up to 2^-125: a quotient of at most 24
  // bits is a significand as it stands, else its top 24 bits are, `shift` bits up.
  const unsigned shift = length > 24 ? length - 24 : 0;
  std::uint64_t significand = bits_at(magnitude, shift, 24);
  // Round to nearest, ties to even, on what is dropped: the bits below the significand
  // and the remainder of the division.
  const bool odd = (significand & 1u) != 0;
  bool round_up;
  if (shift > 0) {
    const bool half = bits_at(magnitude, shift - 1, 1) != 0;
    const bool sticky = remainder != 0 || any_bit_below(magnitude, shift - 1);
    round_up = half && (sticky || odd);
  } else {
    const unsigned __int128 twice = static_cast<unsigned __int128>(remainder) * 2;
    round_up = twice > count || (twice == count && odd);
  }
  if (round_up) ++significand;
  unsigned scale = shift;
  if (significand == (std::uint64_t{1} << 24)) {
    significand >>= 1;
    ++scale;
  }
  // significand x 2^(scale - 149): a normal number with exponent field scale + 1 when the
  // significand has its 24th bit, a subnormal (field 0) otherwise.
  std::uint32_t bits;
  if (significand >= (std::uint64_t{1} << 23)) {
    bits = ((scale + 1) << 23) | static_cast<std::uint32_t>(significand & 0x7FFFFFu);
  } else {
    bits = static_cast<std::uint32_t>(significand);
  }
  if (minus) bits |= 0x80000000u;
  return std::bit_cast<float>(bits);
}

}  // namespace defslice::info
