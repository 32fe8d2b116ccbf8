// Checks format_real_item for every one of the 2^32 binary32 bit patterns against the
// C library's exact printing, and format_integer_item against "%12d" over a large
// sample (or over every value with the argument "integer-all").
//
// The product runs with flush-to-zero and denormals-are-zero set, as in the tool's
// run; the reference runs with them cleared, so that widening to double is exact.
// Each positive pattern is printed by the reference; its negative twin is expected
// to be the same text with a minus sign in front of the number (the same for NaN and
// zero, which show no sign).
//
// Usage: number_format_exhaustive [all|real|integer|integer-all] [real sample blocks]
// (default: all; a second argument N checks only N blocks of 2^16 real patterns).

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "textio/convert/number_format.h"
#include "textio/convert/number_format_reference.h"

namespace {

using defslice::format_integer_item;
using defslice::format_real_item;
using defslice::integer_field_width;
using defslice::real_field_width;
using defslice::scoped_floating_point_mode;
using defslice::reference::float_from_bits;

constexpr int thread_count = 2;
constexpr int max_reported = 20;

struct tally {
  std::atomic<std::uint64_t> checked{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex report_lock;

  void mismatch(const char* kind, std::uint64_t input, const char* got, const char* expected, int width) {
    const auto n = ++mismatches;
    if (n > max_reported) return;
    std::lock_guard<std::mutex> lock(report_lock);
    std::printf("MISMATCH %s 0x%08" PRIx64 ": got \"%.*s\", expected \"%.*s\"\n", kind, input, width, got, width,
                expected);
    std::fflush(stdout);
  }
};

// The expected text of -x from that of x: a minus sign in the blank just before the
// number, except for NaN and zero.
void negate_field(const char* positive, char* negative) {
  std::memcpy(negative, positive, real_field_width);
  if (std::memcmp(positive, "            NaN", real_field_width) == 0) return;
  if (std::memcmp(positive, "  0.0000000E+00", real_field_width) == 0) return;
  int first = 0;
  while (positive[first] == ' ') ++first;
  negative[first - 1] = '-';
}

void check_real_block(std::uint32_t first_bits, std::uint32_t count, tally& result) {
  std::vector<char> positive(static_cast<std::size_t>(count) * real_field_width);
  std::vector<char> negative(static_cast<std::size_t>(count) * real_field_width);
  {
    scoped_floating_point_mode mode(true);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t bits = first_bits + i;
      format_real_item(float_from_bits(bits), &positive[std::size_t{i} * real_field_width]);
      format_real_item(float_from_bits(bits | 0x80000000u), &negative[std::size_t{i} * real_field_width]);
    }
  }
  scoped_floating_point_mode mode(false);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t bits = first_bits + i;
    char expected[real_field_width];
    char expected_negative[real_field_width];
    defslice::reference::expected_real_field(float_from_bits(bits), expected);
    negate_field(expected, expected_negative);
    const char* got = &positive[std::size_t{i} * real_field_width];
    const char* got_negative = &negative[std::size_t{i} * real_field_width];
    if (std::memcmp(got, expected, real_field_width) != 0) {
      result.mismatch("real", bits, got, expected, real_field_width);
    }
    if (std::memcmp(got_negative, expected_negative, real_field_width) != 0) {
      result.mismatch("real", bits | 0x80000000u, got_negative, expected_negative, real_field_width);
    }
  }
  result.checked += 2 * std::uint64_t{count};
}

// Every positive pattern with its negative twin, in blocks of 2^16; with `sample_blocks`
// above 0, only that many blocks spread evenly over the range (a quick trial run).
bool check_reals(std::uint32_t sample_blocks) {
  constexpr std::uint32_t block_size = 1u << 16;
  constexpr std::uint32_t all_blocks = (1u << 31) / block_size;  // positive patterns
  const std::uint32_t block_count = sample_blocks > 0 && sample_blocks < all_blocks ? sample_blocks : all_blocks;
  const std::uint32_t stride = all_blocks / block_count;
  tally result;
  std::atomic<std::uint32_t> next_block{0};
  const auto start = std::chrono::steady_clock::now();
  auto worker = [&] {
    for (;;) {
      const std::uint32_t block = next_block++;
      if (block >= block_count) return;
      check_real_block(block * stride * block_size, block_size, result);
      if (block % 1024 == 1023) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "real: %u of %u blocks, %.0f s\n", block + 1, block_count, seconds);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) threads.emplace_back(worker);
  for (auto& thread : threads) thread.join();
  std::printf("real: %" PRIu64 " bit patterns checked, %" PRIu64 " mismatches\n", result.checked.load(),
              result.mismatches.load());
  return result.mismatches == 0 && result.checked == std::uint64_t{2} * block_count * block_size;
}

void check_integer(std::int32_t value, tally& result) {
  char got[integer_field_width];
  char expected[integer_field_width];
  format_integer_item(value, got);
  defslice::reference::expected_integer_field(value, expected);
  if (std::memcmp(got, expected, integer_field_width) != 0) {
    result.mismatch("integer", static_cast<std::uint32_t>(value), got, expected, integer_field_width);
  }
  ++result.checked;
}

// Every value with the argument "integer-all"; otherwise every value within 2^20 of
// zero, within 1000 of each power of ten (either sign) and of the extremes, and every
// 257th value of the whole range.
bool check_integers(bool every_value) {
  tally result;
  auto worker = [&](int part) {
    if (every_value) {
      for (std::uint64_t u = static_cast<std::uint64_t>(part); u < (std::uint64_t{1} << 32); u += thread_count) {
        check_integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(u)), result);
      }
      return;
    }
    if (part == 0) {
      for (std::int64_t v = -(1 << 20); v <= (1 << 20); ++v) check_integer(static_cast<std::int32_t>(v), result);
      std::int64_t power = 10;
      for (int k = 1; k <= 9; ++k, power *= 10) {
        for (std::int64_t d = -1000; d <= 1000; ++d) {
          check_integer(static_cast<std::int32_t>(power + d), result);
          check_integer(static_cast<std::int32_t>(-power + d), result);
        }
      }
      for (std::int64_t d = 0; d <= 1000; ++d) {
        check_integer(static_cast<std::int32_t>(INT32_MAX - d), result);
        check_integer(static_cast<std::int32_t>(INT32_MIN + d), result);
      }
    } else {
      for (std::uint64_t u = 0; u < (std::uint64_t{1} << 32); u += 257) {
        check_integer(static_cast<std::int32_t>(static_cast<std::uint32_t>(u)), result);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) threads.emplace_back(worker, t);
  for (auto& thread : threads) thread.join();
  std::printf("integer%s: %" PRIu64 " values checked, %" PRIu64 " mismatches\n", every_value ? " (all)" : "",
              result.checked.load(), result.mismatches.load());
  return result.mismatches == 0 && result.checked > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  if (what != "all" && what != "real" && what != "integer" && what != "integer-all") {
    std::fprintf(stderr, "usage: %s [all|real|integer|integer-all] [real sample blocks]\n", argv[0]);
    return 2;
  }
  bool ok = true;
  if (what == "all" || what == "integer" || what == "integer-all") ok = check_integers(what == "integer-all") && ok;
  const auto sample_blocks = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 0u;
  if (what == "all" || what == "real") ok = check_reals(sample_blocks) && ok;
  std::printf("%s\n", ok ? "PASS" : "FAIL");
  return ok ? 0 : 1;
}
