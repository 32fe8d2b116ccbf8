#include "info/level_sums.h"

#if defined(__x86_64__) && !DEFSLICE_PORTABLE
#include <emmintrin.h>
#define DEFSLICE_INFO_SSE2 1
#else
#define DEFSLICE_INFO_SSE2 0
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace defslice::info {
namespace {

// The 32-bit counts go into the totals before they could overflow.
constexpr std::uint32_t fold_interval = std::uint32_t{1} << 30;

constexpr float infinity = std::numeric_limits<float>::infinity();

}  // namespace

level_sums::level_sums(std::size_t levels) : levels_(levels) {
  const std::size_t lanes = (levels + 3) / 4 * 4;
  min_.assign(lanes, infinity);
  change_min_.assign(lanes, infinity);
  max_.assign(lanes, -infinity);
  change_max_.assign(lanes, -infinity);
  sums_.assign(levels, exact_sum{});
  finite_.assign(lanes, 0);
  nan_.assign(lanes, 0);
  changes_.assign(lanes, 0);
  finite_total_.assign(lanes, 0);
  nan_total_.assign(lanes, 0);
  changes_total_.assign(lanes, 0);
}

void level_sums::add_point(const float* levels) {
  if constexpr (DEFSLICE_INFO_SSE2) {
    add_point_sse2(levels);
  } else {
    add_point_portable(levels);
  }
}

void level_sums::add_point_portable(const float* levels) {
  const float first = levels[0];
  for (std::size_t k = 0; k < levels_; ++k) {
    const float value = levels[k];
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const bool finite = (bits & 0x7F800000u) != 0x7F800000u;
    if (finite) {
      if (value < min_[k]) min_[k] = value;
      if (value > max_[k]) max_[k] = value;
      sums_[k].add(value);
      ++finite_[k];
    } else if ((bits & 0x007FFFFFu) != 0) {
      ++nan_[k];
    }
    const float change = value - first;
    if (change == change) {
      if (change < change_min_[k]) change_min_[k] = change;
      if (change > change_max_[k]) change_max_[k] = change;
      ++changes_[k];
    }
  }
  if (++points_since_fold_ == fold_interval) fold_counts();
}

#if DEFSLICE_INFO_SSE2
namespace {

void add_count(std::uint32_t* counts, __m128i truth) {
  __m128i* const at = reinterpret_cast<__m128i*>(counts);
  // A true lane is -1.
  _mm_storeu_si128(at, _mm_sub_epi32(_mm_loadu_si128(at), truth));
}

}  // namespace

// Four levels at a time; every operation is the one of its level alone.
void level_sums::add_point_sse2(const float* levels) {
  const __m128 first = _mm_set1_ps(levels[0]);
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  const __m128 plus_infinity = _mm_set1_ps(infinity);
  const __m128 minus_infinity = _mm_set1_ps(-infinity);
  for (std::size_t k = 0; k < levels_; k += 4) {
    const __m128 value = _mm_loadu_ps(levels + k);
    const __m128i bits = _mm_castps_si128(value);
    const __m128 finite =
        _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent), _mm_set1_epi32(-1)));
    const __m128 nan = _mm_cmpunord_ps(value, value);
    const __m128 finite_value = _mm_and_ps(finite, value);
    // A value that is not finite stands aside as the neutral one of min, max and sum.
    _mm_storeu_ps(&min_[k],
                  _mm_min_ps(_mm_or_ps(finite_value, _mm_andnot_ps(finite, plus_infinity)), _mm_loadu_ps(&min_[k])));
    _mm_storeu_ps(&max_[k],
                  _mm_max_ps(_mm_or_ps(finite_value, _mm_andnot_ps(finite, minus_infinity)), _mm_loadu_ps(&max_[k])));
    add_count(&finite_[k], _mm_castps_si128(finite));
    add_count(&nan_[k], _mm_castps_si128(nan));
    // min and max give their second operand for a NaN: a NaN change leaves the range.
    const __m128 change = _mm_sub_ps(value, first);
    _mm_storeu_ps(&change_min_[k], _mm_min_ps(change, _mm_loadu_ps(&change_min_[k])));
    _mm_storeu_ps(&change_max_[k], _mm_max_ps(change, _mm_loadu_ps(&change_max_[k])));
    add_count(&changes_[k], _mm_castps_si128(_mm_cmpord_ps(change, change)));
  }
  // The exact sums, one value at a time.
  for (std::size_t k = 0; k < levels_; ++k) {
    const float value = levels[k];
    if ((std::bit_cast<std::uint32_t>(value) & 0x7F800000u) != 0x7F800000u) sums_[k].add(value);
  }
  if (++points_since_fold_ == fold_interval) fold_counts();
}
#else
void level_sums::add_point_sse2(const float*) { std::abort(); }
#endif

void level_sums::fold_counts() {
  for (std::size_t k = 0; k < finite_.size(); ++k) {
    finite_total_[k] += finite_[k];
    nan_total_[k] += nan_[k];
    changes_total_[k] += changes_[k];
    finite_[k] = nan_[k] = changes_[k] = 0;
  }
  // Far fewer additions than a bucket takes.
  static_assert(fold_interval <= exact_sum::fold_interval);
  for (exact_sum& sum : sums_) sum.fold();
  points_since_fold_ = 0;
}

level_totals level_sums::totals(std::size_t level) {
  fold_counts();
  return {min_[level],          max_[level],          sums_[level].mean(finite_total_[level]),
          finite_total_[level], nan_total_[level],    change_min_[level],
          change_max_[level],   changes_total_[level]};
}

bool has_sse2_code() { return DEFSLICE_INFO_SSE2; }

bool more_words_than_portable(const char* first, const char* end, std::size_t words) {
  // Eight bytes at a time in a 64-bit word, with the high bit of each byte as its flag.
  constexpr std::uint64_t high = 0x8080808080808080u;
  constexpr std::uint64_t low = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t spaces = 0x2020202020202020u;
  constexpr std::uint64_t tabs = 0x0909090909090909u;
  constexpr bool little = std::endian::native == std::endian::little;
  // The flag of every byte of `x` that is zero (exact: no borrow crosses a byte).
  const auto zero_bytes = [](std::uint64_t x) { return ~(((x & low) + low) | x | low); };
  // The flag of the last byte in memory moved to the first byte's place.
  const auto last_to_first = [](std::uint64_t flags) { return little ? flags >> 56 : flags << 56; };
  // Every flag moved one byte on in memory order.
  const auto one_byte_on = [](std::uint64_t flags) { return little ? flags << 8 : flags >> 8; };
  std::size_t count = 0;
  // The record starts after a blank.
  std::uint64_t blank_before = little ? std::uint64_t{1} << 63 : std::uint64_t{0x80};
  for (const char* p = first; p < end; p += 8) {
    std::uint64_t block = spaces;  // bytes past the end count as blanks
    std::memcpy(&block, p, std::min<std::size_t>(8, static_cast<std::size_t>(end - p)));
    const std::uint64_t blank = zero_bytes(block ^ spaces) | zero_bytes(block ^ tabs);
    const std::uint64_t starts = ~blank & high & (one_byte_on(blank) | last_to_first(blank_before));
    // The flags summed into the top byte: one per byte, eight at most.
    count += static_cast<std::size_t>(((starts >> 7) * 0x0101010101010101u) >> 56);
    if (count > words) return true;
    blank_before = blank;
  }
  return false;
}

bool more_words_than(const char* first, const char* end, std::size_t words) {
#if DEFSLICE_INFO_SSE2
  std::size_t count = 0;
  // Whether the byte before the current block is a blank; the record starts after one.
  unsigned before_blank = 1;
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  for (const char* p = first; p < end; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned blank = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab))));
    // Bytes past the end count as blanks.
    if (end - p < 16) blank |= 0xFFFFu << (end - p);
    // Few words start in 16 bytes: they are counted one by one.
    for (unsigned starts = ~blank & ((blank << 1) | before_blank) & 0xFFFFu; starts != 0; starts &= starts - 1) {
      if (++count > words) return true;
    }
    before_blank = blank >> 15;
  }
  return false;
#else
  return more_words_than_portable(first, end, words);
#endif
}

}  // namespace defslice::info
