// Long differential run of the number conversions against the exact reference:
//   number_parse_differential [--count N] [--seed S]
// Prints the counts and the first mismatches; exits 1 when any text disagrees.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textio/convert/number_parse_differential.h"

// Reads the options, runs the comparison and reports through the exit code: 0 for full agreement,
// 1 for mismatches, 2 for a bad command line. The default count gives 1,250,000 binary64 and
// 2,500,000 integer texts beside the 5,000,000 real ones.
int main(int argc, char** argv) {
  std::uint64_t count = 5'000'000;
  std::uint64_t seed = 20240601;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      // The increment also steps over the value, so the loop does not take it for an option. An
      // option at the very end, with no value, falls through to the usage message.
      count = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: %s [--count N] [--seed S]\n", argv[0]);
      return 2;
    }
  }
  const defslice::testing::differential_report report = defslice::testing::run_number_parse_differential(seed, count);
  // This list is capped at 20 entries; the total printed below is not.
  for (const std::string& line : report.first_mismatches) std::printf("mismatch: %s\n", line.c_str());
  std::printf(
      "seed %llu: %llu real32 texts (each with and without flush-to-zero), %llu real64 texts, "
      "%llu int32 texts, %llu texts through the digit entry (%llu short), %llu mismatches\n",
      static_cast<unsigned long long>(seed), static_cast<unsigned long long>(report.real32_texts),
      static_cast<unsigned long long>(report.real64_texts), static_cast<unsigned long long>(report.int32_texts),
      static_cast<unsigned long long>(report.digit_entry_texts),
      static_cast<unsigned long long>(report.short_entry_texts), static_cast<unsigned long long>(report.mismatches));
  return report.mismatches == 0 ? 0 : 1;
}
