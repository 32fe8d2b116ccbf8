// Decimal digits read eight bytes at a time: pure word arithmetic shared by the token
// scanner and the text-to-number conversion.
#pragma once

#include <bit>
#include <cstdint>

namespace defslice {

// Digit runs are taken eight bytes at a time, the first byte of a word being its lowest.
// Xor with "0" leaves the digit value in a digit byte and a value above 9 in any other.
inline constexpr std::uint64_t digit_bytes_zero = 0x3030303030303030u;

// Number of leading digit bytes of a word after the xor with "0": 0 to 8.
[[gnu::always_inline]] inline unsigned digit_run_length(std::uint64_t values) {
  // A byte above 9 gets its high bit from the sum (up to 0x7F) or has it already. A byte
  // above 0x89 carries into the next higher byte, which is never the first to be marked.
  const std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  return static_cast<unsigned>(std::countr_zero(marks)) >> 3;  // 8 when every byte is a digit
}

// The first `count` (0 to 8) digit values of a word after the xor, read as one integer.
[[gnu::always_inline]] inline std::uint64_t digit_run_value(std::uint64_t values, unsigned count) {
  // Shifted up by the bytes that are not in the run, the run ends in the highest byte,
  // and zeros stand before it; a run of none is zero.
  std::uint64_t d = count == 0 ? 0 : values << ((64 - 8 * count) & 63);
  d = d * 10 + (d >> 8);  // pairs of digits in every other byte
  return (((d & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((d >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
}

// A short text with a point, read as a word after the xor: its bytes end in the highest
// byte, digit zeros below them. When exactly one byte is no digit and that byte is the
// point, sets `point` to 8 times the point's place and `joined` to the word with the
// digits before the point moved up one byte, next to those after it: an eight-digit
// number with leading zeros, worth the text's value times 10^(7 - place). False for any
// other word.
[[gnu::always_inline]] inline bool join_at_point(std::uint64_t values, unsigned& point, std::uint64_t& joined) {
  // Each byte that is no digit marked by its high bit, as in digit_run_length.
  const std::uint64_t marks = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  // No mark at all looks at the lowest byte, a digit.
  point = static_cast<unsigned>(std::countr_zero(marks)) & 56;
  if ((marks & (marks - 1)) != 0 || ((values >> point) & 0xFF) != ('.' ^ '0')) return false;
  // The point's byte and all below it: the mark is the point's top bit.
  const std::uint64_t up_to_point = marks + marks - 1;
  joined = values ^ ((values ^ (values << 8)) & up_to_point);
  return true;
}

inline constexpr std::uint64_t digit_run_scale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

}  // namespace defslice
