// Binary64 constants of the text-to-real conversion. Each power of ten is the binary64
// value nearest to it: the literals are rounded once, correctly, by the compiler.
#pragma once

#include <bit>
#include <cstdint>

namespace defslice {

inline constexpr int pow10_min_exponent = -47;
inline constexpr int pow10_max_exponent = 47;

// pow10[e - pow10_min_exponent] is the binary64 nearest to 10^e.
inline constexpr double pow10[pow10_max_exponent - pow10_min_exponent + 1] = {
    1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32,
    1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16,
    1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,
    1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,
    1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,
    1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,
};

inline constexpr double pow10_at(int e) { return pow10[e - pow10_min_exponent]; }

// The factors of a short text joined at its point: for each place 0 to 7 of the point,
// 10^(place - 7) and then its negative, so that the factor of a place and a sign lies
// 16 * place + 8 * negative bytes into the table and the product takes the sign.
inline constexpr double joined_digits_factors[16] = {
    1e-7, -1e-7, 1e-6, -1e-6, 1e-5, -1e-5, 1e-4, -1e-4, 1e-3, -1e-3, 1e-2, -1e-2, 1e-1, -1e-1, 1e0, -1e0,
};
consteval bool joined_digits_factors_are_powers_of_ten() {
  for (int place = 0; place < 8; ++place) {
    if (joined_digits_factors[2 * place] != pow10_at(place - 7)) return false;
    if (joined_digits_factors[2 * place + 1] != -pow10_at(place - 7)) return false;
  }
  return true;
}
static_assert(joined_digits_factors_are_powers_of_ten());

// The two factors for decimal exponents below -46.
inline constexpr double pow10_minus_66 = 1e-66;
inline constexpr double pow10_minus_85 = 1e-85;

// The largest binary64 value that rounds to the largest finite binary32 value.
inline constexpr std::uint64_t x_max_bits = 0x47EFFFFFEFFFFFFF;
inline constexpr double x_max = std::bit_cast<double>(x_max_bits);

}  // namespace defslice
